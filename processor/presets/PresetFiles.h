#pragma once

#include <juce_core/juce_core.h>

/** The user's presets folder (application data, then "Kesta Effects",
    "Orvel Delay", "Presets"); created again whenever nothing is at that path.
*/
juce::File getPresetsFolder();

/** The file that holds the preset called presetName in the presets folder.
    Separators in the name become underscores, so no name reaches outside it.
*/
juce::File getPresetFileForName (const juce::String& presetName);

/** The "*.orvel" files of the presets folder, sorted by file name ignoring
    case, so that a program number picks the same file on every machine.
*/
juce::Array<juce::File> getUserPresetFiles();

/** Preset files are small; anything larger is refused without being read. */
constexpr juce::int64 maxPresetFileBytes = 1 << 20;
