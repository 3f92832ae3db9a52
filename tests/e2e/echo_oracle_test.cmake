# The reference for the echo: the shell built once more, from the same sources and
# libraries, with readline's own reader left in place. The test runs both.
add_executable(tansy_oracle ${PROJECT_SOURCE_DIR}/main.cpp)
get_target_property(TANSY_LINKED tansy LINK_LIBRARIES)
target_link_libraries(tansy_oracle PRIVATE ${TANSY_LINKED})
target_compile_definitions(tansy_oracle PRIVATE TANSY_READLINE_OWN_READER)
tansy_own_code(tansy_oracle)
set_target_properties(tansy_oracle PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/helpers)
add_dependencies(${TEST_TARGET} tansy_oracle)
target_compile_definitions(${TEST_TARGET} PRIVATE TANSY_ORACLE="$<TARGET_FILE:tansy_oracle>")
# The cases sit around the reader's block, whose size comes from the shell's own header.
target_include_directories(${TEST_TARGET} PRIVATE ${PROJECT_SOURCE_DIR})
