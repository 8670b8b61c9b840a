include(GoogleTest)

# One GoogleTest binary per test folder; every test case runs as its own CTest test.
function(orvel_add_gtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;DEFINITIONS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS} ORVEL_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}/tests")
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    orvel_use_sanitizer_options(${name})
    orvel_discover_tests(${name} 600)
endfunction()

# A cross-built test program runs as one CTest test, a single Wine run
# (CMAKE_CROSSCOMPILING_EMULATOR) instead of one per test case.
function(orvel_discover_tests name timeout)
    if(CMAKE_CROSSCOMPILING)
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES TIMEOUT 1200)
    else()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT ${timeout})
    endif()
endfunction()

add_subdirectory(tests)
