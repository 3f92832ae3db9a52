# The test asks the colour's verdict of the terminal layer itself and compares it with
# what the built shell then does.
target_link_libraries(${TEST_TARGET} PRIVATE tansy_terminal tansy_stages liboxx)
