/*
 * Copies a complete delay sound between the live parameters and a plain record, compares such
 * records and supplies the built-in ones. A table row ties a parameter key to a pointer to the
 * matching EngineSettings member, so capture, apply and comparison of a line are loops over rows
 * with a switch on the kind. The preset level runs the line code once per prefix and handles
 * routing, spillover and master level itself. Both lines' ID strings are made at load time and
 * shared by all later captures and recalls. All parameter access goes through the processor's
 * getParameterValue and setParameterValue.
 */
#include "processor/presets/Preset.h"

#include "processor/OrvelAudioProcessor.h"
#include "processor/presets/EngineSettingsFields.h"

namespace EngineSettingsFields
{
namespace
{
    // Each of these three builders sets the one member pointer that fits its kind and leaves the
    // other two null. Code that walks the table must therefore switch on kind before using a
    // pointer, since going through a null one is undefined behaviour.
    constexpr Field flagField (const char* key, const char* jsonKey, bool inOctave, bool EngineSettings::*member)
    {
        return { key, jsonKey, inOctave, Kind::flag, member, nullptr, nullptr, 0 };
    }

    // maxIndex is the last index and not the number of choices: 8 for "algo" covers 0 to 8, which
    // is nine choices.
    constexpr Field indexField (const char* key, const char* jsonKey, bool inOctave, int EngineSettings::*member, int maxIndex)
    {
        return { key, jsonKey, inOctave, Kind::index, nullptr, member, nullptr, maxIndex };
    }

    constexpr Field numberField (const char* key, const char* jsonKey, bool inOctave, float EngineSettings::*member)
    {
        return { key, jsonKey, inOctave, Kind::number, nullptr, nullptr, member, 0 };
    }
} // namespace

// A new EngineSettings member needs a row here, or capture, apply and comparison all pass over it.
// Raising numFields without adding the row still compiles and leaves a zeroed row with a null key.
// The first column must match the parameter keys exactly. In the second, "enabled", "dry" and
// "feedback" each occur twice, and only inOctave tells the line's member from the octave's.
const std::array<Field, numFields> fields { {
    flagField ("enable", "enabled", false, &EngineSettings::enable),
    indexField ("algo", "algo", false, &EngineSettings::algo, 8),
    numberField ("time", "time", false, &EngineSettings::time),
    indexField ("subdiv", "subdiv", false, &EngineSettings::subdiv, 9),
    numberField ("feedback", "feedback", false, &EngineSettings::feedback),
    numberField ("mod_rate", "mod_rate", false, &EngineSettings::mod_rate),
    numberField ("mod_depth", "mod_depth", false, &EngineSettings::mod_depth),
    numberField ("wet", "wet", false, &EngineSettings::wet),
    numberField ("dry", "dry", false, &EngineSettings::dry),
    numberField ("tone", "tone", false, &EngineSettings::tone),
    numberField ("lowcut", "lowcut", false, &EngineSettings::lowcut),
    numberField ("highcut", "highcut", false, &EngineSettings::highcut),
    numberField ("tail", "tail", false, &EngineSettings::tail),
    numberField ("pan", "pan", false, &EngineSettings::pan),
    flagField ("pingpong", "pingpong", false, &EngineSettings::pingpong),
    flagField ("reverse", "reverse", false, &EngineSettings::reverse),
    numberField ("duck", "duck", false, &EngineSettings::duck),
    numberField ("pitch", "pitch", false, &EngineSettings::pitch),
    numberField ("density", "density", false, &EngineSettings::density),
    numberField ("pattern", "pattern", false, &EngineSettings::pattern),
    numberField ("sweep", "sweep", false, &EngineSettings::sweep),
    numberField ("saturation", "saturation", false, &EngineSettings::saturation),
    indexField ("subdiv_b", "subdiv_b", false, &EngineSettings::subdiv_b, 9),
    numberField ("feedback_b", "feedback_b", false, &EngineSettings::feedback_b),
    numberField ("delay_mix", "delay_mix", false, &EngineSettings::delay_mix),
    numberField ("filter", "filter", false, &EngineSettings::filter),
    numberField ("output", "output", false, &EngineSettings::output),
    flagField ("oct_enable", "enabled", true, &EngineSettings::oct_enable),
    indexField ("oct_mode", "mode", true, &EngineSettings::oct_mode, 1),
    numberField ("oct_level", "level", true, &EngineSettings::oct_level),
    numberField ("oct_dry", "dry", true, &EngineSettings::oct_dry),
    numberField ("oct_feedback", "feedback", true, &EngineSettings::oct_feedback),
} };
} // namespace EngineSettingsFields

