#pragma once

#include "processor/OrvelAudioProcessor.h"

/**
    The promises that the fuzz targets and the corpus tests check alike. Each
    function feeds one outside input through the real entry point and returns a
    description of the first promise it breaks, or an empty text.
*/
namespace ParserOracles
{
/** setStateInformation: every parameter stays finite and in range, and the state
    then saved restores the same parameters and saves the same blob again.
*/
juce::String checkStateBlob (OrvelAudioProcessor& processor, const void* data, size_t size);

/** Preset::loadFromFile on a file with these bytes in folder: a loaded record is
    finite and in range, applies legal parameters, and saved and reloaded it is
    the same record.
*/
juce::String checkPresetFile (OrvelAudioProcessor& processor, const juce::File& folder, const void* data, size_t size);

/** The update document through the parser the checker uses: an accepted document
    reads the checker's keys, and what JUCE writes of it passes the guard again.
*/
juce::String checkUpdateDocument (const void* data, size_t size);
} // namespace ParserOracles
