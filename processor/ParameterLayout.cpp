/*
 * Builds the complete list of parameters that the plug-in shows its host. One table describes a
 * delay line's parameters, and walking it twice with different prefixes and default algorithms
 * gives both lines the same set of controls. The globals follow one by one, since each has its own
 * range or choice list. The order of the add calls is the host order, so rows and calls here must
 * keep the sequence of the key lists in ParameterIds. Nothing is kept between calls: each one
 * creates fresh parameter objects and hands them to the returned layout.
 */
#include "processor/ParameterLayout.h"

#include "processor/ChoiceLists.h"
#include "processor/OrvelAudioProcessor.h"
#include "processor/ParameterIds.h"

namespace
{
// Decides which JUCE parameter class a row becomes and how its float default is read: as on or
// off, as a list index, or as the value itself.
enum class Kind
{
    toggle,
    choice,
    number
};

// A row is shared by both lines, so changing its default, kind or choices changes line A and line
// B together. Only the algorithm default can differ between them.
struct LineParameter
{
    const char* key;
    const char* nameSuffix;
    Kind kind;
    float defaultValue; // for a choice: the index
    // Must point to a list when kind is choice, because that branch dereferences it without a
    // check. The other kinds never read it and leave it null.
    const juce::StringArray* choices;
};

namespace ids = ParameterIds;

// Stands for the default algorithm, which differs between the lines.
constexpr float lineDefaultAlgorithm = -1.0f;

// Every number of a line runs from 0 to 1 in steps of 0.001.
const LineParameter lineParameters[] = {
    { ids::enable, " Enable", Kind::toggle, 1.0f, nullptr },
    { ids::algo, " Algorithm", Kind::choice, lineDefaultAlgorithm, &algorithmChoices },
    { ids::time, " Time", Kind::number, 0.35f, nullptr },
    { ids::subdiv, " Subdivision", Kind::choice, 2.0f, &subdivisionChoices },
    { ids::feedback, " Feedback", Kind::number, 0.45f, nullptr },
    { ids::modRate, " Mod Rate", Kind::number, 0.25f, nullptr },
    { ids::modDepth, " Mod Depth", Kind::number, 0.2f, nullptr },
    { ids::wet, " Wet", Kind::number, 0.5f, nullptr },
    { ids::dry, " Dry", Kind::number, 1.0f, nullptr },
    { ids::tone, " Tone", Kind::number, 0.5f, nullptr },
    { ids::lowCut, " Low Cut", Kind::number, 0.0f, nullptr },
    { ids::highCut, " High Cut", Kind::number, 0.0f, nullptr },
    { ids::tail, " Tail", Kind::number, 0.5f, nullptr },
    { ids::pan, " Pan", Kind::number, 0.5f, nullptr },
    { ids::pingPong, " Ping-Pong", Kind::toggle, 0.0f, nullptr },
    { ids::reverse, " Reverse", Kind::toggle, 0.0f, nullptr },
    { ids::duck, " Ducking", Kind::number, 0.0f, nullptr },
    { ids::pitch, " Pitch", Kind::number, 0.5f, nullptr },
    { ids::density, " Density", Kind::number, 0.25f, nullptr },
    { ids::pattern, " Pattern", Kind::number, 0.0f, nullptr },
    { ids::sweep, " Sweep", Kind::number, 0.5f, nullptr },
    { ids::saturation, " Saturation", Kind::number, 0.3f, nullptr },
    { ids::subdivB, " Subdiv B", Kind::choice, 3.0f, &subdivisionChoices },
    { ids::feedbackB, " Feedback B", Kind::number, 0.35f, nullptr },
    { ids::delayMix, " Delay Mix", Kind::number, 0.5f, nullptr },
    { ids::filter, " Filter", Kind::number, 0.5f, nullptr },
    { ids::output, " Output Trim", Kind::number, 0.667f, nullptr },
    { ids::octEnable, " Octave Enable", Kind::toggle, 0.0f, nullptr },
    { ids::octMode, " Octave Mode", Kind::choice, 1.0f, &octaveModeChoices },
    { ids::octLevel, " Octave Level", Kind::number, 0.5f, nullptr },
    { ids::octDry, " Octave Dry", Kind::number, 1.0f, nullptr },
    { ids::octFeedback, " Octave Feedback", Kind::number, 0.0f, nullptr },
};

// Catches a row added or removed without updating the key count. It compares counts only, so two
// swapped rows still compile and would change the host order.
static_assert (std::size (lineParameters) == ids::numLineParameters);

// Every parameter ID in the layout passes through here, so all of them carry the same JUCE version
// hint of 0.
juce::ParameterID makeId (const juce::String& id)
{
    return juce::ParameterID { id, 0 };
}

// Steps are counted from start and values snap to the nearest one. With 500, 10000 and 10, for
// example, a value of 1234 snaps to 1230.
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id,
                                                      const juce::String& name,
                                                      float start,
                                                      float end,
                                                      float step,
                                                      float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (makeId (id),
                                                        name,
                                                        juce::NormalisableRange<float> (start, end, step),
                                                        defaultValue);
}
} // namespace

void addEngineParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                          const juce::String& idPrefix,
                          const juce::String& namePrefix,
                          int defaultAlgorithm)
{
    for (const auto& p : lineParameters)
    {
        // The ID is a plain concatenation: "a_" and "oct_level" give "a_oct_level". The preset
        // code joins the same parts, so both must agree for a preset to reach its parameters.
        const auto id = idPrefix + p.key;
        // The suffix brings its own leading space, so "Delay B" and " Time" become "Delay B Time".
        const auto name = namePrefix + p.nameSuffix;

        switch (p.kind)
        {
            case Kind::toggle:
                // The layout takes ownership through the unique_ptr, here and in every other add
                // call.
                layout.add (std::make_unique<juce::AudioParameterBool> (makeId (id), name, p.defaultValue > 0.5f));
                break;

            case Kind::choice:
            {
                // Any negative default selects the caller's algorithm. For line B the "algo" row
                // holds -1, so the index is 2, while the "subdiv" row holds 2.0 and gives 2 on
                // both lines.
                const auto defaultIndex = p.defaultValue < 0.0f ? defaultAlgorithm : (int) p.defaultValue;
                layout.add (std::make_unique<juce::AudioParameterChoice> (makeId (id), name, *p.choices, defaultIndex));
                break;
            }

            case Kind::number:
                layout.add (makeFloat (id, name, 0.0f, 1.0f, 0.001f, p.defaultValue));
                break;
        }
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout OrvelAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Line A must come before line B, and both before the globals: positions 0 to 31, 32 to 63 and
    // 64 to 70.
    addEngineParameters (layout, ids::lineAPrefix, "Delay A", 0);
    addEngineParameters (layout, ids::lineBPrefix, "Delay B", 2);

    // These seven calls follow the order of ParameterIds::globalIds. No assertion ties the two
    // together, so a new global needs an entry in both places and a higher numGlobalParameters.
    layout.add (std::make_unique<juce::AudioParameterChoice> (makeId (ids::routing), "Routing", routingChoices, 0));
    layout.add (std::make_unique<juce::AudioParameterBool> (makeId (ids::spillover), "Spillover", true));
    layout.add (makeFloat (ids::spillFadeIn, "Spillover Fade-In", 5.0f, 1000.0f, 1.0f, 80.0f));
    layout.add (makeFloat (ids::spillTailMs, "Spillover Tail Drain", 500.0f, 10000.0f, 10.0f, 800.0f));
    layout.add (std::make_unique<juce::AudioParameterChoice> (makeId (ids::midiChannel), "MIDI Channel", midiChannelChoices, 0));
    layout.add (std::make_unique<juce::AudioParameterBool> (makeId (ids::masterBypass), "Master Bypass", false));
    layout.add (makeFloat (ids::masterLevel, "Master Level", 0.0f, 2.0f, 0.01f, 1.0f));

    return layout;
}
