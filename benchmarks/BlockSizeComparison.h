#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

/*
    What small host blocks cost on top of large ones: the same processor runs
    32-sample and 512-sample blocks in alternating bursts of equal length within
    one case, and the case prints the cost per stereo sample of each and their
    ratio ("vs_512"), and the fixed cost of a block worked out from the two
    ("ns_per_block"). Alternating keeps the ratio steady on a shared machine,
    where the load between two separate cases would swamp it.
*/
namespace block_size_comparison
{
constexpr int smallBlock = 32;
constexpr int largeBlock = 512;
constexpr int burstSamples = 16 * largeBlock;

/** runBurst (blockSize) runs burstSamples in blocks of that size and returns the thread CPU seconds it took. */
template <typename RunBurst>
void run (benchmark::State& state, RunBurst&& runBurst)
{
    // One burst of each before timing, so both start from a running engine.
    runBurst (smallBlock);
    runBurst (largeBlock);

    double small = 0.0, large = 0.0;
    int64_t bursts = 0;

    for (auto _ : state)
    {
        // Alternate the order, so a drift in machine load hits both sizes alike.
        if (bursts % 2 == 0)
        {
            small += runBurst (smallBlock);
            large += runBurst (largeBlock);
        }
        else
        {
            large += runBurst (largeBlock);
            small += runBurst (smallBlock);
        }

        ++bursts;
    }

    const auto samples = (double) bursts * burstSamples;
    state.counters["ns_per_sample_32"] = small * 1.0e9 / samples;
    state.counters["ns_per_sample_512"] = large * 1.0e9 / samples;
    state.counters["vs_512"] = small / large;

    // With a cost c per sample and F per block, the bursts cost c S + F S / 32 and
    // c S + F S / 512 for the same S samples: F is what the extra blocks cost.
    const auto extraBlocks = samples / smallBlock - samples / largeBlock;
    state.counters["ns_per_block"] = (small - large) * 1.0e9 / extraBlocks;
}
} // namespace block_size_comparison