namespace
{
using EngineSettingsFields::fields;
using EngineSettingsFields::Kind;
using EngineSettingsFields::numFields;

using IdTable = std::array<juce::String, numFields>;

// Entry i belongs to fields[i], which is what lets forEachId pair them by position: the third row,
// "time", gives "a_time" at index 2. The table is defined earlier in this file, so it is ready
// when this runs during static initialisation.
IdTable makeIds (const char* prefix)
{
    IdTable ids;

    for (size_t i = 0; i < fields.size(); ++i)
        ids[i] = juce::String (prefix) + fields[i].key;

    return ids;
}

// Built when the module loads, so that recalling a preset on the audio thread
// builds no ID strings.
const IdTable lineAIds = makeIds ("a_");
const IdTable lineBIds = makeIds ("b_");
const juce::String routingId { "routing" };
const juce::String spilloverId { "spillover" };
const juce::String masterLevelId { "master_level" };
// Ready-made strings for the calls in Preset, where passing a literal would construct a temporary
// juce::String every time.
const juce::String prefixA { "a_" };
const juce::String prefixB { "b_" };

/** The ready-made IDs for "a_" and "b_"; other prefixes get theirs built. */
const IdTable* findIds (const juce::String& prefix)
{
    if (prefix == "a_")
        return &lineAIds;

    if (prefix == "b_")
        return &lineBIds;

    return nullptr;
}

// Calls function(field, id) for every row in table order. The callback must not keep a reference
// to the ID, because for a prefix without a ready-made table the string is a temporary that ends
// with the call.
template <typename Function>
void forEachId (const juce::String& prefix, Function&& function)
{
    if (auto* ids = findIds (prefix))
    {
        for (size_t i = 0; i < fields.size(); ++i)
            function (fields[i], (*ids)[i]);

        return;
    }

    // Only prefixes other than "a_" and "b_" get here. Each field then builds a new string, so
    // this path does not suit the audio thread.
    for (const auto& field : fields)
        function (field, prefix + field.key);
}
} // namespace

//==============================================================================
EngineSettings EngineSettings::capture (const juce::String& prefix, OrvelAudioProcessor& processor)
{
    EngineSettings settings;

    forEachId (prefix, [&] (const EngineSettingsFields::Field& field, const juce::String& id)
               {
        const auto value = processor.getParameterValue (id);

        switch (field.kind)
        {
            case Kind::flag:
                // A value of exactly 0.5 reads as off, the same threshold the layout uses for
                // toggle defaults.
                settings.*field.flag = value > 0.5f;
                break;
            case Kind::index:
                // A choice's plain value is its index as a float, so 3.0 becomes 3. The cast drops
                // any fraction instead of rounding.
                settings.*field.index = (int) value;
                break;
            case Kind::number:
                settings.*field.number = value;
                break;
        } });

    return settings;
}

void EngineSettings::applyTo (const juce::String& prefix, OrvelAudioProcessor& processor) const
{
    // Values go out as they stand in the record. The processor clamps and snaps them to the
    // parameter's range and ignores non-finite ones, so a NaN in a record leaves that parameter at
    // its previous value.
    forEachId (prefix, [&] (const EngineSettingsFields::Field& field, const juce::String& id)
               {
        switch (field.kind)
        {
            case Kind::flag:
                processor.setParameterValue (id, this->*field.flag ? 1.0f : 0.0f);
                break;
            case Kind::index:
                processor.setParameterValue (id, (float) (this->*field.index));
                break;
            case Kind::number:
                processor.setParameterValue (id, this->*field.number);
                break;
        } });
}

bool EngineSettings::operator== (const EngineSettings& other) const
{
    // Stops at the first field that differs. Because the loop sees only table rows, a member
    // without a row would not count towards equality.
    for (const auto& field : fields)
    {
        switch (field.kind)
        {
            case Kind::flag:
                if (this->*field.flag != other.*field.flag)
                    return false;
                break;
            case Kind::index:
                if (this->*field.index != other.*field.index)
                    return false;
                break;
            case Kind::number:
                // The comparison is exact, with no tolerance: 0.35f and 0.3500001f count as
                // different, and a NaN makes a record unequal even to itself.
                if (this->*field.number != other.*field.number)
                    return false;
                break;
        }
    }

    return true;
}

//==============================================================================
Preset Preset::capture (const juce::String& name, OrvelAudioProcessor& processor)
{
    Preset preset;
    // Only the name comes from the caller. The author keeps the record's default and the
    // description stays empty, since no parameter holds either.
    preset.name = name;
    preset.routing = (int) processor.getParameterValue (routingId);
    preset.spillover = processor.getParameterValue (spilloverId) > 0.5f;
    preset.masterLevel = processor.getParameterValue (masterLevelId);
    preset.engineA = EngineSettings::capture (prefixA, processor);
    preset.engineB = EngineSettings::capture (prefixB, processor);
    return preset;
}

