/*
 * Paints a status screen from the state record alone. paint cuts strips off one shrinking
 * rectangle, from the title down to the signal flow, and takes the footer off the bottom.
 * File-local helpers draw the cards and the flow blocks, and static functions choose their wording
 * and label size without needing a Graphics. The helpers leave the context's font and colour
 * changed, so paint sets them again before it draws on.
 */
#include "editor/LcdDisplay.h"

#include "editor/DrawingHelpers.h"
#include "editor/EditorFonts.h"
#include "editor/Palette.h"

namespace
{
const juce::Colour greyText { 0xff8a8f9c };
const juce::Colour greyOutline { 0xff4a5a6c };

juce::Font monoFont (float height, int style = juce::Font::plain)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, style);
}

/** Width of a label laid out in one line with `tracking` between its glyphs. */
float trackedWidth (const juce::Font& font, const juce::String& text, float tracking)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);

    // Glyph i moves right by i times the tracking, so n glyphs gain n - 1 gaps: 5 glyphs at 0.5
    // grow by 2 pixels.
    for (int i = 1; i < glyphs.getNumGlyphs(); ++i)
        glyphs.moveRangeOfGlyphs (i, 1, (float) i * tracking, 0.0f);

    // The -1 takes in the glyphs up to the end, and true counts spaces as part of the width.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

void drawEngineRow (juce::Graphics& g, juce::Rectangle<float> card, const juce::String& tag, const juce::String& name, bool on, bool octave, juce::Colour lineColour)
{
    g.setColour (Palette::lcdGhost);
    g.drawRoundedRectangle (card.reduced (0.5f), 2.0f, 1.0f);

    // The inset leaves 40 of a 48 pixel card; the three text lines take 10 + 15 + 10 of them.
    auto inner = card.reduced (8.0f, 4.0f);
    // Fades the tag and the status line of a line that is off; the name gives up its accent colour
    // as well.
    const auto dim = on ? 1.0f : 0.45f;

    g.setFont (monoFont (8.5f));
    g.setColour (Palette::textTertiary.withAlpha (dim));
    g.drawText (tag, inner.removeFromTop (10.0f), juce::Justification::left, true);

    g.setFont (sansFont (12.0f, true));
    g.setColour (on ? lineColour : Palette::textSecondary.withAlpha (0.45f));
    g.drawText (name, inner.removeFromTop (15.0f), juce::Justification::left, true);

    g.setFont (monoFont (8.0f));
    g.setColour (greyText.withAlpha (dim));
    drawTrackedText (g, LcdDisplay::cardStatusText (on, octave), inner.removeFromTop (10.0f), 1.2f, juce::Justification::left);
}

void drawAlgorithmBlock (juce::Graphics& g, juce::Rectangle<float> rect, const juce::String& name, bool on, juce::Colour lineColour)
{
    if (on)
    {
        g.setColour (lineColour);
        g.fillRect (rect);
        // The label is drawn with whichever colour the branch leaves set, here the screen's
        // background on the filled block.
        g.setColour (Palette::lcdBackground);
    }
    else
    {
        g.setColour (greyOutline);
        g.drawRect (rect, 1.0f);
        g.setColour (greyText);
    }

    const auto label = LcdDisplay::blockLabel (name);
    // Fitted to the rectangle passed in, because paint uses blocks 84 wide in parallel and 72 wide
    // in series.
    const auto fit = LcdDisplay::fitBlockLabel (label, rect.getWidth());

    g.setFont (sansFont (fit.fontHeight, true));
    drawTrackedText (g, label, rect, fit.tracking, juce::Justification::centred);
}

// Draws in the colour the context already holds, so the caller must set it first. cy is the middle
// of the 1.5 pixel line.
void fillConnector (juce::Graphics& g, float x, float cy)
{
    g.fillRect (juce::Rectangle<float> (x, cy - 0.75f, 10.0f, 1.5f));
}
} // namespace

juce::String LcdDisplay::blockLabel (const juce::String& algorithmName)
{
    const auto label = algorithmName.toUpperCase();
    // Compared after the conversion to capitals, so the case of the incoming name makes no
    // difference.
    return label == "DUAL REELIX" ? juce::String ("DUAL TAPE") : label;
}

