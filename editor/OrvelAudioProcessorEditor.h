#pragma once

#include "editor/OrvelEditor.h"

/** The editor that the processor creates; it adds nothing to OrvelEditor. */
class OrvelAudioProcessorEditor : public OrvelEditor
{
public:
    OrvelAudioProcessorEditor (juce::AudioProcessor& owner, juce::AudioProcessorValueTreeState& tree);
};
