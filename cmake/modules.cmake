# The detached object modules: four relocatable objects, each compiled from its one source
# file, placed at the top of the build directory under the module's name, linked into
# nothing and installed beside the shell.
#
# A module's symbol table is its interface: it must define exactly its routines and leave
# undefined exactly the few routines that whoever links it supplies. So the modules build
# without anything that adds symbols of its own (sanitizers, the stack protector, the C++
# runtime's exception and type support), whatever the build's sanitizer setting, and
# without the compiler turning byte loops into calls to memset, memcpy or strlen. clang's
# vectorised loops would also leave constant-pool labels in the table.
set(TANSY_MODULE_OPTIONS
    ${TANSY_WARNINGS}
    -fno-exceptions -fno-rtti
    -fno-sanitize=all -fno-stack-protector
    -fno-builtin
    $<$<CXX_COMPILER_ID:GNU>:-fno-tree-loop-distribute-patterns>
    $<$<CXX_COMPILER_ID:Clang>:-fno-vectorize>
    $<$<CXX_COMPILER_ID:Clang>:-fno-slp-vectorize>)

set(TANSY_MODULE_FILES)

# Builds the module NAME from SOURCE into ${CMAKE_BINARY_DIR}/NAME.o.
function(tansy_module name source)
    set(objects tansy_module_${name})
    add_library(${objects} OBJECT ${source})
    target_include_directories(${objects} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/liboxx)
    target_compile_options(${objects} PRIVATE ${TANSY_MODULE_OPTIONS})
    # Position-independent, so that the module can go into a shared object as well; never
    # link-time-optimised, as that would leave compiler IR in place of machine code.
    set_target_properties(${objects} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        INTERPROCEDURAL_OPTIMIZATION OFF)

    set(module ${CMAKE_BINARY_DIR}/${name}.o)
    add_custom_command(OUTPUT ${module}
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_OBJECTS:${objects}> ${module}
        DEPENDS ${objects} $<TARGET_OBJECTS:${objects}>
        COMMENT "Placing module ${name}.o"
        VERBATIM)
    set(TANSY_MODULE_FILES ${TANSY_MODULE_FILES} ${module} PARENT_SCOPE)
endfunction()

tansy_module(spool_utils liboxx/spool/spool_utils.cpp)
tansy_module(ox_ultoa liboxx/extra/ox_ultoa.cpp)
tansy_module(ox_getstr utils/ox_getstr.cpp)
tansy_module(ox_printn utils/ox_printn.cpp)

add_custom_target(tansy_modules ALL DEPENDS ${TANSY_MODULE_FILES})
install(FILES ${TANSY_MODULE_FILES} DESTINATION ${CMAKE_INSTALL_LIBDIR}/tansy)
