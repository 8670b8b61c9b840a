#pragma once

#include "processor/OrvelAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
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

/** Delivers every message posted so far (parameter notifications, button clicks, the
    update check's result): the queue is first in, first out, so once a marker posted
    now has run, everything before it has run too. */
inline void deliverPendingMessages()
{
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered]
                                     { *delivered = true; });

    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    while (! delivered->load() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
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
