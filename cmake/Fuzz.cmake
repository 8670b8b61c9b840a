# libFuzzer targets for the three parsers of outside input (state blob, preset
# file, update document). A clang build of its own: every source, JUCE included,
# carries the fuzzer's coverage and AddressSanitizer with UBSan.
option(ORVEL_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(ORVEL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "ORVEL_FUZZ needs clang, for example -DCMAKE_CXX_COMPILER=clang++-14")
    endif()

    set(orvel_fuzz_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all)
    add_compile_options(-fsanitize=fuzzer-no-link ${orvel_fuzz_sanitizers} -fno-omit-frame-pointer)
    add_link_options(${orvel_fuzz_sanitizers})

    foreach(kind State Preset Update)
        string(TOLOWER ${kind} name)
        add_executable(orvel_fuzz_${name}
            ${PROJECT_SOURCE_DIR}/tests/fuzz/targets/${kind}Target.cpp
            ${PROJECT_SOURCE_DIR}/tests/fuzz/ParserOracles.cpp)
        target_link_libraries(orvel_fuzz_${name} PRIVATE orvel_plugin_code)
        target_link_options(orvel_fuzz_${name} PRIVATE -fsanitize=fuzzer)
    endforeach()
endif()
