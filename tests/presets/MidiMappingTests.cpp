/*
 * Checks how incoming MIDI moves plugin parameters: control changes through a fixed controller
 * table, and program changes through the factory presets followed by the user's preset files.
 * Messages built by cc and pc usually travel through processBlock, after which parameter values
 * are compared with a snapshot or a known number. The global allocation operators are replaced
 * here so that the last test can show that control changes and factory program changes stay off
 * the heap.
 */
#include "ProcessorFixture.h"

#include "processor/presets/Preset.h"
#include "processor/presets/PresetFiles.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// Per thread, so allocations made by other threads while a test is counting are left out.
thread_local bool countAllocations = false;
// Set to zero by each measured section just before it switches counting on.
std::atomic<int> allocations { 0 };
} // namespace

// Counts heap allocations made on the test's thread while counting is on.
void* operator new (std::size_t size)
{
    if (countAllocations)
        ++allocations;

    // malloc may return null for a size of 0, which would look like running out of memory, while
    // operator new must return a real pointer. Hence at least one byte is requested.
    if (auto* p = std::malloc (size > 0 ? size : 1))
        return p;

    throw std::bad_alloc();
}

// Goes through the single-object form, so arrays are counted too. These replacements apply to the
// whole test program, not just to this file.
void* operator new[] (std::size_t size) { return operator new (size); }
// Memory from the operators above comes from malloc, so each form of delete has to hand it to
// free.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
// Controller first and channel last, the reverse of JUCE's order, so that most calls can leave the
// channel at 1.
juce::MidiMessage cc (int controller, int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent (channel, controller, value);
}

// Programs count from 0, so pc (0) is the first factory preset.
juce::MidiMessage pc (int program, int channel = 1)
{
    return juce::MidiMessage::programChange (channel, program);
}
} // namespace

class MidiMappingTest : public ProcessorTest
{
protected:
    /** Runs one block through processBlock with the given events. */
    juce::AudioBuffer<float> processBlockWith (std::initializer_list<std::pair<juce::MidiMessage, int>> events,
                                               int numSamples = 64)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);

        // A constant input of 1.0 means that silence in the output must be the processor's doing.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, numSamples);

        juce::MidiBuffer midi;

        for (const auto& [message, position] : events)
            midi.addEvent (message, position);

        processor->processBlock (buffer, midi);
        return buffer;
    }

    // One sample is enough, since callers look at the parameters afterwards and not at the audio.
    void handle (const juce::MidiMessage& message) { processBlockWith ({ { message, 0 } }, 1); }

    // The time of engine A serves as a marker that tells which preset was recalled.
    Preset namedPreset (const juce::String& name, float aTime)
    {
        Preset preset;
        preset.name = name;
        preset.engineA.time = aTime;
        return preset;
    }
};

TEST_F (MidiMappingTest, ControlChangesDriveTheirParameters)
{
    struct Case
    {
        int controller, value;
        const char* id;
        float expected;
    };

    // Values scale linearly and snap to the parameter's step: 64 / 127 * 2 is 1.0079, which
    // becomes 1.01 for master_level, and 64 / 127 is 0.5039, which becomes 0.504 for a_time.
    // Switches turn on at 64, so 63 is still off.
    const Case cases[] = {
        { 7, 127, "master_level", 2.0f },
        { 7, 64, "master_level", 1.01f },
        { 7, 0, "master_level", 0.0f },
        { 14, 127, "a_time", 1.0f },
        { 14, 64, "a_time", 0.504f },
        { 15, 127, "a_feedback", 1.0f },
        { 16, 0, "a_tone", 0.0f },
        { 17, 127, "a_wet", 1.0f },
        { 18, 127, "b_time", 1.0f },
        { 19, 127, "b_feedback", 1.0f },
        { 20, 0, "b_tone", 0.0f },
        { 21, 0, "b_wet", 0.0f },
        { 22, 0, "a_dry", 0.0f },
        { 23, 0, "b_dry", 0.0f },
        { 102, 63, "a_enable", 0.0f },
        { 102, 64, "a_enable", 1.0f },
        { 103, 0, "b_enable", 0.0f },
        { 104, 127, "master_bypass", 1.0f },
        { 104, 10, "master_bypass", 0.0f },
        { 105, 127, "routing", 1.0f },
        { 105, 0, "routing", 0.0f },
        { 106, 0, "spillover", 0.0f },
        { 106, 64, "spillover", 1.0f },
    };

    for (const auto& c : cases)
    {
        // Taken anew for each row, because the rows run on one processor and each leaves its
        // change behind.
        auto expected = allValues();
        expected[c.id] = c.expected;

        handle (cc (c.controller, c.value));

        const auto after = allValues();
        EXPECT_NEAR (after.at (c.id), c.expected, 1.0e-6f) << "CC " << c.controller << " = " << c.value;

        for (const auto& [id, v] : after)
        {
            if (id != c.id)
            {
                EXPECT_EQ (v, expected.at (id)) << "CC " << c.controller << " moved " << id;
            }
        }
    }
}

