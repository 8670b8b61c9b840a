#pragma once

#include <juce_graphics/juce_graphics.h>

/** Draws text in the current font and colour with `tracking` extra pixels between
    glyphs. Justification: left flag, else right flag, else centred horizontally; the
    baseline always sits a little below the middle of the area.
*/
void drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float tracking, int justification);

/** A small tracked section title followed by a faint hairline to the right edge. */
void drawSectionHeading (juce::Graphics& g, const juce::String& title, juce::Rectangle<int> area);

/** The rounded panel fill with a faint gold border. */
void drawPanelBackground (juce::Graphics& g, juce::Rectangle<int> area);
