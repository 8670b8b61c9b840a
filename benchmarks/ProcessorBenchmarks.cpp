#include "processor/OrvelAudioProcessor.h"

#include "BlockSizeComparison.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

/*
    Cost of the processor's processBlock at 48 kHz with a new instance's
    parameters (both lines on), per stereo sample. Next to it, the same dual
    engine driven directly with the records the processor pushed: the ratio
    ("vs_engine") is what the processor adds around the engine (reading the
    71 parameters per block, the channel handling), and drifts far less than
    absolute times on a shared machine.
*/

namespace
{
constexpr double rate = 48000.0;

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int k = 0; k < buffer.getNumSamples(); ++k)
            buffer.setSample (channel, k, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
}

/** ns per stereo sample of the bare engine, with the processor's pushed settings. */
double measureEngine (const OrvelAudioProcessor& processor, int blockSize, int samples = (int) (2 * rate))
{
    auto engine = std::make_unique<DualDelayEngine>();
    engine->prepare ((float) rate);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (3);
    fillNoise (buffer, random);

    juce::ScopedNoDenormals noDenormals;
    float sink = 0.0f;
    const auto start = threadCpuSeconds();

    for (int done = 0; done < samples; done += blockSize)
    {
        engine->setSpillover (processor.engine.spilloverEnabled, 80.0f, 800.0f);
        engine->seriesRouting = processor.engine.seriesRouting;
        engine->masterBypass = processor.engine.masterBypass;
        engine->masterLevel = processor.engine.masterLevel;
        engine->engineA.setParameters (processor.engine.engineA.params);
        engine->engineB.setParameters (processor.engine.engineB.params);

        const auto* inL = buffer.getReadPointer (0);
        const auto* inR = buffer.getReadPointer (1);

        for (int k = 0; k < blockSize; ++k)
        {
            float l, r;
            engine->processSample (inL[k], inR[k], l, r);
            sink += l + r;
        }
    }

    benchmark::DoNotOptimize (sink);
    return (threadCpuSeconds() - start) * 1.0e9 / samples;
}

void processBlockBenchmark (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    auto processor = std::make_unique<OrvelAudioProcessor>();
    processor->setPlayConfigDetails (2, 2, rate, blockSize);
    processor->prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
    juce::Random random (3);
    fillNoise (input, random);
    juce::MidiBuffer midi;

    // One block so that the processor has pushed its settings for the baseline.
    buffer.makeCopyOf (input, true);
    processor->processBlock (buffer, midi);
    const auto engineBefore = measureEngine (*processor, blockSize);

    int64_t samples = 0;
    const auto start = threadCpuSeconds();

    for (auto _ : state)
    {
        // Fresh input each block, as a host delivers it; feedback would
        // otherwise grow the signal through the in-place buffer.
        buffer.makeCopyOf (input, true);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        samples += blockSize;
    }

    const auto cpu = threadCpuSeconds() - start;
    const auto engineNs = 0.5 * (engineBefore + measureEngine (*processor, blockSize));
    const auto ns = cpu * 1.0e9 / (double) samples;

    state.counters["ns_per_sample"] = ns;
    state.counters["realtime_x"] = ((double) samples / rate) / cpu;
    state.counters["vs_engine"] = ns / engineNs;
}

/** Runs `samples` through the processor in blocks of blockSize; returns the thread CPU time. */
double runBlocks (OrvelAudioProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize, int samples)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto start = threadCpuSeconds();

    for (int done = 0; done < samples; done += blockSize)
    {
        // Fresh input each block, as a host delivers it.
        const int offset = done % input.getNumSamples();

        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom (channel, 0, input, channel, offset, blockSize);

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    return threadCpuSeconds() - start;
}

/** The per-block cost on its own, in-process: see BlockSizeComparison.h. */
void smallVersusLargeBlocks (benchmark::State& state)
{
    using namespace block_size_comparison;

    auto processor = std::make_unique<OrvelAudioProcessor>();
    processor->setPlayConfigDetails (2, 2, rate, largeBlock);
    processor->prepareToPlay (rate, largeBlock);

    juce::AudioBuffer<float> input (2, burstSamples);
    juce::Random random (3);
    fillNoise (input, random);

    run (state, [&] (int blockSize)
         { return runBlocks (*processor, input, blockSize, burstSamples); });
}
} // namespace

BENCHMARK (smallVersusLargeBlocks)->Name ("Processor/processBlock/defaults/32_vs_512")->MinTime (4.0)->Unit (benchmark::kMillisecond);
BENCHMARK (processBlockBenchmark)->Name ("Processor/processBlock/defaults")->Arg (32)->Arg (512)->MinTime (2.0);
