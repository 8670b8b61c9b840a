/*
 * Hands the processor and its parameter tree on to OrvelEditor's constructor.
 */
#include "editor/OrvelAudioProcessorEditor.h"

OrvelAudioProcessorEditor::OrvelAudioProcessorEditor (juce::AudioProcessor& owner, juce::AudioProcessorValueTreeState& tree)
    : OrvelEditor (owner, tree)
{
}
