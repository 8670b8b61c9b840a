/*
 * Tests the plug-in as a VST3 host sees it, through JUCE's hosting classes: identity, parameter
 * list, bus layouts, audio, saved state and handling of NaN. The expected parameter table is built
 * by hand in this code rather than read from the plug-in, so a renamed, moved or rescaled
 * parameter makes a test fail. Tests work on the fixture's plugin, and two of them create a second
 * instance to compare with it. Where audio runs, a layout is set first if the test needs one, then
 * prepareToPlay is called, then the blocks are processed.
 */
#include "HostedPlugin.h"

#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace
{
using Set = juce::AudioChannelSet;

// Selects which checks a parameter gets: Off and On at the two ends, one text per step, or a
// continuous range with formatted numbers.
enum class Kind
{
    toggle,
    choice,
    number
};

// One row of the hand-written table. Range and default are plain values, while the host works with
// 0 to 1, so the parameter test converts them before it compares.
struct Expected
{
    juce::String id, name;
    Kind kind;
    float start, end, defaultValue; // plain values; a choice's default is its index
    // Read for Kind::number alone. Toggles and choices from the per-line table carry a 3 here that
    // has no effect.
    int decimals; // of a number's value text
    juce::StringArray choices;
};

// The order matters: a choice's plain value is its index, so "Granular" is 4. Inserting a name in
// the middle would shift the values of those after it.
const juce::StringArray algorithms { "Digital", "BBD", "Reelix", "Dual Reelix", "Granular", "Multitap", "Band", "Lo-Fi", "Swell" };
const juce::StringArray subdivisions { "1/2", "1/4.", "1/4", "1/8.", "1/4T", "1/8", "1/8T", "1/16", "1/16.", "1/16T" };

// Index 0 is omni and index n is channel n. That gives 17 texts, which matches the range 0 to 16
// given for "midi_channel".
juce::StringArray midiChannels()
{
    juce::StringArray texts { "Omni (All Channels)" };
    for (int channel = 1; channel <= 16; ++channel)
        texts.add ("Channel " + juce::String (channel));
    return texts;
}

/** Every parameter a host sees, in host order. */
std::vector<Expected> expectedParameters()
{
    // A parameter that both delay lines have, without its line's prefix. The loop below turns each
    // row into two entries, such as "a_time" named "Delay A Time" and "b_time" named "Delay B
    // Time".
    struct Line
    {
        const char* key;
        const char* suffix;
        Kind kind;
        // A negative number means that the default differs between the lines and comes from the
        // loop below.
        float defaultValue;
        juce::StringArray choices;
    };

    const std::vector<Line> line {
        { "enable", " Enable", Kind::toggle, 1, {} },
        { "algo", " Algorithm", Kind::choice, -1, algorithms },
        { "time", " Time", Kind::number, 0.35f, {} },
        { "subdiv", " Subdivision", Kind::choice, 2, subdivisions },
        { "feedback", " Feedback", Kind::number, 0.45f, {} },
        { "mod_rate", " Mod Rate", Kind::number, 0.25f, {} },
        { "mod_depth", " Mod Depth", Kind::number, 0.2f, {} },
        { "wet", " Wet", Kind::number, 0.5f, {} },
        { "dry", " Dry", Kind::number, 1.0f, {} },
        { "tone", " Tone", Kind::number, 0.5f, {} },
        { "lowcut", " Low Cut", Kind::number, 0, {} },
        { "highcut", " High Cut", Kind::number, 0, {} },
        { "tail", " Tail", Kind::number, 0.5f, {} },
        { "pan", " Pan", Kind::number, 0.5f, {} },
        { "pingpong", " Ping-Pong", Kind::toggle, 0, {} },
        { "reverse", " Reverse", Kind::toggle, 0, {} },
        { "duck", " Ducking", Kind::number, 0, {} },
        { "pitch", " Pitch", Kind::number, 0.5f, {} },
        { "density", " Density", Kind::number, 0.25f, {} },
        { "pattern", " Pattern", Kind::number, 0, {} },
        { "sweep", " Sweep", Kind::number, 0.5f, {} },
        { "saturation", " Saturation", Kind::number, 0.3f, {} },
        { "subdiv_b", " Subdiv B", Kind::choice, 3, subdivisions },
        { "feedback_b", " Feedback B", Kind::number, 0.35f, {} },
        { "delay_mix", " Delay Mix", Kind::number, 0.5f, {} },
        { "filter", " Filter", Kind::number, 0.5f, {} },
        { "output", " Output Trim", Kind::number, 0.667f, {} },
        { "oct_enable", " Octave Enable", Kind::toggle, 0, {} },
        { "oct_mode", " Octave Mode", Kind::choice, 1, { "Down (-1)", "Up (+1)" } },
        { "oct_level", " Octave Level", Kind::number, 0.5f, {} },
        { "oct_dry", " Octave Dry", Kind::number, 1.0f, {} },
        { "oct_feedback", " Octave Feedback", Kind::number, 0, {} },
    };

    std::vector<Expected> all;

    // Line A is finished before line B starts, which fixes the host order: the 32 rows give
    // indices 0 to 31 for A and 32 to 63 for B, and the shared parameters follow from 64.
    for (const auto& [prefix, name, algorithm] : { std::tuple { "a_", "Delay A", 0 }, std::tuple { "b_", "Delay B", 2 } })
    {
        for (const auto& p : line)
        {
            // Only "algo" has the -1 marker, so line A starts on index 0, "Digital", and line B on
            // index 2, "Reelix". The other defaults are the same for both lines.
            const auto defaultValue = p.defaultValue < 0 ? (float) algorithm : p.defaultValue;
            // A choice ends at its last index: nine algorithms give 0 to 8 and ten subdivisions 0
            // to 9. Toggles and numbers of a line run from 0 to 1.
            const auto end = p.kind == Kind::choice ? (float) (p.choices.size() - 1) : 1.0f;
            all.push_back ({ prefix + juce::String (p.key), name + juce::String (p.suffix), p.kind, 0.0f, end, defaultValue, 3, p.choices });
        }
    }

    all.push_back ({ "routing", "Routing", Kind::choice, 0, 1, 0, 0, { "Parallel (A || B)", "Series (A -> B)" } });
    all.push_back ({ "spillover", "Spillover", Kind::toggle, 0, 1, 1, 0, {} });
    all.push_back ({ "spill_fade_in", "Spillover Fade-In", Kind::number, 5, 1000, 80, 0, {} });
    all.push_back ({ "spill_tail_ms", "Spillover Tail Drain", Kind::number, 500, 10000, 800, 0, {} });
    all.push_back ({ "midi_channel", "MIDI Channel", Kind::choice, 0, 16, 0, 0, midiChannels() });
    all.push_back ({ "master_bypass", "Master Bypass", Kind::toggle, 0, 1, 0, 0, {} });
    all.push_back ({ "master_level", "Master Level", Kind::number, 0, 2, 1, 2, {} });
    return all;
}

/** The VST3 parameter ID that JUCE's wrapper derives from a parameter's string ID. */
juce::String vst3ParameterId (const juce::String& id)
{
    // The mask clears the top bit of the hash, so the ID lies between 0 and 2147483647. VST3 keeps
    // the upper half of the 32-bit range for the host. The result is decimal text because the
    // hosted parameter reports its ID as a string.
    return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
}

// Root mean square of the half-open range from up to, but not including, to. The sum is kept in
// double so that many small squares are not lost to rounding.
float rms (const float* samples, int from, int to)
{
    double sum = 0.0;
    for (int k = from; k < to; ++k)
        sum += (double) samples[k] * samples[k];
    // An empty range divides by 1 rather than 0 and gives 0.
    return (float) std::sqrt (sum / juce::jmax (1, to - from));
}
} // namespace

