# The test places lines around the reader's block, so it takes the block size from the
# shell's own header.
target_include_directories(${TEST_TARGET} PRIVATE ${PROJECT_SOURCE_DIR})
