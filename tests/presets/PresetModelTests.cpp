/*
 * Checks that a Preset record and the processor's parameters carry the same values in both
 * directions. The tests build expected values from a key table and a default table, then compare
 * them with what applyTo leaves in a real processor, what capture reads back, and what the
 * parameters make of out-of-range fields. Scrambling the parameters first lets a field that
 * applyTo misses show up as a leftover.
 */
#include "ProcessorFixture.h"

#include "processor/presets/Preset.h"

namespace
{
// Parameter IDs of one delay line without their prefix. expectedValues pairs this array with
// recordDefaults by index, so the order and length must match: "time" is third in both and gets
// 0.3.
const char* const lineKeys[] = { "enable", "algo", "time", "subdiv", "feedback", "mod_rate", "mod_depth", "wet", "dry", "tone", "lowcut", "highcut", "tail", "pan", "pingpong", "reverse", "duck", "pitch", "density", "pattern", "sweep", "saturation", "subdiv_b", "feedback_b", "delay_mix", "filter", "output", "oct_enable", "oct_mode", "oct_level", "oct_dry", "oct_feedback" };

// What a newly made record holds, as plain parameter values, key by key.
const float recordDefaults[] = { 1, 0, 0.3f, 2, 0.4f, 0.25f, 0.2f, 0.5f, 1, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0, 0, 0.5f, 0.25f, 0, 0.5f, 0.3f, 3, 0.35f, 0.5f, 0.5f, 0.667f, 0, 1, 0.5f, 1, 0 };

/** The 67 parameter values a preset sets: record defaults plus overrides. */
std::map<juce::String, float> expectedValues (const std::map<juce::String, float>& overrides)
{
    // These three plus 32 keys for each of the two lines make the 67.
    std::map<juce::String, float> values { { "routing", 0.0f }, { "spillover", 1.0f }, { "master_level", 1.0f } };

    for (auto* prefix : { "a_", "b_" })
        for (size_t i = 0; i < std::size (lineKeys); ++i)
            values[juce::String (prefix) + lineKeys[i]] = recordDefaults[i];

    // Overrides come last so that they win. A mistyped ID adds an entry instead of replacing one,
    // and looking it up among the real parameters then throws.
    for (const auto& [id, v] : overrides)
        values[id] = v;

    return values;
}

// Parameters that applying a preset must leave alone. An ID listed here must not appear in
// expectedValues too, or a test would demand both the old and the new value.
const juce::StringArray uncovered { "spill_fade_in", "spill_tail_ms", "midi_channel", "master_bypass" };
} // namespace

TEST (FactoryPresets, AreFiveNamedPresetsBuiltOnce)
{
    const auto& presets = getFactoryPresets();
    EXPECT_EQ (&presets, &getFactoryPresets());
    // Must end the test on failure: the loop below indexes names by the preset count, so a sixth
    // preset would read past the table.
    ASSERT_EQ (presets.size(), 5u);

    const std::pair<const char*, const char*> names[] = {
        { "Clean Digital Echo", "Crisp and rhythmic 1/4 note delay" },
        { "Warm Vintage Tape", "Dual-head Space Echo emulation with wow and flutter" },
        { "Analog BBD Warmth", "Dark analog bucket-brigade delay with clock wobble" },
        { "Granular Cloud", "Shimmering micro-sound delay texture" },
        { "Parallel Stereo Dual", "Left Tape 1/4 note and Right BBD 1/8d note in parallel" },
    };

    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_EQ (presets[i].name, names[i].first);
        EXPECT_EQ (presets[i].description, names[i].second);
        EXPECT_EQ (presets[i].author, "Kesta Effects");
    }
}

class PresetModelTest : public ProcessorTest
{
};

