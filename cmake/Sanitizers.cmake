# ORVEL_SANITIZE builds everything, the engine, the plug-in code, the VST3 and standalone
# and the tests, with GCC's sanitizers, for example "address,undefined" or "thread".
set(ORVEL_SANITIZE "" CACHE STRING "Sanitizers to build with (address,undefined or thread); empty for none")

if(ORVEL_SANITIZE)
    # A report must fail the test, so no sanitizer carries on after one.
    add_compile_options(-fsanitize=${ORVEL_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${ORVEL_SANITIZE})

    # The runtimes' options, with the suppressions for reports from outside the project.
    # UBSan has none: a check that cannot recover stops the program even when suppressed.
    set(suppressions "${PROJECT_SOURCE_DIR}/tests/sanitizers")
    set(ORVEL_SANITIZER_ENVIRONMENT
        "LSAN_OPTIONS=suppressions=${suppressions}/lsan.supp"
        "UBSAN_OPTIONS=print_stacktrace=1"
        "TSAN_OPTIONS=second_deadlock_stack=1:suppressions=${suppressions}/tsan.supp")
endif()

# Compiles the runtimes' options into a test program, so that a run by hand, CTest's
# test discovery and CTest itself all use them.
function(orvel_use_sanitizer_options target)
    if(ORVEL_SANITIZE)
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/sanitizers/SanitizerOptions.cpp)
        foreach(setting ${ORVEL_SANITIZER_ENVIRONMENT})
            string(REGEX REPLACE "^([A-Z_]+)=(.*)$" "ORVEL_\\1=\"\\2\"" definition "${setting}")
            target_compile_definitions(${target} PRIVATE ${definition})
        endforeach()
    endif()
endfunction()