void Preset::applyTo (OrvelAudioProcessor& processor) const
{
    // The lines write 32 parameters each and the three calls below add the rest, which makes the
    // 67. Every one is written even if its value has not changed, so nothing of the previous sound
    // remains in them.
    engineA.applyTo (prefixA, processor);
    engineB.applyTo (prefixB, processor);
    processor.setParameterValue (routingId, (float) routing);
    processor.setParameterValue (spilloverId, spillover ? 1.0f : 0.0f);
    processor.setParameterValue (masterLevelId, masterLevel);
}

bool Preset::operator== (const Preset& other) const
{
    // The texts count too. A capture taken right after recalling a factory preset, even under the
    // same name, is not equal to it, because the captured description is empty.
    return name == other.name && author == other.author && description == other.description
           && routing == other.routing && spillover == other.spillover && masterLevel == other.masterLevel
           && engineA == other.engineA && engineB == other.engineB;
}

//==============================================================================
std::vector<Preset> buildFactoryPresets()
{
    // The push order is the program order, index 0 to 4, so inserting or moving a block changes
    // which sound a program number recalls. Each block starts from a fresh record, and whatever it
    // does not set keeps the defaults in Preset.h.
    std::vector<Preset> presets;

    {
        Preset p;
        p.name = "Clean Digital Echo";
        p.description = "Crisp and rhythmic 1/4 note delay";
        p.engineA.algo = 0;
        // The time and feedback given here equal the parameters' own defaults, 0.35 and 0.45,
        // where an untouched record would hold 0.3 and 0.4. Line A therefore recalls the values of
        // a freshly created layout.
        p.engineA.time = 0.35f;
        p.engineA.subdiv = 2;
        p.engineA.feedback = 0.45f;
        p.engineA.wet = 0.5f;
        // Switching line B off does not exempt it from recall: its other 31 values are still
        // written, with the record's defaults such as a time of 0.3.
        p.engineB.enable = false;
        presets.push_back (p);
    }

    {
        Preset p;
        p.name = "Warm Vintage Tape";
        p.description = "Dual-head Space Echo emulation with wow and flutter";
        p.engineA.algo = 3;
        p.engineA.time = 0.4f;
        p.engineA.subdiv = 2;
        p.engineA.subdiv_b = 3;
        p.engineA.feedback = 0.5f;
        p.engineA.wet = 0.55f;
        p.engineB.enable = false;
        presets.push_back (p);
    }

    {
        Preset p;
        p.name = "Analog BBD Warmth";
        p.description = "Dark analog bucket-brigade delay with clock wobble";
        p.engineA.algo = 1;
        p.engineA.time = 0.3f;
        p.engineA.subdiv = 2;
        p.engineA.feedback = 0.55f;
        p.engineA.wet = 0.5f;
        p.engineB.enable = false;
        presets.push_back (p);
    }

    {
        Preset p;
        p.name = "Granular Cloud";
        p.description = "Shimmering micro-sound delay texture";
        p.engineA.algo = 4;
        p.engineA.time = 0.5f;
        // Repeats the record's default, so the value stays with this preset if that default ever
        // changes.
        p.engineA.pitch = 0.5f;
        p.engineA.density = 0.75f;
        p.engineA.feedback = 0.6f;
        p.engineA.wet = 0.6f;
        p.engineB.enable = false;
        presets.push_back (p);
    }

    {
        Preset p;
        p.name = "Parallel Stereo Dual";
        p.description = "Left Tape 1/4 note and Right BBD 1/8d note in parallel";
        // The only factory preset that leaves line B enabled, which is the record's default.
        // Neither line sets a time, so both use 0.3. The pans of 0.15 and 0.85 lie equally far,
        // 0.35, on either side of the default 0.5.
        p.routing = 0;
        p.engineA.algo = 2;
        p.engineA.subdiv = 2;
        p.engineA.pan = 0.15f;
        p.engineA.feedback = 0.45f;
        p.engineA.wet = 0.5f;
        p.engineB.algo = 1;
        p.engineB.subdiv = 3;
        p.engineB.pan = 0.85f;
        p.engineB.feedback = 0.5f;
        p.engineB.wet = 0.5f;
        presets.push_back (p);
    }

    return presets;
}

const std::vector<Preset>& getFactoryPresets()
{
    // The first call builds the list, and C++ guarantees that this happens once even if threads
    // arrive together. Later calls return the same vector, so references to its presets stay valid
    // until static destruction at unload.
    static const std::vector<Preset> presets = buildFactoryPresets();
    return presets;
}
