/*
 * Checks the LCD in two ways: its static text helpers are called directly, and complete screens
 * are rendered off screen from a State and probed at single pixels. The render helper builds a
 * fresh component for each picture, so the State is what a test varies between two renders. A
 * pixel counts as lit when it is nearer the expected colour than the LCD background, which lets
 * antialiased edges pass. The final test writes two pictures to PNG and asserts just that the
 * writing succeeded.
 */
#include "PanelTestSupport.h"
#include "editor/LcdDisplay.h"
#include "editor/Palette.h"

#include <gtest/gtest.h>

TEST (LcdDisplayText, BlockLabelsAreUpperCaseWithTheTwoHeadTapeShortened)
{
    // The special label needs the complete name, in either case: "dual reelix" also becomes "DUAL
    // TAPE", while "Dual Reelix 2" is merely put in capitals. A prefix match would break that row.
    const std::pair<const char*, const char*> cases[] = {
        { "Digital", "DIGITAL" },
        { "Lo-Fi", "LO-FI" },
        { "Reelix", "REELIX" },
        { "Dual Reelix", "DUAL TAPE" },
        { "dual reelix", "DUAL TAPE" },
        { "Dual Reelix 2", "DUAL REELIX 2" },
        { "", "" },
    };

    for (const auto& [name, label] : cases)
        EXPECT_EQ (LcdDisplay::blockLabel (name), label) << name;
}

TEST (LcdDisplayText, CardStatusLine)
{
    // The separator is a middle dot, two bytes in UTF-8, so it has to go through fromUTF8 rather
    // than the plain char constructor, which expects ASCII.
    const juce::String dot = juce::String::fromUTF8 ("\xc2\xb7");

    EXPECT_EQ (LcdDisplay::cardStatusText (true, false), "ACTIVE");
    EXPECT_EQ (LcdDisplay::cardStatusText (false, false), "MUTED");
    EXPECT_EQ (LcdDisplay::cardStatusText (true, true), "ACTIVE " + dot + " OCT");
    EXPECT_EQ (LcdDisplay::cardStatusText (false, true), "MUTED " + dot + " OCT");
}

TEST (LcdDisplayText, WideBlockLabelsShrinkButNotBelowTheFloor)
{
    // Measuring text needs JUCE's GUI running, so this stands before the first label is fitted and
    // lives to the end of the test.
    juce::ScopedJuceInitialiser_GUI juce;

    const auto fits = LcdDisplay::fitBlockLabel ("DIGITAL", 84.0f);
    EXPECT_FLOAT_EQ (fits.fontHeight, 9.5f);
    EXPECT_FLOAT_EQ (fits.tracking, 0.5f);

    const auto shrunk = LcdDisplay::fitBlockLabel ("GRANULAR SHIMMER", 72.0f);
    // The exact height depends on the font's metrics, so it is held to a range here, while the
    // tighter tracking of 0.2 is a fixed value.
    EXPECT_LT (shrunk.fontHeight, 9.5f);
    EXPECT_GE (shrunk.fontHeight, 7.5f);
    EXPECT_FLOAT_EQ (shrunk.tracking, 0.2f);

    // Shrinking stops at 7.5 even when the text is still too wide, so a returned fit does not
    // promise that the label fits.
    const auto floor = LcdDisplay::fitBlockLabel ("A NAME FAR TOO LONG FOR ANY BLOCK", 72.0f);
    EXPECT_FLOAT_EQ (floor.fontHeight, 7.5f);
    EXPECT_FLOAT_EQ (floor.tracking, 0.2f);
}

namespace
{
// At the centre panel's size the content area starts at (16, 10) and is 248 wide:
// preset band y 28..46, cards 52..100, flow band from 106 (cy 124 parallel, 115 series).
constexpr int lcdWidth = 280, lcdHeight = 186;

// The caller must hold a live JUCE initialiser. Size and state are both set before the snapshot,
// which paints them synchronously.
juce::Image renderLcd (const LcdDisplay::State& state)
{
    LcdDisplay lcd;
    lcd.setSize (lcdWidth, lcdHeight);
    lcd.state = state;
    return lcd.createComponentSnapshot (lcd.getLocalBounds());
}

bool isLit (juce::Colour pixel, juce::Colour lit) { return paneltest::closerTo (pixel, lit, Palette::lcdBackground); }
} // namespace