// Compares the fixture's description, which a host can show without running the plug-in, and then
// what the live instance reports, so that the two cannot drift apart.
TEST_F (HostedPluginTest, IdentifiesItselfAsOrvelDelayByKestaEffects)
{
    EXPECT_EQ (description.name, "Orvel Delay");
    EXPECT_EQ (description.manufacturerName, "Kesta Effects");
    EXPECT_EQ (description.category, "Fx|Delay");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);

    EXPECT_EQ (plugin->getName(), "Orvel Delay");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_NEAR (plugin->getTailLengthSeconds(), 10.0, 1.0e-6);
}

// Walks the expected table and the plug-in's own parameters by the same index, so the position is
// tested along with the content. Hosts may refer to parameters by index, which makes a reordering
// as visible as a rename.
TEST_F (HostedPluginTest, ExposesTheSeventyOneParametersWithTheirNamesRangesDefaultsAndTexts)
{
    const auto expected = expectedParameters();
    const auto parameters = ownParameters (*plugin);
    // These size checks are assertions because the loop below indexes parameters by the table's
    // length. The literal 71, which is 2 * 32 + 7, also catches a row added to the table and the
    // plug-in together.
    ASSERT_EQ (parameters.size(), (int) expected.size());
    ASSERT_EQ (parameters.size(), 71);
    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_EQ (parameters[i]->getParameterIndex(), i) << "the plug-in's own parameters come first";
    // The shared parameters start at 64 and the bypass is the sixth of them, hence 69. A new
    // parameter placed before it moves this number.
    EXPECT_EQ (plugin->getBypassParameter(), parameters[69]) << "the host's bypass is \"master_bypass\"";

    // Everything else is one of the wrapper's hidden MIDI controller stand-ins: no
    // second bypass.
    for (auto* p : plugin->getParameters())
    {
        if (! parameters.contains (p))
        {
            EXPECT_TRUE (p->getName (128).startsWith ("MIDI CC ")) << p->getName (128);
            EXPECT_FALSE (p->isAutomatable()) << p->getName (128);
        }
    }

    for (size_t index = 0; index < expected.size(); ++index)
    {
        const auto& e = expected[index];
        auto* p = parameters[(int) index];
        SCOPED_TRACE ("host index " + std::to_string (index) + ", " + e.id.toStdString());

        EXPECT_EQ (p->getName (128), e.name);
        EXPECT_EQ (dynamic_cast<juce::HostedAudioProcessorParameter*> (p)->getParameterID(), vst3ParameterId (e.id));
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_EQ (p->getLabel(), "");

        // Plain to normalised: "spill_fade_in" runs from 5 to 1000 with default 80, so the host
        // should see (80 - 5) / 995, about 0.0754.
        const auto span = e.end - e.start;
        EXPECT_NEAR (p->getDefaultValue(), (e.defaultValue - e.start) / span, 1.0e-6);
        EXPECT_NEAR (p->getValue(), (e.defaultValue - e.start) / span, 1.0e-6) << "a new instance plays its defaults";

        switch (e.kind)
        {
            case Kind::toggle:
                EXPECT_EQ (p->getNumSteps(), 2);
                EXPECT_EQ (p->getText (0.0f, 128), "Off");
                EXPECT_EQ (p->getText (1.0f, 128), "On");
                break;

            case Kind::choice:
                // Ends the test on a wrong step count, before the loop asks for texts at positions
                // that would not match the steps.
                ASSERT_EQ (p->getNumSteps(), e.choices.size());
                // Step i of n sits at i / (n - 1), so the first choice is at 0 and the last at 1.
                // "Granular", index 4 of nine algorithms, is asked for at 4 / 8 = 0.5.
                for (int i = 0; i < e.choices.size(); ++i)
                    EXPECT_EQ (p->getText ((float) i / (float) (e.choices.size() - 1), 128), e.choices[i]) << "choice " << i;
                break;

            case Kind::number:
                EXPECT_FALSE (p->isDiscrete());
                EXPECT_EQ (p->getText (0.0f, 128), juce::String (e.start, e.decimals));
                EXPECT_EQ (p->getText (1.0f, 128), juce::String (e.end, e.decimals));
                // The text shows the plain value with fixed decimals: a default of 0.45 reads
                // "0.450", and the master level's 1 reads "1.00".
                EXPECT_EQ (p->getText (p->getDefaultValue(), 128), juce::String (e.defaultValue, e.decimals));
                break;
        }
    }

    // The saved state names every parameter by its string ID.
    const auto xml = pluginStateXml (*plugin);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Parameters");

    // Sets make the comparison independent of the order in which the state lists its parameters. A
    // missing or an extra ID still fails.
    std::set<juce::String> savedIds, expectedIds;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        savedIds.insert (child->getStringAttribute ("id"));
    for (const auto& e : expected)
        expectedIds.insert (e.id);
    EXPECT_EQ (savedIds, expectedIds);
}

