/*
 * Checks the editor's drawing helpers by rendering them into off-screen images and reading the
 * pixels back, so no window is opened. The text tests draw white on black through drawText, then
 * either compare whole images with samePixels or measure the ink's horizontal extent with
 * inkColumns. Position checks allow a pixel or so for antialiasing and fractional glyph widths.
 * The other tests cover tone lookup, the embedded typefaces and the agreement between the editor's
 * choice lists and the processor's.
 */
#include "LookTestSupport.h"
#include "editor/DrawingHelpers.h"
#include "editor/EditorChoices.h"
#include "editor/EditorFonts.h"
#include "editor/Palette.h"
#include "processor/ChoiceLists.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

namespace
{
// GoogleTest builds a new fixture for each test, so JUCE is initialised before the body runs and
// shut down only after the body's components, fonts and images are gone.
struct PaletteAndFonts : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
};

/** Columns [first, last] holding any lit pixel; {-1, -1} for a blank image. */
std::pair<int, int> inkColumns (const juce::Image& image)
{
    // -1 means no lit column yet, which is also what a blank image returns.
    int first = -1, last = -1;

    // Columns form the outer loop, going left to right, so the first hit is the leftmost ink and
    // the latest hit the rightmost. The brightness threshold drops faint antialiased fringes.
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getBrightness() > 0.25f)
            {
                if (first < 0)
                    first = x;
                last = x;
                // One lit pixel settles the column, so the rest of it is skipped.
                break;
            }

    return { first, last };
}

// The default area spans x = 20 to 180 in an image 200 wide, leaving 20 black pixels on each side
// where misplaced text would show up.
juce::Image drawText (const juce::String& text, float tracking, int justification, juce::Rectangle<float> area = { 20.0f, 0.0f, 160.0f, 30.0f })
{
    juce::Image image (juce::Image::ARGB, 200, 30, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::white);
    // drawTrackedText is passed neither font nor colour, so both have to be set on the context
    // first.
    g.setFont (sansFont (14.0f, true));
    drawTrackedText (g, text, area, tracking, justification);
    return image;
}

// Loops over the size of a only, so both images must have the same dimensions, as those from
// drawText do.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}
} // namespace

TEST_F (PaletteAndFonts, ToneIndexAndColour)
{
    juce::Component c;
    // A component without the "tone" property counts as tone 0.
    EXPECT_EQ (toneIndex (c), 0);
    c.getProperties().set ("tone", 2);
    EXPECT_EQ (toneIndex (c), 2);

    // Values outside 0 to 3, here -1 and 7, get the same colour as tone 3.
    const std::pair<int, juce::Colour> cases[] = {
        { 0, Palette::engineA },
        { 1, Palette::engineB },
        { 2, Palette::goldLight },
        { 3, Palette::textTertiary },
        { -1, Palette::textTertiary },
        { 7, Palette::textTertiary },
    };

    for (const auto& [tone, colour] : cases)
        EXPECT_EQ (toneColour (tone), colour) << tone;
}

TEST_F (PaletteAndFonts, EmbeddedFacesLoadWithTheirFamilyNames)
{
    const struct
    {
        juce::Font font;
        const char* family;
        const char* style;
        float height;
    } cases[] = {
        { sansFont (12.5f, false), "Ubuntu", "Regular", 12.5f },
        { sansFont (9.5f, true), "Ubuntu", "Bold", 9.5f },
        { displayFont (36.0f), "Rokkitt", "Black", 36.0f },
    };

    for (const auto& c : cases)
    {
        auto face = c.font.getTypefacePtr();
        // Asserted rather than expected, because the next lines dereference the pointer.
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face->getName(), c.family);
        EXPECT_EQ (face->getStyle(), c.style);
        EXPECT_EQ (c.font.getTypefaceName(), c.family);
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
        EXPECT_GT (c.font.getStringWidthFloat ("ORVEL"), 0.0f);
    }

    // The fonts are drawn from the embedded faces, not from a system lookup.
    EXPECT_EQ (sansFont (10.0f, true).getTypefacePtr().get(), sansFont (20.0f, true).getTypefacePtr().get());
}

TEST_F (PaletteAndFonts, BadFontDataCountsAsUnavailable)
{
    const char garbage[] = "this is not a TrueType file";
    EXPECT_EQ (createEmbeddedTypeface (garbage, sizeof (garbage)), nullptr);
    EXPECT_EQ (createEmbeddedTypeface (nullptr, 0), nullptr);
    EXPECT_NE (createEmbeddedTypeface (BinaryData::Ubuntu_400Regular_ttf, (size_t) BinaryData::Ubuntu_400Regular_ttfSize), nullptr);
}

