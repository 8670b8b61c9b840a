#pragma once

#include <juce_core/juce_core.h>

/** The editor's own copies of the choice texts its combo boxes show, in the order of
    the matching choice parameters (item index = parameter index).
*/
namespace EditorChoices
{
extern const juce::StringArray algorithmChoices;
extern const juce::StringArray subdivisionChoices;
extern const juce::StringArray octaveModeChoices;
extern const juce::StringArray routingChoices;
} // namespace EditorChoices
