# Runs the code under test through the shared allocation hook.
include(${CMAKE_CURRENT_LIST_DIR}/../alloc_hook.cmake)
