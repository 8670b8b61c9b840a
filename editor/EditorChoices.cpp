/*
 * Holds the combo box texts; reordering algorithmChoices would break EnginePanel, which compares
 * the box's item index with its own enum of algorithms.
 */
#include "editor/EditorChoices.h"

namespace EditorChoices
{
const juce::StringArray algorithmChoices { "Digital", "BBD", "Reelix", "Dual Reelix", "Granular", "Multitap", "Band", "Lo-Fi", "Swell" };

const juce::StringArray subdivisionChoices { "1/2", "1/4.", "1/4", "1/8.", "1/4T", "1/8", "1/8T", "1/16", "1/16.", "1/16T" };

const juce::StringArray octaveModeChoices { "Down (-1)", "Up (+1)" };

const juce::StringArray routingChoices { "Parallel (A || B)", "Series (A -> B)" };
} // namespace EditorChoices
