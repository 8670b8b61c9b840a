#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

/*
    The built VST3 bundle, loaded through JUCE's VST3 hosting as a host loads it,
    with a new instance's parameters at 48 kHz. One case runs the same instance
    in 32-sample and in 512-sample blocks, in alternating bursts of equal length,
    and prints the cost per stereo sample of each and their ratio ("vs_512"): what
    small host blocks cost on top of large ones, through both sides of the VST3
    wrapper. Alternating within one case keeps the ratio steady on a shared
    machine, where absolute times drift.
*/

namespace
{
constexpr double rate = 48000.0;
constexpr int smallBlock = 32;
constexpr int largeBlock = 512;
constexpr int burstSamples = 16 * largeBlock;

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

std::unique_ptr<juce::AudioPluginInstance> loadBundle (juce::VST3PluginFormat& format)
{
    // ORVEL_BENCH_VST3 points at another build's bundle, to compare two builds in one run.
    const auto bundle = juce::SystemStats::getEnvironmentVariable ("ORVEL_BENCH_VST3", ORVEL_VST3_BUNDLE);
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

void hostedSmallVersusLargeBlocks (benchmark::State& state)
{
    juce::VST3PluginFormat format;
    auto plugin = loadBundle (format);

    if (plugin == nullptr)
    {
        state.SkipWithError ("the VST3 bundle did not load");
        return;
    }

    plugin->setPlayConfigDetails (2, 2, rate, largeBlock);
    plugin->prepareToPlay (rate, largeBlock);

    std::vector<float> noise (1 << 16);
    juce::Random random (3);

    for (auto& x : noise)
        x = 0.25f * (random.nextFloat() * 2.0f - 1.0f);

    size_t position = 0;
    double small = 0.0, large = 0.0;
    int64_t bursts = 0;

    // One burst of each before timing, so both start from a running engine.
    runBurst (*plugin, noise, position, smallBlock);
    runBurst (*plugin, noise, position, largeBlock);

    for (auto _ : state)
    {
        // Alternate the order, so a drift in machine load hits both sizes alike.
        if (bursts % 2 == 0)
        {
            small += runBurst (*plugin, noise, position, smallBlock);
            large += runBurst (*plugin, noise, position, largeBlock);
        }
        else
        {
            large += runBurst (*plugin, noise, position, largeBlock);
            small += runBurst (*plugin, noise, position, smallBlock);
        }

        ++bursts;
    }

    plugin->releaseResources();

    const auto samples = (double) bursts * burstSamples;
    state.counters["ns_per_sample_32"] = small * 1.0e9 / samples;
    state.counters["ns_per_sample_512"] = large * 1.0e9 / samples;
    state.counters["vs_512"] = small / large;
}
} // namespace

BENCHMARK (hostedSmallVersusLargeBlocks)->Name ("HostedVST3/processBlock/defaults/32_vs_512")->MinTime (4.0)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // JUCE lives from here to the end of main, around every case.
    juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
