#include "processor/OrvelAudioProcessor.h"
#include "processor/presets/Preset.h"
#include "processor/presets/PresetFiles.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

/*
    Cost of a block that recalls user presets by program change, with 2,000
    presets in the folder. Each block carries the given number of program
    changes for different files; "vs_one_change" is its time against a block
    with a single program change, measured in the same run, so it shows what
    the extra program changes of a block add.
*/

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int numPresets = 2000;

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** A home folder of its own with numPresets preset files, removed again at the end. */
struct PresetHome
{
    PresetHome()
    {
        std::string pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("orvel-bench-XXXXXX")
                                  .getFullPathName()
                                  .toStdString();

        if (::mkdtemp (pattern.data()) == nullptr)
            return;

        home = juce::File (pattern);
        oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        oldConfig = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

        for (int i = 0; i < numPresets; ++i)
        {
            Preset preset;
            preset.name = "Preset " + juce::String (i).paddedLeft ('0', 4);
            preset.engineA.time = (float) (i % 1000) / 1000.0f;
            getPresetFileForName (preset.name).replaceWithText (preset.toJson());
        }
    }

    ~PresetHome()
    {
        home.deleteRecursively();
        ::setenv ("HOME", oldHome.toRawUTF8(), 1);

        if (oldConfig.isEmpty())
            ::unsetenv ("XDG_CONFIG_HOME");
        else
            ::setenv ("XDG_CONFIG_HOME", oldConfig.toRawUTF8(), 1);
    }

    juce::File home;
    juce::String oldHome, oldConfig;
};

/** CPU seconds per block of blocks with programsPerBlock program changes each. */
double secondsPerBlock (OrvelAudioProcessor& processor, int programsPerBlock, int numBlocks, int& next)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    double total = 0.0;

    for (int n = 0; n < numBlocks; ++n)
    {
        juce::MidiBuffer midi;

        // Program numbers 5 to 127 are the first 123 files.
        for (int i = 0; i < programsPerBlock; ++i)
            midi.addEvent (juce::MidiMessage::programChange (1, 5 + (next++ % 123)), i);

        buffer.clear();
        const auto start = threadCpuSeconds();
        processor.processBlock (buffer, midi);
        total += threadCpuSeconds() - start;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    return total / numBlocks;
}

void programChangeBenchmark (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const PresetHome presets;

    const auto programsPerBlock = (int) state.range (0);
    auto processor = std::make_unique<OrvelAudioProcessor>();
    processor->setPlayConfigDetails (2, 2, rate, blockSize);
    processor->prepareToPlay (rate, blockSize);

    int next = 0;
    secondsPerBlock (*processor, 1, 10, next); // the folder into the file system's cache
    const auto floorBefore = secondsPerBlock (*processor, 1, 20, next);
    double seconds = 0.0;
    int64_t blocks = 0;

    for (auto _ : state)
    {
        seconds += secondsPerBlock (*processor, programsPerBlock, 1, next);
        ++blocks;
    }

    const auto floor = 0.5 * (floorBefore + secondsPerBlock (*processor, 1, 20, next));
    const auto perBlock = seconds / (double) blocks;

    state.counters["ms_per_block"] = perBlock * 1.0e3;
    state.counters["vs_one_change"] = perBlock / floor;
}
} // namespace

BENCHMARK (programChangeBenchmark)->Name ("Processor/programChanges/2000presets")->Arg (1)->Arg (64)->MinTime (2.0)->Unit (benchmark::kMillisecond);
