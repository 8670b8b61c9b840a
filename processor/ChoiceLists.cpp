/*
 * Defines the text lists behind the choice parameters; a list's order fixes what each parameter
 * value means.
 */
#include "processor/ChoiceLists.h"

namespace
{
juce::StringArray makeMidiChannelChoices()
{
    juce::StringArray choices { "Omni (All Channels)" };

    // With "Omni" at index 0, index n is channel n, so the MIDI code can compare the value
    // directly with a message's channel.
    for (int channel = 1; channel <= 16; ++channel)
        choices.add ("Channel " + juce::String (channel));

    return choices;
}
} // namespace

const juce::StringArray algorithmChoices { "Digital", "BBD", "Reelix", "Dual Reelix", "Granular", "Multitap", "Band", "Lo-Fi", "Swell" };

const juce::StringArray subdivisionChoices { "1/2", "1/4.", "1/4", "1/8.", "1/4T", "1/8", "1/8T", "1/16", "1/16.", "1/16T" };

const juce::StringArray octaveModeChoices { "Down (-1)", "Up (+1)" };

const juce::StringArray routingChoices { "Parallel (A || B)", "Series (A -> B)" };

const juce::StringArray midiChannelChoices = makeMidiChannelChoices();
