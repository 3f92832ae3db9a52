# Runs the relay through the shared allocation hook, to refuse its buffer.
include(${CMAKE_CURRENT_LIST_DIR}/../alloc_hook.cmake)