juce::String LcdDisplay::cardStatusText (bool on, bool octave)
{
    // The middle dot is not ASCII, so its bytes must go through fromUTF8.
    return juce::String (on ? "ACTIVE" : "MUTED") + (octave ? juce::String::fromUTF8 (" \xc2\xb7 OCT") : juce::String());
}

LcdDisplay::BlockText LcdDisplay::fitBlockLabel (const juce::String& label, float blockWidth)
{
    // Keeps 4 pixels of the block's width free of text.
    const auto room = blockWidth - 4.0f;
    const auto measured = trackedWidth (sansFont (9.5f, true), label, 0.5f);

    // Scales the height by the share that fits. A 72 wide block has room for 68: a label measuring
    // 80 gets 68 / 80 * 9.5, about 8.1, while one measuring 100 would get 6.5 and is held at 7.5.
    if (measured > room)
        return { juce::jmax (7.5f, room / measured * 9.5f), 0.2f };

    return { 9.5f, 0.5f };
}

void LcdDisplay::paint (juce::Graphics& g)
{
    const auto B = getLocalBounds().toFloat();

    g.setColour (Palette::lcdBackground);
    g.fillRoundedRectangle (B, 3.0f);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (B.reduced (0.5f), 3.0f, 1.0f);

    // C is the space still unused. Each removeFromTop shortens it, so the order of these calls is
    // the order on the screen.
    auto C = B.reduced (16.0f, 10.0f);
    const auto x0 = C.getX();
    const auto W = C.getWidth();
    const auto cx = C.getCentreX();

    // Title with the status lamp, green whether live or bypassed.
    const auto T = C.removeFromTop (12.0f);
    g.setFont (monoFont (9.0f));
    g.setColour (Palette::textTertiary);
    drawTrackedText (g, "ORVEL DUAL DELAY", T, 1.8f, juce::Justification::left);

    g.setColour (Palette::okGreen);
    // The lamp's centre lies 34 pixels from the right edge and its radius is 3, which leaves a 3
    // pixel gap before the text at 28.
    g.fillEllipse (T.getRight() - 34.0f - 3.0f, T.getY() + 6.0f - 3.0f, 6.0f, 6.0f);

    g.setColour (Palette::textTertiary);
    drawTrackedText (g, state.bypassed ? "BYPASS" : "LIVE", { T.getRight() - 28.0f, T.getY(), 28.0f, 12.0f }, 1.5f, juce::Justification::left);

    C.removeFromTop (6.0f);

    // Preset: a solid number box while the sound matches the preset, an outline once changed.
    const auto P = C.removeFromTop (18.0f);
    const auto N = P.withWidth (juce::jmin (34.0f, W));
    g.setFont (monoFont (11.0f, juce::Font::bold));

    if (! state.modified)
    {
        g.setColour (Palette::lcdText);
        g.fillRoundedRectangle (N, 2.0f);
        g.setColour (Palette::lcdBackground);
    }
    else
    {
        g.setColour (Palette::lcdText);
        // Inset by half the stroke width, so that the outline stays within the box the solid
        // version fills.
        g.drawRoundedRectangle (N.reduced (0.75f), 2.0f, 1.5f);
    }

    g.drawText (state.presetNumber, N, juce::Justification::centred, true);

    g.setFont (sansFont (14.0f, true));
    g.setColour (Palette::lcdText);
    const auto nameLeft = N.getRight() + 8.0f;
    drawTrackedText (g, state.presetName, { nameLeft, P.getY(), juce::jmax (0.0f, P.getRight() - nameLeft), P.getHeight() }, 1.4f, juce::Justification::left);

    C.removeFromTop (6.0f);

    // One card per line.
    auto R = C.removeFromTop (48.0f);
    // Each card gets half the width less half of the 8 pixel gap: a width of 280 gives 136 + 8 +
    // 136. The clamps keep a very narrow screen from producing negative widths.
    const auto cardA = R.removeFromLeft (juce::jmax (0.0f, juce::jmin (W, W * 0.5f - 4.0f)));
    R.removeFromLeft (juce::jmin (8.0f, R.getWidth()));
    drawEngineRow (g, cardA, "[A]", state.algorithmA, state.engineAOn, state.octaveAOn, Palette::engineA);
    drawEngineRow (g, R, "[B]", state.algorithmB, state.engineBOn, state.octaveBOn, Palette::engineB);

    C.removeFromTop (6.0f);

    // Signal flow: A above B in parallel, IN -> A -> B -> OUT in series.
    const auto F = C.removeFromTop (state.parallel ? 36.0f : 18.0f);
    const auto cy = F.getCentreY();
    // The sum of the pieces, needed to centre the diagram. Parallel: 20 + 10 + 84 + 10 + 26 = 150.
    // Series: 20 + 10 + 72 + 10 + 72 + 10 + 26 = 220. A changed block width must change this total
    // and the offsets below.
    const auto total = state.parallel ? 150.0f : 220.0f;
    const auto xs = cx - total / 2.0f;

    g.setFont (monoFont (10.0f));
    g.setColour (Palette::lcdText);
    g.drawText ("IN", juce::Rectangle<float> (xs, cy - 8.0f, 20.0f, 16.0f), juce::Justification::left, true);
    fillConnector (g, xs + 20.0f, cy);

    float exitStart;

    if (state.parallel)
    {
        // The blocks end 2 pixels above and start 2 pixels below the centre line, so one connector
        // on each side serves both.
        drawAlgorithmBlock (g, { xs + 30.0f, cy - 20.0f, 84.0f, 18.0f }, state.algorithmA, state.engineAOn, Palette::engineA);
        drawAlgorithmBlock (g, { xs + 30.0f, cy + 2.0f, 84.0f, 18.0f }, state.algorithmB, state.engineBOn, Palette::engineB);
        exitStart = xs + 114.0f;
    }
    else
    {
        drawAlgorithmBlock (g, { xs + 30.0f, cy - 9.0f, 72.0f, 18.0f }, state.algorithmA, state.engineAOn, Palette::engineA);
        // drawAlgorithmBlock has left its label colour set, and the connector would take it over.
        g.setColour (Palette::lcdText);
        fillConnector (g, xs + 102.0f, cy);
        drawAlgorithmBlock (g, { xs + 112.0f, cy - 9.0f, 72.0f, 18.0f }, state.algorithmB, state.engineBOn, Palette::engineB);
        exitStart = xs + 184.0f;
    }

    g.setColour (Palette::lcdText);
    fillConnector (g, exitStart, cy);
    g.setFont (monoFont (10.0f));
    g.drawText ("OUT", juce::Rectangle<float> (exitStart + 10.0f, cy - 8.0f, 26.0f, 16.0f), juce::Justification::left, true);

    // Footer
    const auto S = C.removeFromBottom (14.0f);
    // Cut from the bottom, so the footer stays put when the routing changes the height of the flow
    // strip.
    g.setColour (Palette::lcdGhost);
    g.fillRect (juce::Rectangle<float> (x0, S.getY() - 4.0f, W, 1.0f));

    g.setFont (monoFont (8.5f));
    g.setColour (Palette::textTertiary);
    // Right-justified up to cx - 22, where the value text begins, so the two meet at the same
    // point whatever the value says.
    drawTrackedText (g, "SPILLOVER: ", { x0, S.getY(), juce::jmax (0.0f, cx - 22.0f - x0), S.getHeight() }, 1.4f, juce::Justification::right);

    g.setColour (state.spillover ? Palette::okGreen : Palette::textTertiary);
    drawTrackedText (g, state.spillover ? "TAILS PRESERVED" : "OFF", { cx - 22.0f, S.getY(), juce::jmax (0.0f, C.getRight() - (cx - 22.0f)), S.getHeight() }, 1.4f, juce::Justification::left);

    // Vignette
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, B.getCentre(), juce::Colours::black.withAlpha (0.35f), B.getTopLeft(), true));
    g.fillRoundedRectangle (B, 3.0f);
}