TEST_F (MidiMappingTest, OtherMessagesChangeNothing)
{
    scrambleParameters();
    const auto before = allValues();

    // The controllers chosen sit right beside the mapped ones: 6 and 8 around 7, 13 and 24 around
    // 14 to 23, 101 and 107 around 102 to 106.
    for (const auto& message : { cc (0, 127), cc (6, 127), cc (8, 127), cc (13, 0), cc (24, 127), cc (101, 0), cc (107, 127), cc (127, 127), juce::MidiMessage::noteOn (1, 60, 1.0f), juce::MidiMessage::pitchWheel (1, 0), juce::MidiMessage::channelPressureChange (1, 90), juce::MidiMessage::midiClock(), juce::MidiMessage::allNotesOff (1) })
        handle (message);

    EXPECT_EQ (allValues(), before);
}

TEST_F (MidiMappingTest, TheReceiveChannelFiltersControlAndProgramChanges)
{
    struct Case
    {
        int receiveChannel, messageChannel;
        bool applied;
    };

    // A receive channel of 0 accepts every channel; 1 to 16 accept only their own.
    const Case cases[] = {
        { 0, 1, true },
        { 0, 4, true },
        { 0, 16, true },
        { 3, 3, true },
        { 3, 4, false },
        { 3, 1, false },
        { 16, 16, true },
        { 16, 1, false },
    };

    for (const auto& c : cases)
    {
        set ("midi_channel", (float) c.receiveChannel);
        set ("a_wet", 0.5f);
        set ("b_enable", 1.0f);

        // Sent first because a recalled preset also sets a_wet and would overwrite what the
        // control change did.
        handle (pc (0, c.messageChannel)); // factory preset 1 switches line B off
        handle (cc (17, 127, c.messageChannel));

        EXPECT_EQ (value ("a_wet") == 1.0f, c.applied) << c.receiveChannel << " / " << c.messageChannel;
        EXPECT_EQ (value ("b_enable") == 0.0f, c.applied) << c.receiveChannel << " / " << c.messageChannel;
    }
}

TEST_F (MidiMappingTest, ProgramChangesRecallFactoryPresetsThenUserFilesInNameOrder)
{
    // Written out of name order; listed as "a Second", then "B first".
    ASSERT_TRUE (namedPreset ("B first", 0.111f).saveToFile (getPresetFileForName ("B first")));
    ASSERT_TRUE (namedPreset ("a Second", 0.222f).saveToFile (getPresetFileForName ("a Second")));
    ASSERT_TRUE (getPresetsFolder().getChildFile ("not a preset.txt").replaceWithText ("{}"));

    // Programs 0 to 4 are the factory presets and user files start at 5. With two files, 7 is
    // already past the end; had the text file been listed, 7 would have found it.
    handle (pc (0));
    auto first = getFactoryPresets()[0];
    // Parameters carry no description, so a record captured from them cannot contain the factory
    // text.
    first.description = {};
    expectSameRecord (Preset::capture (first.name, *processor), first);

    handle (pc (4));
    EXPECT_NEAR (value ("a_pan"), 0.15f, 1.0e-6f);
    EXPECT_EQ (value ("b_algo"), 1.0f);

    handle (pc (5));
    EXPECT_NEAR (value ("a_time"), 0.222f, 1.0e-6f);

    handle (pc (6));
    EXPECT_NEAR (value ("a_time"), 0.111f, 1.0e-6f);

    scrambleParameters();
    const auto before = allValues();

    for (int program : { 7, 8, 127 })
        handle (pc (program));

    EXPECT_EQ (allValues(), before);
}