TEST_F (PresetModelTest, FactoryPresetsSetTheirTableOverWhateverWasThere)
{
    // Row i belongs to factory preset i, and an ID it leaves out must hold the record default. The
    // fifth row omits b_enable, so its second line has to be on.
    const std::map<juce::String, float> overrides[] = {
        { { "a_algo", 0 }, { "a_time", 0.35f }, { "a_subdiv", 2 }, { "a_feedback", 0.45f }, { "a_wet", 0.5f }, { "b_enable", 0 } },
        { { "a_algo", 3 }, { "a_time", 0.4f }, { "a_subdiv", 2 }, { "a_subdiv_b", 3 }, { "a_feedback", 0.5f }, { "a_wet", 0.55f }, { "b_enable", 0 } },
        { { "a_algo", 1 }, { "a_time", 0.3f }, { "a_subdiv", 2 }, { "a_feedback", 0.55f }, { "a_wet", 0.5f }, { "b_enable", 0 } },
        { { "a_algo", 4 }, { "a_time", 0.5f }, { "a_pitch", 0.5f }, { "a_density", 0.75f }, { "a_feedback", 0.6f }, { "a_wet", 0.6f }, { "b_enable", 0 } },
        { { "a_algo", 2 }, { "a_subdiv", 2 }, { "a_pan", 0.15f }, { "a_feedback", 0.45f }, { "a_wet", 0.5f }, { "b_algo", 1 }, { "b_subdiv", 3 }, { "b_pan", 0.85f }, { "b_feedback", 0.5f }, { "b_wet", 0.5f } },
    };

    for (size_t i = 0; i < std::size (overrides); ++i)
    {
        scrambleParameters();
        const auto before = allValues();

        getFactoryPresets()[i].applyTo (*processor);

        const auto after = allValues();

        for (const auto& [id, expected] : expectedValues (overrides[i]))
            EXPECT_NEAR (after.at (id), expected, 1.0e-6f) << "preset " << i + 1 << ", " << id;

        // Compared exactly, because nothing should write these at all.
        for (const auto& id : uncovered)
            EXPECT_EQ (after.at (id), before.at (id)) << "preset " << i + 1 << ", " << id;
    }
}

TEST_F (PresetModelTest, CaptureThenApplyRestoresEveryCoveredParameter)
{
    scrambleParameters();
    // Off is the opposite of the record default, so a false engineB.enable below shows that
    // capture really read it.
    set ("b_enable", 0.0f);
    const auto before = allValues();

    const auto captured = Preset::capture ("Snapshot", *processor);
    EXPECT_EQ (captured.name, "Snapshot");
    EXPECT_EQ (captured.author, "Kesta Effects");
    EXPECT_TRUE (captured.description.isEmpty());
    EXPECT_FALSE (captured.engineB.enable);
    EXPECT_EQ (captured.engineB.time, value ("b_time"));

    // Replaces the scrambled state first; otherwise the restore below would pass even if applyTo
    // did nothing.
    Preset().applyTo (*processor);
    ASSERT_NE (allValues(), before);

    captured.applyTo (*processor);
    EXPECT_EQ (allValues(), before);
    expectSameRecord (Preset::capture ("Snapshot", *processor), captured);
}

TEST_F (PresetModelTest, ApplyThenCaptureGivesTheRecordBack)
{
    // The fields set here differ from the record defaults, such as oct_mode 0 against 1, so one
    // that capture drops would come back changed.
    Preset preset;
    preset.name = "Round trip";
    preset.routing = 1;
    preset.spillover = false;
    preset.masterLevel = 1.37f;
    preset.engineA.algo = 8;
    preset.engineA.pingpong = true;
    preset.engineA.oct_enable = true;
    preset.engineA.oct_mode = 0;
    preset.engineA.time = 0.123f;
    preset.engineA.oct_feedback = 0.999f;
    preset.engineB.enable = false;
    preset.engineB.subdiv = 9;
    preset.engineB.subdiv_b = 0;
    preset.engineB.reverse = true;
    preset.engineB.pan = 0.0f;
    preset.engineB.output = 1.0f;

    preset.applyTo (*processor);
    const auto captured = Preset::capture ("Round trip", *processor);

    expectSameRecord (captured, preset);
}

TEST_F (PresetModelTest, OutOfRangeRecordsAreLimitedByTheParameters)
{
    // The results run 1, 0, 1, so from the second pass on an ignored routing would leave the
    // previous pass's value and fail.
    const std::pair<int, float> routings[] = { { 7, 1.0f }, { -3, 0.0f }, { 1, 1.0f } };

    for (const auto& [routing, expected] : routings)
    {
        Preset preset;
        preset.routing = routing;
        preset.masterLevel = 5.0f;
        preset.engineA.algo = 40;
        preset.engineA.time = -1.0f;
        preset.applyTo (*processor);

        EXPECT_EQ (value ("routing"), expected) << routing;
        EXPECT_EQ (value ("master_level"), 2.0f);
        EXPECT_EQ (value ("a_algo"), 8.0f);
        EXPECT_EQ (value ("a_time"), 0.0f);
    }
}
