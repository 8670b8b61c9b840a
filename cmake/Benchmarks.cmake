# One benchmark program prints the engine's and the processor's costs.
file(GLOB orvel_benchmark_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/benchmarks/*.cpp)
if(orvel_benchmark_sources)
    add_executable(orvel_benchmarks ${orvel_benchmark_sources})
    target_link_libraries(orvel_benchmarks PRIVATE orvel_plugin_code benchmark::benchmark)
endif()

# The built VST3 through JUCE's hosting: what a host pays per block.
add_subdirectory(${PROJECT_SOURCE_DIR}/benchmarks/host ${CMAKE_BINARY_DIR}/benchmarks/host)

# Before/after bit-identity check of the engine: build it in two worktrees, run both, cmp.
add_executable(orvel_engine_compare ${PROJECT_SOURCE_DIR}/benchmarks/compare/EngineCompare.cpp)
target_link_libraries(orvel_engine_compare PRIVATE orvel_engine)

# The same check through the processor: blocks, parameter changes and MIDI as a host sends them.
add_executable(orvel_processor_compare ${PROJECT_SOURCE_DIR}/benchmarks/compare/ProcessorCompare.cpp)
target_link_libraries(orvel_processor_compare PRIVATE orvel_plugin_code)
