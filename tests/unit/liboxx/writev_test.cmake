# The test stands between the support library and writev(2), to make a descriptor take
# fewer bytes than offered, or refuse, or be interrupted, at the call it chooses.
target_link_options(${TEST_TARGET} PRIVATE -Wl,--wrap=writev)
