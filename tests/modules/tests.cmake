# Tests of the detached object modules: each module's symbol table against the names it must
# define and need, and programs that link the placed module files to try their routines.
set(TANSY_MODULE_TESTS_DIR ${CMAKE_CURRENT_LIST_DIR})

# Reads NAME.o with nm; GLOBALS, LOCALS and UNDEFINED are the exact names of each kind.
function(tansy_module_symbols name globals locals undefined)
    add_test(NAME modules.symbols.${name}
        COMMAND sh ${TANSY_MODULE_TESTS_DIR}/check_symbols.sh ${CMAKE_NM}
            ${CMAKE_BINARY_DIR}/${name}.o "${globals}" "${locals}" "${undefined}")
    set_tests_properties(modules.symbols.${name} PROPERTIES LABELS modules)
endfunction()

tansy_module_symbols(spool_utils "ox_calloc ox_strfjoin ox_strndup ox_strchri" ""
    "malloc free ox_strlen")
tansy_module_symbols(ox_ultoa "ox_ultoa_base" "ox_base_size ox_str_size ox_isdup"
    "ox_calloc ox_strlen")
tansy_module_symbols(ox_getstr "ox_getstr" "" "ox_is_in_quote ox_strndup")
tansy_module_symbols(ox_printn "ox_printn" "" "ox_putchar_fd")

# A test program for the module NAME, linked with the placed NAME.o ahead of the libraries
# that supply what the module needs (the rest of the arguments), so that the module's own
# definitions are the ones in use.
function(tansy_module_test name)
    set(target modules_${name}_test)
    add_executable(${target} ${TANSY_MODULE_TESTS_DIR}/${name}_test.cpp
        ${CMAKE_BINARY_DIR}/${name}.o)
    add_dependencies(${target} tansy_modules)
    tansy_checked(${target})
    target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest_main)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS modules)
endfunction()

tansy_module_test(spool_utils liboxx)
# The allocation hook of the unit tests, to refuse one of the module's allocations.
target_include_directories(modules_spool_utils_test PRIVATE ${TANSY_MODULE_TESTS_DIR}/../unit)
target_link_options(modules_spool_utils_test PRIVATE -Wl,--wrap=malloc -Wl,--wrap=free)
tansy_module_test(ox_ultoa liboxx)
tansy_module_test(ox_getstr tansy_stages liboxx)
tansy_module_test(ox_printn liboxx)