TEST_F (HostedPluginTest, TakesMonoAndStereoLayoutsAndRefusesTheRest)
{
    EXPECT_TRUE (setLayout (*plugin, Set::mono(), Set::mono()));
    // Stereo comes second so that it is the last accepted layout, which the final check expects to
    // find after the refusals.
    EXPECT_TRUE (setLayout (*plugin, Set::stereo(), Set::stereo()));

    EXPECT_FALSE (setLayout (*plugin, Set::mono(), Set::stereo()));
    EXPECT_FALSE (setLayout (*plugin, Set::stereo(), Set::mono()));
    EXPECT_FALSE (setLayout (*plugin, Set::create5point1(), Set::create5point1()));
    EXPECT_FALSE (setLayout (*plugin, Set::quadraphonic(), Set::quadraphonic()));

    // A refused layout leaves the last accepted one in place.
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), Set::stereo());
}

// The parameter is the channel count, 1 or 2, used for both input and output.
class HostedProcessingTest : public HostedPluginTest,
                             public ::testing::WithParamInterface<int>
{
};

TEST_P (HostedProcessingTest, ProcessesAnImpulseIntoEchoes)
{
    const auto channels = GetParam();
    const auto set = channels == 1 ? Set::mono() : Set::stereo();
    ASSERT_TRUE (setLayout (*plugin, set, set));
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), channels);

    plugin->prepareToPlay (sampleRate, blockSize);

    // One second: an impulse on channel 0 at the start, silence elsewhere.
    const int numSamples = (int) sampleRate;
    juce::AudioBuffer<float> whole (channels, numSamples);
    whole.clear();
    whole.setSample (0, 0, 1.0f);

    juce::MidiBuffer midi;
    for (int start = 0; start < numSamples; start += blockSize)
    {
        // The block refers to whole's memory at offset start and copies nothing, so the output
        // replaces the input in place and whole ends up holding the full second. The last block is
        // shortened when blockSize does not divide the length.
        juce::AudioBuffer<float> block (whole.getArrayOfWritePointers(), channels, start, juce::jmin (blockSize, numSamples - start));
        plugin->processBlock (block, midi);
    }

    plugin->releaseResources();

    for (int channel = 0; channel < channels; ++channel)
        for (int k = 0; k < numSamples; ++k)
            ASSERT_TRUE (std::isfinite (whole.getSample (channel, k))) << "channel " << channel << " sample " << k;

    // The dry impulse passes at once; the echoes come about 100 ms later.
    const auto* out = whole.getReadPointer (0);
    EXPECT_GT (std::abs (out[0]), 0.5f);
    // Starts at sample 100 to leave out the dry impulse. Over 2900 samples the limit allows a
    // summed square of 2.9e-5, so even one stray sample of about 0.0054 would fail.
    EXPECT_LT (rms (out, 100, 3000), 1.0e-4f) << "nothing between the dry sound and the first echo";
    EXPECT_GT (rms (out, 3000, numSamples), 1.0e-4f) << "echoes";

    if (channels == 2)
    {
        // Stereo in, stereo out: the right channel has no dry sound of the left.
        EXPECT_LT (std::abs (whole.getSample (1, 0)), 1.0e-6f);
    }
}

