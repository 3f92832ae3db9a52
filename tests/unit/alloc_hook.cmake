# The allocation hook (alloc_hook.h) sits between the code under test and the allocator.
target_link_options(${TEST_TARGET} PRIVATE -Wl,--wrap=malloc -Wl,--wrap=free
    -Wl,--wrap=aligned_alloc)
