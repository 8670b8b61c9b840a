#pragma once

#include <juce_core/juce_core.h>

/*  The short value texts under the knobs. Each takes the knob's value in its
    parameter's own range (0..1 for the line parameters, linear gain 0..2 for the
    master level) and shows the quantity the engine makes of it.
*/

juce::String formatPercent (float v);
juce::String formatModRate (float v);
juce::String formatLowCut (float v);
juce::String formatHighCut (float v);
juce::String formatPan (float v);
juce::String formatHeadMix (float v);
juce::String formatOutputTrim (float v);
juce::String formatSemitones (float v);
juce::String formatGrainCount (float v);
juce::String formatTapCount (float v);
juce::String formatPatternName (float v);
juce::String formatSweep (float v);
juce::String formatDucking (float v);
juce::String formatGrainSize (float v);
juce::String formatBandFrequency (float v);
juce::String formatBitDepth (float v);
juce::String formatSampleRate (float v);
juce::String formatSwellAttack (float v);
juce::String formatDelayTime (float v);
juce::String formatLevelDb (float v);