// The generator names the two runs Mono and Stereo in the test output instead of 0 and 1.
// GoogleTest requires such names to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P (MonoAndStereo,
                          HostedProcessingTest,
                          ::testing::Values (1, 2),
                          [] (const auto& testInfo)
                          { return testInfo.param == 1 ? std::string ("Mono") : std::string ("Stereo"); });

TEST_F (HostedPluginTest, StateRoundTripsIntoAFreshInstance)
{
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    juce::Random random (7);
    for (auto* p : ownParameters (*plugin))
    {
        // A legal value: the plug-in snaps what it gets to the parameter's
        // step, while the host keeps what it sent.
        p->setValueNotifyingHost (random.nextFloat());
        // Going through the text rounds to what the parameter can show: a three-decimal number at
        // 0.12345 reads "0.123" and is sent again as 0.123, and a toggle at 0.7 reads "On" and
        // becomes 1. Without this the host's own copy would differ from the restored value.
        p->setValueNotifyingHost (p->getValueForText (p->getCurrentValueAsText()));
    }

    // Let the changes reach the plug-in before the state is read.
    plugin->prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    auto restored = createInstance();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    // Both lists are in host order, so equal indices mean the same parameter.
    const auto original = ownParameters (*plugin), copy = ownParameters (*restored);
    ASSERT_EQ (original.size(), copy.size());

    for (int i = 0; i < original.size(); ++i)
    {
        EXPECT_NEAR (copy[i]->getValue(), original[i]->getValue(), 1.0e-6f) << original[i]->getName (64);
        EXPECT_EQ (copy[i]->getCurrentValueAsText(), original[i]->getCurrentValueAsText()) << original[i]->getName (64);
    }
}

