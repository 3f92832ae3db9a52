# Flags for the project's own code: strict warnings, no exceptions and no RTTI at the C
# boundary, and the sanitizers when the build asks for them.
# -Werror is for the project's own builds (the presets turn it on): a distribution that
# builds with another compiler or other flags should get warnings, not a failed build.
option(TANSY_WERROR "Treat warnings as errors" OFF)
set(TANSY_WARNINGS -Wall -Wextra -Wpedantic $<$<BOOL:${TANSY_WERROR}>:-Werror>)
set(TANSY_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

# Coverage-guided fuzzing (clang): the project's code is instrumented for libFuzzer and
# checked by the sanitizers; only a fuzz target links libFuzzer's driver itself.
option(TANSY_FUZZ "Instrument the project's code for libFuzzer (clang)" OFF)
set(TANSY_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)

# Warnings and sanitizers, for every target of the project (tests included).
function(tansy_checked target)
    target_compile_options(${target} PRIVATE ${TANSY_WARNINGS})
    if(TANSY_SANITIZE)
        target_compile_options(${target} PRIVATE ${TANSY_SANITIZERS})
        target_link_options(${target} PRIVATE ${TANSY_SANITIZERS})
    endif()
    if(TANSY_FUZZ)
        target_compile_options(${target} PRIVATE ${TANSY_FUZZ_FLAGS})
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
endfunction()

# The library and the shell additionally build without exceptions and RTTI.
function(tansy_own_code target)
    tansy_checked(${target})
    target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
endfunction()
