/*
 * Maps a widget's "tone" property to its accent colour; tone 3 and unknown values both end in the
 * dimmed default.
 */
#include "editor/Palette.h"

int toneIndex (const juce::Component& c)
{
    return static_cast<int> (c.getProperties().getWithDefault ("tone", 0));
}

juce::Colour toneColour (int tone)
{
    switch (tone)
    {
        case 0:
            return Palette::engineA;
        case 1:
            return Palette::engineB;
        case 2:
            return Palette::goldLight;
        default:
            return Palette::textTertiary;
    }
}
