# Flags for the project's own code: strict warnings, no exceptions and no RTTI at the C
# boundary, and the sanitizers when the build asks for them.
set(TANSY_WARNINGS -Wall -Wextra -Wpedantic -Werror)
set(TANSY_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

# Warnings and sanitizers, for every target of the project (tests included).
function(tansy_checked target)
    target_compile_options(${target} PRIVATE ${TANSY_WARNINGS})
    if(TANSY_SANITIZE)
        target_compile_options(${target} PRIVATE ${TANSY_SANITIZERS})
        target_link_options(${target} PRIVATE ${TANSY_SANITIZERS})
    endif()
endfunction()

# The library and the shell additionally build without exceptions and RTTI.
function(tansy_own_code target)
    tansy_checked(${target})
    target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
endfunction()