// The untouched instance gives the expected sound, so the test needs no stored audio. Both must
// get the same layout, preparation, input and number of blocks, or they would differ for reasons
// other than the NaN.
TEST_F (HostedPluginTest, ANaNFromTheHostChangesNothingTheEngineDoes)
{
    // The same noise through two instances; one of them is sent NaN for a
    // time, a feedback and a cut parameter between two blocks.
    auto reference = createInstance();
    ASSERT_NE (reference, nullptr);

    for (auto* instance : { plugin.get(), reference.get() })
    {
        ASSERT_TRUE (setLayout (*instance, Set::stereo(), Set::stereo()));
        instance->prepareToPlay (sampleRate, blockSize);
    }

    juce::Random random (3);
    juce::AudioBuffer<float> input (2, blockSize);
    juce::MidiBuffer midi;

    const auto runBlock = [&] (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& block)
    {
        // processBlock overwrites its buffer, so each instance works on its own copy and input
        // stays intact for the second one.
        block.makeCopyOf (input);
        instance.processBlock (block, midi);
    };

    juce::AudioBuffer<float> out (2, blockSize), expected (2, blockSize);
    const int numBlocks = 60; // 640 ms: several echoes of the 100 ms default time

    for (int n = 0; n < numBlocks; ++n)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int k = 0; k < blockSize; ++k)
                input.setSample (channel, k, random.nextFloat() - 0.5f);

        // Two blocks run first without interference, which shows that the instances agree before
        // the NaN arrives.
        if (n == 2)
        {
            for (const auto* id : { "a_time", "b_feedback", "a_lowcut", "b_highcut" })
            {
                auto* parameter = [&]() -> juce::AudioProcessorParameter*
                {
                    // The host knows the numeric VST3 ID and not the plug-in's string ID, so the
                    // search hashes the string in the same way as the wrapper.
                    for (auto* p : ownParameters (*plugin))
                        if (dynamic_cast<juce::HostedAudioProcessorParameter*> (p)->getParameterID() == vst3ParameterId (id))
                            return p;
                    return nullptr;
                }();

                ASSERT_NE (parameter, nullptr) << id;
                parameter->setValue (std::numeric_limits<float>::quiet_NaN());
            }
        }

        runBlock (*plugin, out);
        runBlock (*reference, expected);

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int k = 0; k < blockSize; ++k)
            {
                // Checked before the comparison because NaN equals nothing, itself included; this
                // way the message names a non-finite sample rather than a mismatch.
                ASSERT_TRUE (std::isfinite (out.getSample (channel, k))) << "block " << n << " channel " << channel << " sample " << k;
                // Each parameter keeps its last finite value, so the sound is the reference's, bit for bit.
                ASSERT_EQ (out.getSample (channel, k), expected.getSample (channel, k)) << "block " << n << " channel " << channel << " sample " << k;
            }
        }
    }
}
