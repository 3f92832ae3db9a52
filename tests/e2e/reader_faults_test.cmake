# The reference for the echo is the shell with readline's own reader (echo_oracle_test.cmake
# defines it).
add_dependencies(${TEST_TARGET} tansy_oracle)
target_compile_definitions(${TEST_TARGET} PRIVATE TANSY_ORACLE="$<TARGET_FILE:tansy_oracle>")
