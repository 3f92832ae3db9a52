# A hook preloaded into the shell makes its lookups slow, for the case that shows what the
# decorations do then. A sanitizer runtime refuses to be preceded by a preloaded library:
# such builds get that case as skipped.
if(TANSY_SANITIZE OR TANSY_FUZZ)
    target_compile_definitions(${TEST_TARGET} PRIVATE SLOW_ACCESS_DIR="" SLOW_ACCESS_NAME="")
else()
    add_library(tansy_slow_access SHARED ${CMAKE_CURRENT_SOURCE_DIR}/e2e/slow_access.cpp)
    tansy_checked(tansy_slow_access)
    target_link_libraries(tansy_slow_access PRIVATE dl)
    target_compile_definitions(${TEST_TARGET} PRIVATE
        SLOW_ACCESS_DIR="$<TARGET_FILE_DIR:tansy_slow_access>"
        SLOW_ACCESS_NAME="$<TARGET_FILE_NAME:tansy_slow_access>")
    add_dependencies(${TEST_TARGET} tansy_slow_access)
endif()
