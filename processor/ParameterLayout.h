#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    Appends one delay line's 32 parameters, in host order, to a layout.

    idPrefix is "a_" or "b_", namePrefix "Delay A" or "Delay B"; the line's
    "algo" parameter starts at defaultAlgorithm. The full layout of all 71
    parameters is OrvelAudioProcessor::createParameterLayout().
*/
void addEngineParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                          const juce::String& idPrefix,
                          const juce::String& namePrefix,
                          int defaultAlgorithm);
