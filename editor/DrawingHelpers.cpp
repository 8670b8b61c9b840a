/*
 * Paints the shared decoration of the editor: letter-spaced text, section headings and panel
 * backgrounds. drawSectionHeading() sets font and colour first and then calls drawTrackedText(),
 * which draws with whatever the graphics context currently holds. The functions keep no state of
 * their own, but they leave the context's font or colour changed, so a caller must set its own
 * again afterwards.
 */
#include "editor/DrawingHelpers.h"

#include "editor/EditorFonts.h"
#include "editor/Palette.h"

namespace
{
const juce::Colour hairlineGold { 0xffc7ba45 };
}

void drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float tracking, int justification)
{
    const auto font = g.getCurrentFont();

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);

    // Glyph i moves by i times the tracking: at 2 px the third glyph shifts by 4 px, and no gap
    // follows the last one.
    for (int i = 1; i < glyphs.getNumGlyphs(); ++i)
        glyphs.moveRangeOfGlyphs (i, 1, (float) i * tracking, 0.0f);

    // Measured after the spreading, so right and centred alignment include the tracking.
    const auto box = glyphs.getBoundingBox (0, -1, true);

    float x;

    if ((justification & juce::Justification::left) != 0)
        x = area.getX();
    else if ((justification & juce::Justification::right) != 0)
        x = area.getRight() - box.getWidth();
    else
        x = area.getX() + area.getWidth() / 2.0f - box.getWidth() / 2.0f;

    const auto baseline = area.getY() + area.getHeight() / 2.0f + 0.35f * font.getAscent();

    // Subtracting the box's own left edge makes the visible text start exactly at x.
    glyphs.moveRangeOfGlyphs (0, -1, x - box.getX(), baseline);
    glyphs.draw (g);
}

void drawSectionHeading (juce::Graphics& g, const juce::String& title, juce::Rectangle<int> area)
{
    const auto font = sansFont (9.5f, true);
    g.setFont (font);
    g.setColour (Palette::textTertiary);

    // The tracked title is about 2 px per character wider than the plain one.
    const auto w = font.getStringWidthFloat (title) + 2.0f * (float) title.length();

    drawTrackedText (g, title, area.toFloat(), 2.0f, juce::Justification::left);

    // A title wider than the area leaves no room for the hairline.
    const auto lineWidth = (float) area.getWidth() - w - 10.0f;

    if (lineWidth > 0.0f)
    {
        g.setColour (hairlineGold.withAlpha (0.08f));
        g.fillRect (juce::Rectangle<float> ((float) area.getX() + w + 10.0f,
                                            (float) (area.getY() + area.getHeight() / 2),
                                            lineWidth,
                                            1.0f));
    }
}

void drawPanelBackground (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto bounds = area.toFloat();

    g.setColour (Palette::inkPanel);
    g.fillRoundedRectangle (bounds, 3.0f);

    // Half a pixel of inset keeps the 1 px stroke inside the fill; the clamps stop a tiny area
    // from giving a negative size.
    const juce::Rectangle<float> border (bounds.getX() + 0.5f,
                                         bounds.getY() + 0.5f,
                                         juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                         juce::jmax (0.0f, bounds.getHeight() - 1.0f));
    g.setColour (hairlineGold.withAlpha (0.08f));
    g.drawRoundedRectangle (border, 3.0f, 1.0f);
}
