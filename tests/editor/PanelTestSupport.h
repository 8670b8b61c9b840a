#pragma once

#include "processor/OrvelAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace paneltest
{
/** Sets a parameter by plain value from the message thread, as a host or a preset would. */
inline void setPlain (OrvelAudioProcessor& processor, const juce::String& id, float plain)
{
    processor.setParameterValue (id, plain);
}

inline float plain (OrvelAudioProcessor& processor, const juce::String& id)
{
    return processor.getParameterValue (id);
}

/** Where the rendered panels go: next to the test binary in the build folder. */
inline juce::File snapshotFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("panel-snapshots");
}

inline bool writePng (const juce::Image& image, const juce::String& name)
{
    const auto folder = snapshotFolder();

    if (! folder.createDirectory())
        return false;

    const auto file = folder.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

/** Squared distance between two colours, ignoring alpha. */
inline int distance (juce::Colour a, juce::Colour b)
{
    const auto dr = a.getRed() - b.getRed(), dg = a.getGreen() - b.getGreen(), db = a.getBlue() - b.getBlue();
    return dr * dr + dg * dg + db * db;
}

/** True when `pixel` is nearer to `expected` than to `other`. */
inline bool closerTo (juce::Colour pixel, juce::Colour expected, juce::Colour other)
{
    return distance (pixel, expected) < distance (pixel, other);
}
} // namespace paneltest
