#pragma once

#include <juce_graphics/juce_graphics.h>

/** The display face (Rokkitt Black) at the given height; the system's "Rokkitt" in
    bold when the embedded face could not be loaded.
*/
juce::Font displayFont (float height);

/** The embedded Ubuntu face, bold or regular, at the given height; the system's
    "Ubuntu" when the embedded face could not be loaded.
*/
juce::Font sansFont (float height, bool bold);

/** Makes a typeface from font file data, or returns nullptr when the data yields no
    usable face. On Linux bad data gives an empty face rather than none, so a face
    without a family name counts as unavailable too.
*/
juce::Typeface::Ptr createEmbeddedTypeface (const void* data, size_t numBytes);