TEST_F (PaletteAndFonts, TrackedTextJustification)
{
    const auto left = drawText ("ORVEL", 2.0f, juce::Justification::left);
    const auto right = drawText ("ORVEL", 2.0f, juce::Justification::right);
    const auto centred = drawText ("ORVEL", 2.0f, juce::Justification::centred);

    // The left flag wins over the right one; no horizontal flag centres.
    EXPECT_TRUE (samePixels (drawText ("ORVEL", 2.0f, juce::Justification::left | juce::Justification::right), left));
    // 0 carries no justification flag at all.
    EXPECT_TRUE (samePixels (drawText ("ORVEL", 2.0f, 0), centred));

    const auto [leftFirst, leftLast] = inkColumns (left);
    const auto [rightFirst, rightLast] = inkColumns (right);
    const auto [centreFirst, centreLast] = inkColumns (centred);

    // The area starts at x = 20; the slack of two columns covers the first letter's side bearing.
    EXPECT_GE (leftFirst, 20);
    EXPECT_LE (leftFirst, 22);
    EXPECT_LE (rightLast, 180);
    EXPECT_GE (rightLast, 177);
    // The area's centre is 20 + 160 / 2 = 100.
    EXPECT_NEAR ((centreFirst + centreLast) / 2.0, 100.0, 2.0);
    EXPECT_NEAR (rightLast - rightFirst, leftLast - leftFirst, 1);
}

TEST_F (PaletteAndFonts, TrackingSpreadsGlyphsAndTrailingSpaceCounts)
{
    const auto [plainFirst, plainLast] = inkColumns (drawText ("ORVEL", 0.0f, juce::Justification::left));
    const auto [wideFirst, wideLast] = inkColumns (drawText ("ORVEL", 5.0f, juce::Justification::left));

    // Tracking adds nothing before the first glyph, so the left edge stays put.
    EXPECT_EQ (plainFirst, wideFirst);
    // Five letters have four gaps, so 5 pixels of tracking widen the ink by 20.
    EXPECT_NEAR ((wideLast - wideFirst) - (plainLast - plainFirst), 4 * 5, 1);

    // Right-justified, a trailing space pushes the ink left by its advance plus tracking.
    const auto spaceAdvance = sansFont (14.0f, true).getStringWidthFloat (" ");
    // The space lights no pixels, so in both drawings the last lit column belongs to the final L.
    const auto withoutSpace = inkColumns (drawText ("ORVEL", 2.0f, juce::Justification::right)).second;
    const auto withSpace = inkColumns (drawText ("ORVEL ", 2.0f, juce::Justification::right)).second;
    EXPECT_NEAR (withoutSpace - withSpace, spaceAdvance + 2.0f, 1.5f);
}

TEST_F (PaletteAndFonts, SectionHeadingAndPanel)
{
    juce::Image image (juce::Image::ARGB, 300, 40, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        drawSectionHeading (g, "OCTAVE", { 0, 0, 300, 16 });
        // An area 20 pixels wide is too narrow for this text, so its heading must leave out the
        // hairline.
        drawSectionHeading (g, "WIDER THAN ITS AREA", { 0, 20, 20, 16 });
    }

    // Hairline at the middle row, reaching the right edge; nothing for the cramped one.
    const auto hairline = image.getPixelAt (290, 8);
    EXPECT_GT (hairline.getRed(), 5);
    // The row above stays fully black, so the line is not smeared over two rows.
    EXPECT_EQ (image.getPixelAt (290, 7), juce::Colours::black);

    // Row 28 is the middle of the second area, 20 + 16 / 2, where its hairline would run.
    for (int x = 200; x < 300; ++x)
        ASSERT_EQ (image.getPixelAt (x, 28), juce::Colours::black) << x;

    juce::Image panel (juce::Image::ARGB, 60, 40, true);
    {
        juce::Graphics g (panel);
        g.fillAll (juce::Colours::black);
        drawPanelBackground (g, { 0, 0, 60, 40 });
    }
    EXPECT_TRUE (looktest::near (panel.getPixelAt (30, 20), Palette::inkPanel, 1));
    EXPECT_FALSE (looktest::near (panel.getPixelAt (30, 0), Palette::inkPanel, 1)); // faint gold border
    EXPECT_LT (panel.getPixelAt (0, 0).getBrightness(), panel.getPixelAt (30, 20).getBrightness()); // rounded corner
}

// Compares lists without drawing, so it does without the JUCE fixture.
TEST (EditorChoices, MatchTheParameterChoices)
{
    // The combo boxes' item index is the choice parameter's value, so the texts must agree.
    EXPECT_EQ (EditorChoices::algorithmChoices, ::algorithmChoices);
    EXPECT_EQ (EditorChoices::subdivisionChoices, ::subdivisionChoices);
    EXPECT_EQ (EditorChoices::octaveModeChoices, ::octaveModeChoices);
    EXPECT_EQ (EditorChoices::routingChoices, ::routingChoices);
    // Equality alone would still pass if both lists lost or reordered the same entries; the fixed
    // size and the entry at index 9 guard against that.
    EXPECT_EQ (EditorChoices::algorithmChoices.size(), 9);
    EXPECT_EQ (EditorChoices::subdivisionChoices[9], "1/16T");
}
