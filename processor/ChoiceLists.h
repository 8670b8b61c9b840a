#pragma once

#include <juce_core/juce_core.h>

// The texts of the choice parameters, shared with the editor's combo boxes.
// A text's index is the plain value of the parameter that uses it. They are
// built when the module loads and never change afterwards.

/** "algo": the delay algorithms, by algorithm number. */
extern const juce::StringArray algorithmChoices;

/** "subdiv" and "subdiv_b": note values that scale the delay time. */
extern const juce::StringArray subdivisionChoices;

/** "oct_mode": octave down or up. */
extern const juce::StringArray octaveModeChoices;

/** "routing": parallel or series. */
extern const juce::StringArray routingChoices;

/** "midi_channel": omni, then channels 1 to 16. */
extern const juce::StringArray midiChannelChoices;