TEST_F (MidiMappingTest, UserFilesThatCannotBeReadChangeNothingAndMissingKeysTakeDefaults)
{
    // The unreadable file still occupies program 5. It is not skipped, so the files after it keep
    // their numbers.
    ASSERT_TRUE (getPresetsFolder().getChildFile ("1 broken.orvel").replaceWithText ("{\"name\": "));
    ASSERT_TRUE (getPresetsFolder().getChildFile ("2 folder.orvel").createDirectory());
    ASSERT_TRUE (getPresetsFolder().getChildFile ("3 only a name.orvel").replaceWithText ("{\"name\": \"Bare\"}"));

    scrambleParameters();
    const auto before = allValues();

    handle (pc (5));
    EXPECT_EQ (allValues(), before);

    // The folder is no file, so the name-only preset is the second file.
    handle (pc (6));

    Preset defaults;
    defaults.name = "Bare";
    expectSameRecord (Preset::capture ("Bare", *processor), defaults);

    // These four are not part of a preset, so they keep their scrambled values when one is
    // recalled.
    for (const auto& id : { "spill_fade_in", "spill_tail_ms", "midi_channel", "master_bypass" })
        EXPECT_EQ (value (id), before.at (id)) << id;
}

TEST_F (MidiMappingTest, EventsApplyInBufferOrderBeforeTheFirstSample)
{
    // The later event wins: the preset replaces the 1.0 from the control change with its own 0.35.
    // In the opposite order below, the control change has the last word.
    processBlockWith ({ { cc (14, 127), 0 }, { pc (0), 10 } });
    EXPECT_NEAR (value ("a_time"), 0.35f, 1.0e-6f);

    processBlockWith ({ { pc (0), 0 }, { cc (14, 127), 10 } });
    EXPECT_EQ (value ("a_time"), 1.0f);

    // Master level 0 arriving on the last sample already silences the first.
    processor->prepareToPlay (48000.0, 64);
    // Sample 63 is the last of the 64, yet every output sample must be exactly 0, so the new level
    // applies to the whole block without a fade from the old one.
    const auto output = processBlockWith ({ { cc (7, 0), 63 } });

    for (int ch = 0; ch < output.getNumChannels(); ++ch)
        EXPECT_EQ (output.getMagnitude (ch, 0, output.getNumSamples()), 0.0f) << ch;
}

TEST_F (MidiMappingTest, ControlChangesAndFactoryProgramChangesDoNotAllocate)
{
    std::vector<juce::MidiMessage> messages;

    for (int controller = 0; controller < 128; ++controller)
        messages.push_back (cc (controller, controller));

    // Only the factory programs, since user presets are read from files.
    for (int program = 0; program < 5; ++program)
        messages.push_back (pc (program));

    messages.push_back (cc (14, 100, 9)); // dropped by the channel filter below

    set ("midi_channel", 1.0f);
    allocations = 0;
    countAllocations = true;

    for (const auto& message : messages)
        processor->handleMidiMessage (message);

    // Switched off before the EXPECT, so that nothing the test framework allocates is counted.
    countAllocations = false;
    EXPECT_EQ (allocations.load(), 0);

    // The same messages as one block, as processBlock gets them.
    juce::MidiBuffer block;

    for (const auto& message : messages)
        block.addEvent (message, 0);

    // Buffer and events are built before counting starts, because both need heap memory of their
    // own.
    juce::AudioBuffer<float> buffer (2, 16);
    buffer.clear();
    allocations = 0;
    countAllocations = true;
    processor->processBlock (buffer, block);
    countAllocations = false;
    EXPECT_EQ (allocations.load(), 0);
}
