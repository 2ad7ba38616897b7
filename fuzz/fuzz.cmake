# ext_add_fuzzer(name SOURCES src... LIBS lib... [HELPERS lib...]): a libFuzzer target fuzz_<name>.
# The libraries it exercises (LIBS) are built with coverage instrumentation too, so that the
# fuzzer is guided by the code under test; the harness's own checking code (HELPERS) is not, so
# that its work neither slows the fuzzer's bookkeeping nor counts as coverage. Needs clang.
include_guard(GLOBAL)

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "the fuzzers need clang (configure with CMAKE_CXX_COMPILER=clang++)")
endif()

function(ext_add_fuzzer name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBS;HELPERS")
    add_executable(fuzz_${name} ${arg_SOURCES})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${arg_HELPERS} ${arg_LIBS} ext_warnings)
    # Every library of ours that the code under test may reach, direct or not.
    foreach(lib IN ITEMS ${arg_LIBS} platform_runtime platform_rtlib platform_dos programs_script
                         extend_dirpath extend_dirdrive extend_switches)
        if(TARGET ${lib})
            target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
        endif()
    endforeach()
endfunction()
