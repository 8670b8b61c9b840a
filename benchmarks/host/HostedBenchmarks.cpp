#include "../BlockSizeComparison.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

/*
    The built VST3 bundle, loaded through JUCE's VST3 hosting as a host loads it,
    with a new instance's parameters at 48 kHz: 32- against 512-sample blocks
    (see BlockSizeComparison.h), through both sides of the VST3 wrapper. The same
    comparison on a VST3 that processes nothing but shows the host as many
    parameters is the floor: the host's and the wrapper's own cost per block.
*/

namespace
{
using namespace block_size_comparison;

constexpr double rate = 48000.0;

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

std::unique_ptr<juce::AudioPluginInstance> loadBundle (juce::VST3PluginFormat& format, const juce::String& bundle)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle);

    if (found.isEmpty())
        return nullptr;

    juce::String error;
    return format.createInstanceFromDescription (*found[0], rate, largeBlock, error);
}

/** Runs burstSamples through the plug-in in blocks of blockSize; returns the thread CPU time. */
double runBurst (juce::AudioPluginInstance& plugin, const std::vector<float>& noise, size_t& position, int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto start = threadCpuSeconds();

    for (int done = 0; done < burstSamples; done += blockSize)
    {
        // Fresh input each block, as a host delivers it.
        for (int channel = 0; channel < 2; ++channel)
            for (int k = 0; k < blockSize; ++k)
                buffer.setSample (channel, k, noise[(position + (size_t) k + (size_t) channel * 7919u) % noise.size()]);

        position = (position + (size_t) blockSize) % noise.size();
        plugin.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    return threadCpuSeconds() - start;
}

// ORVEL_BENCH_VST3 points at another build's bundle, to compare two builds in one run.
juce::String pluginBundle()
{
    return juce::SystemStats::getEnvironmentVariable ("ORVEL_BENCH_VST3", ORVEL_VST3_BUNDLE);
}

void smallVersusLargeBlocks (benchmark::State& state, juce::AudioPluginInstance& plugin)
{
    plugin.setPlayConfigDetails (2, 2, rate, largeBlock);
    plugin.prepareToPlay (rate, largeBlock);

    std::vector<float> noise (1 << 16);
    juce::Random random (3);

    for (auto& x : noise)
        x = 0.25f * (random.nextFloat() * 2.0f - 1.0f);

    size_t position = 0;
    run (state, [&] (int blockSize)
         { return runBurst (plugin, noise, position, blockSize); });

    plugin.releaseResources();
}

void hostedSmallVersusLargeBlocks (benchmark::State& state)
{
    juce::VST3PluginFormat format;

    if (auto plugin = loadBundle (format, pluginBundle()))
        smallVersusLargeBlocks (state, *plugin);
    else
        state.SkipWithError ("the VST3 bundle did not load");
}

// The floor: what the host and the wrapper cost around a plug-in that does nothing.
void hostedFloorSmallVersusLargeBlocks (benchmark::State& state)
{
    juce::VST3PluginFormat format;
    auto floor = loadBundle (format, ORVEL_FLOOR_VST3_BUNDLE);
    const auto plugin = loadBundle (format, pluginBundle());

    if (floor == nullptr || plugin == nullptr)
        state.SkipWithError ("a VST3 bundle did not load");
    else if (floor->getParameters().size() != plugin->getParameters().size())
        state.SkipWithError ("the floor plug-in shows the host another number of parameters than the plug-in");
    else
        smallVersusLargeBlocks (state, *floor);
}
} // namespace

BENCHMARK (hostedSmallVersusLargeBlocks)->Name ("HostedVST3/processBlock/defaults/32_vs_512")->MinTime (4.0)->Unit (benchmark::kMillisecond);
BENCHMARK (hostedFloorSmallVersusLargeBlocks)->Name ("HostedVST3/processBlock/emptyPlugin/32_vs_512")->MinTime (4.0)->Unit (benchmark::kMillisecond);
