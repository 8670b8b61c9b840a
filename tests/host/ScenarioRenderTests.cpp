#include "HostedPlugin.h"

#include <cmath>
#include <vector>

namespace
{
/** A setting of one scenario: the parameter's host name and either the text of
    a choice or a normalised value. */
struct Setting
{
    const char* parameter;
    const char* text;
    float value;
};

struct Scenario
{
    const char* name;
    std::vector<Setting> settings;
};

// Between them the scenarios run every algorithm on both lines, both routings
// and the optional stages, so a platform difference anywhere shows up.
const std::vector<Scenario> scenarios {
    { "defaults", {} },
    { "bbd and granular in series, ping-pong",
      { { "Delay A Algorithm", "BBD", 0 }, { "Delay B Algorithm", "Granular", 0 }, { "Routing", "Series (A -> B)", 0 }, { "Delay A Ping-Pong", nullptr, 1 }, { "Delay A Mod Depth", nullptr, 0.7f }, { "Delay B Time", nullptr, 0.2f } } },
    { "dual reelix and multitap with octaves",
      { { "Delay A Algorithm", "Dual Reelix", 0 }, { "Delay B Algorithm", "Multitap", 0 }, { "Delay A Octave Enable", nullptr, 1 }, { "Delay B Octave Enable", nullptr, 1 }, { "Delay B Octave Mode", "Down (-1)", 0 }, { "Delay A Saturation", nullptr, 0.8f }, { "Delay B Pattern", nullptr, 0.6f } } },
    { "band and lo-fi with ducking and filters",
      { { "Delay A Algorithm", "Band", 0 }, { "Delay B Algorithm", "Lo-Fi", 0 }, { "Delay A Ducking", nullptr, 0.5f }, { "Delay B Low Cut", nullptr, 0.4f }, { "Delay B High Cut", nullptr, 0.6f }, { "Delay A Sweep", nullptr, 0.8f }, { "Delay A Feedback", nullptr, 0.8f } } },
    { "swell and reversed digital",
      { { "Delay A Algorithm", "Swell", 0 }, { "Delay B Algorithm", "Digital", 0 }, { "Delay B Reverse", nullptr, 1 }, { "Delay B Pitch", nullptr, 0.8f }, { "Delay A Density", nullptr, 0.7f }, { "Master Level", nullptr, 0.4f } } },
};

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (128) == name)
            return parameter;

    return nullptr;
}

/** The test input: clicks, noise bursts and a triangle wave, all from integer
    arithmetic, so that it is the same on every platform to the last bit. */
juce::AudioBuffer<float> makeInput (int numSamples)
{
    juce::AudioBuffer<float> input (2, numSamples);
    juce::uint32 state = 12345;

    for (int k = 0; k < numSamples; ++k)
    {
        state = state * 1664525u + 1013904223u;
        const auto noise = (float) (int) (state >> 9) / 4194304.0f - 1.0f;
        const auto phase = k % 200;
        const auto triangle = (float) (phase < 100 ? phase : 200 - phase) / 100.0f - 0.5f;
        const bool burst = (k / 6000) % 2 == 0 && k % 6000 < 1500;

        input.setSample (0, k, (k % 12000 == 0 ? 0.9f : 0.0f) + (burst ? 0.25f * noise : 0.0f));
        input.setSample (1, k, 0.3f * triangle + (burst ? 0.0f : 0.1f * noise));
    }

    return input;
}
} // namespace

// Writes what every scenario gives out, as raw 32-bit floats (little-endian, one
// channel after the other), next to the test program; the Windows build compares
// its file with the Linux build's (compare_renders.py).
TEST_F (HostedPluginTest, RendersTheScenariosToAFile)
{
    const int numSamples = (int) sampleRate * 2;
    const auto input = makeInput (numSamples);

    // A header of three 32-bit integers: scenarios, channels, samples per channel.
    juce::MemoryBlock output;
    juce::MemoryOutputStream header (output, false);
    header.writeInt ((int) scenarios.size());
    header.writeInt (2);
    header.writeInt (numSamples);
    header.flush();

    for (const auto& scenario : scenarios)
    {
        SCOPED_TRACE (scenario.name);
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (setLayout (*instance, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));

        for (const auto& setting : scenario.settings)
        {
            auto* parameter = findParameter (*instance, setting.parameter);
            ASSERT_NE (parameter, nullptr) << setting.parameter;
            const auto value = setting.text != nullptr ? parameter->getValueForText (setting.text) : setting.value;
            parameter->setValueNotifyingHost (value);

            if (setting.text != nullptr)
                ASSERT_EQ (parameter->getCurrentValueAsText(), setting.text);
        }

        instance->prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> audio (input);
        juce::MidiBuffer midi;

        for (int start = 0; start < numSamples; start += blockSize)
        {
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, numSamples - start));
            instance->processBlock (block, midi);
        }

        instance->releaseResources();

        double energy = 0.0;

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto* samples = audio.getReadPointer (channel);

            for (int k = 0; k < numSamples; ++k)
            {
                ASSERT_TRUE (std::isfinite (samples[k])) << "channel " << channel << " sample " << k;
                energy += (double) samples[k] * samples[k];
            }

            output.append (samples, sizeof (float) * (size_t) numSamples);
        }

        EXPECT_GT (energy, 1.0) << "the scenario gives out sound";
    }

    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("host-renders");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("scenarios.f32");
    EXPECT_TRUE (file.replaceWithData (output.getData(), output.getSize())) << file.getFullPathName();
}