TEST (LcdDisplayScreen, FlowDiagramStacksInParallelAndChainsInSeries)
{
    juce::ScopedJuceInitialiser_GUI juce;

    // Parallel routing is the State's default; the first render relies on it.
    LcdDisplay::State state;
    state.algorithmA = "Digital";
    state.algorithmB = "Dual Reelix";

    const auto parallel = renderLcd (state);
    state.parallel = false;
    const auto series = renderLcd (state);

    // Parallel: A (95, 104, 84, 18) above B (95, 126, 84, 18).
    EXPECT_TRUE (isLit (parallel.getPixelAt (97, 106), Palette::engineA));
    EXPECT_TRUE (isLit (parallel.getPixelAt (97, 141), Palette::engineB));
    // Block A spans x 95 to 178, so 177 lies just inside its right edge and proves the width.
    EXPECT_TRUE (isLit (parallel.getPixelAt (177, 106), Palette::engineA));

    // Series: A (60, 106, 72, 18), then B (142, 106, 72, 18); nothing below the 18 px band.
    EXPECT_TRUE (isLit (series.getPixelAt (62, 108), Palette::engineA));
    EXPECT_TRUE (isLit (series.getPixelAt (212, 108), Palette::engineB));
    // The series band ends at y 124 (106 + 18), so a probe at 141 finds background; in parallel
    // the blocks end at x 179, so 212 is empty there.
    EXPECT_FALSE (isLit (series.getPixelAt (97, 141), Palette::engineB));
    EXPECT_FALSE (isLit (parallel.getPixelAt (212, 108), Palette::engineB));
}

TEST (LcdDisplayScreen, ModifiedPresetTurnsTheNumberBoxIntoAnOutline)
{
    juce::ScopedJuceInitialiser_GUI juce;

    LcdDisplay::State state;
    const auto saved = renderLcd (state);
    state.modified = true;
    const auto modified = renderLcd (state);

    // Number box (16, 28, 34, 18): a corner inside it is solid only while unmodified.
    EXPECT_TRUE (isLit (saved.getPixelAt (18, 44), Palette::lcdText));
    // One pixel further in than the probe above, which keeps it clear of the outline's own stroke.
    EXPECT_FALSE (isLit (modified.getPixelAt (19, 43), Palette::lcdText));
    // The outline itself stays lit.
    EXPECT_TRUE (isLit (modified.getPixelAt (33, 28), Palette::lcdText));
}

TEST (LcdDisplayScreen, SwitchedOffLineShowsAGreyOutlinedBlock)
{
    juce::ScopedJuceInitialiser_GUI juce;

    LcdDisplay::State state;
    state.engineBOn = false;
    const auto image = renderLcd (state);

    // Block B's inside is background, its left edge the grey outline.
    const auto inside = image.getPixelAt (97, 141);
    EXPECT_FALSE (isLit (inside, Palette::engineB));
    // Halfway down the left edge: 126 + 9 = 135.
    EXPECT_TRUE (paneltest::closerTo (image.getPixelAt (95, 135), juce::Colour (0xff4a5a6c), Palette::lcdBackground));
    EXPECT_TRUE (isLit (image.getPixelAt (97, 106), Palette::engineA));
}

TEST (LcdDisplayScreen, RendersParallelAndSeriesToPng)
{
    juce::ScopedJuceInitialiser_GUI juce;

    LcdDisplay::State state;
    state.presetNumber = "P03";
    state.presetName = "Warm Vintage Tape";
    state.algorithmA = "Reelix";
    state.algorithmB = "Dual Reelix";
    state.octaveBOn = true;
    EXPECT_TRUE (paneltest::writePng (renderLcd (state), "lcd-parallel.png"));

    // The second picture flips the flags of the first, but octaveBOn stays on from before.
    state.parallel = false;
    state.modified = true;
    state.engineAOn = false;
    state.spillover = false;
    state.bypassed = true;
    state.algorithmA = "Multitap";
    EXPECT_TRUE (paneltest::writePng (renderLcd (state), "lcd-series.png"));
}
