# The allocation hook of the test sits between the code under test and the allocator.
target_link_options(${TEST_TARGET} PRIVATE -Wl,--wrap=malloc -Wl,--wrap=free)
