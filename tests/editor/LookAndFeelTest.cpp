/*
 * Pins down the look-and-feel: its colour table, its fonts, the combo box layout and what it draws
 * for switches, sliders and buttons. Colours and fonts are read from the object directly, while
 * drawing is checked by rendering a real widget on black and comparing chosen pixels. Widgets pass
 * their tone and bipolar settings to the drawing code through component properties. Widgets that
 * are given the shared look-and-feel have it taken away again before they are destroyed.
 */
#include "LookTestSupport.h"
#include "editor/EditorFonts.h"
#include "editor/Palette.h"
#include "editor/TervaneLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// Member order matters: JUCE is started before the look-and-feel is built and shut down after it
// is destroyed.
struct LookAndFeel : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    TervaneLookAndFeel lnf;
};

// Compares typeface name, style and height; a difference in kerning or horizontal scale would go
// unnoticed.
void expectSameFont (const juce::Font& actual, const juce::Font& expected)
{
    EXPECT_EQ (actual.getTypefaceName(), expected.getTypefaceName());
    EXPECT_EQ (actual.getTypefaceStyle(), expected.getTypefaceStyle());
    EXPECT_FLOAT_EQ (actual.getHeight(), expected.getHeight());
}
} // namespace

TEST_F (LookAndFeel, SetsItsColourScheme)
{
    // The table holds raw numbers so that it pins the values themselves; four of them are tied to
    // JUCE's named constants at the end of the test.
    const std::pair<int, juce::Colour> cases[] = {
        { 0x1005700, Palette::inkWindow },
        { 0x1000281, Palette::textPrimary },
        { 0x1000b00, Palette::inkWindow },
        { 0x1000a00, Palette::textPrimary },
        { 0x1000c00, Palette::gold.withAlpha (0.16f) },
        { 0x1000e00, Palette::textSecondary },
        { 0x1000700, Palette::inkDeep },
        { 0x1000600, Palette::textSecondary },
        { 0x1000900, Palette::inkRaised },
        { 0x1000800, Palette::textPrimary },
        { 0x1000100, juce::Colour (0x00000000) },
        { 0x1000101, Palette::gold.withAlpha (0.12f) },
        { 0x1000102, Palette::textPrimary },
        { 0x1000103, Palette::goldLight },
        { 0x1001400, Palette::textPrimary },
        { 0x1001b00, Palette::inkDeep },
    };

    for (const auto& [id, colour] : cases)
    {
        // Checked apart from the colour so that an id nobody set is reported as missing and not
        // just as a wrong colour.
        EXPECT_TRUE (lnf.isColourSpecified (id)) << std::hex << id;
        EXPECT_EQ (lnf.findColour (id), colour) << std::hex << id;
    }

    // The IDs used above are JUCE's.
    EXPECT_EQ ((int) juce::ResizableWindow::backgroundColourId, 0x1005700);
    EXPECT_EQ ((int) juce::Label::textColourId, 0x1000281);
    EXPECT_EQ ((int) juce::TextButton::buttonOnColourId, 0x1000101);
    EXPECT_EQ ((int) juce::TooltipWindow::backgroundColourId, 0x1001b00);
}

TEST_F (LookAndFeel, Fonts)
{
    juce::TextButton button;
    juce::ComboBox box;
    juce::Label label;
    // A font unlike any of the scheme's, so the check below shows that a label keeps its own font.
    label.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 17.0f, juce::Font::plain));

    expectSameFont (lnf.getTextButtonFont (button, 40), sansFont (11.0f, true));
    expectSameFont (lnf.getComboBoxFont (box), sansFont (12.5f, false));
    expectSameFont (lnf.getPopupMenuFont(), sansFont (12.0f, false));
    expectSameFont (lnf.getLabelFont (label), label.getFont());
    // The comparison above has sansFont on its expected side, so it would still pass if sansFont
    // lost its bold style. The literal name catches that.
    EXPECT_EQ (lnf.getTextButtonFont (button, 40).getTypefaceStyle(), "Bold");
}

TEST_F (LookAndFeel, ComboBoxTextPlacementSwitchesAt65Pixels)
{
    // Widths 64 and 65 stand on either side of the switch. Below it the label leaves 22 pixels
    // free (64 - 22 = 42), from 65 on it leaves 36 (65 - 36 = 29 and 160 - 36 = 124).
    const struct
    {
        int width;
        juce::Rectangle<int> labelBounds;
        float fontHeight;
        juce::String style;
    } cases[] = {
        { 64, { 5, 0, 42, 24 }, 11.5f, "Regular" },
        { 65, { 10, 0, 29, 24 }, 12.5f, "Regular" },
        { 160, { 10, 0, 124, 24 }, 12.5f, "Regular" },
    };

    for (const auto& c : cases)
    {
        juce::ComboBox box;
        box.setLookAndFeel (&lnf);
        box.setBounds (0, 0, c.width, 24);

        juce::Label label;
        lnf.positionComboBoxText (box, label);

        EXPECT_EQ (label.getBounds(), c.labelBounds) << c.width;
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), c.fontHeight) << c.width;
        EXPECT_EQ (label.getFont().getTypefaceName(), "Ubuntu") << c.width;
        EXPECT_EQ (label.getFont().getTypefaceStyle(), c.style) << c.width;
        // Cleared while the box still exists, so no component is left pointing at the fixture's
        // look-and-feel.
        box.setLookAndFeel (nullptr);
    }
}

TEST_F (LookAndFeel, ComboBoxArrowMovesInAt65Pixels)
{
    // The arrow's tip sits at (ax, cy + 2): 10 px from the right below 65 px, 14 px from 65 on.
    for (const auto& [width, tipX] : { std::pair { 64, 54 }, std::pair { 65, 51 } })
    {
        juce::ComboBox box;
        box.setLookAndFeel (&lnf);
        box.setBounds (0, 0, width, 24);
        const auto image = looktest::render (box);
        // With a height of 24, cy is 12 and the tip is at y 14, so row 13 is just inside it. The
        // arrow is thin there and blends with the ground, hence the wide tolerance of 40. Five
        // rows higher the same column must show plain box background.
        EXPECT_TRUE (looktest::near (image.getPixelAt (tipX, 13), Palette::textSecondary, 40)) << width;
        EXPECT_TRUE (looktest::near (image.getPixelAt (tipX, 8), Palette::inkWindow, 2)) << width;
        box.setLookAndFeel (nullptr);
    }
}

TEST_F (LookAndFeel, ToggleSwitchUsesTheToneColour)
{
    // Thumb centre when on: x 0.5 + 8 + 14 + 5, y at the middle.
    const std::pair<juce::var, juce::Colour> cases[] = {
        { juce::var(), Palette::engineA }, // no "tone" property
        { 1, Palette::engineB },
        { 3, Palette::textTertiary },
    };

    for (const auto& [tone, colour] : cases)
    {
        juce::ToggleButton toggle ("Ping-Pong");
        toggle.setLookAndFeel (&lnf);
        toggle.setBounds (0, 0, 140, 30);

        // The first case leaves the property unset, which must give the same colour as line A.
        if (! tone.isVoid())
            toggle.getProperties().set ("tone", tone);

        toggle.setToggleState (true, juce::dontSendNotification);
        EXPECT_TRUE (looktest::near (looktest::render (toggle).getPixelAt (27, 15), colour, 3)) << tone.toString();

        toggle.setToggleState (false, juce::dontSendNotification);
        // Switched off, the thumb sits 14 pixels further left (27 - 14 = 13) and has the same
        // colour whatever the tone.
        EXPECT_TRUE (looktest::near (looktest::render (toggle).getPixelAt (13, 15), Palette::textSecondary, 3)) << tone.toString();
        toggle.setLookAndFeel (nullptr);
    }
}

TEST_F (LookAndFeel, RotaryValueArc)
{
    // A 100 x 100 knob: r = 46 around (50, 50). Probe the arc at twelve o'clock (on the
    // arc at r, and just outside the 3 px stroke but inside the 7 px glow).
    const struct
    {
        int tone;
        bool bipolar;
        double value;
        juce::Colour arc;
        bool glow;
    } cases[] = {
        { 0, false, 0.75, Palette::engineA, true }, // unipolar past the top: arc through it
        { 3, false, 0.75, Palette::textTertiary, false },
        { 1, true, 0.5, Palette::track, false }, // bipolar at centre: no value arc
        { 1, true, 0.75, Palette::engineB, true },
        { 0, false, 0.0, Palette::track, false }, // unipolar at its minimum: none
    };

    for (const auto& c : cases)
    {
        juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&lnf);
        // The sweep runs from 1.25 pi to 2.75 pi, so its middle, 2 pi, is twelve o'clock. A value
        // of 0.75 ends at 2.375 pi, past the top; a bipolar arc starts at the top instead of at
        // the minimum.
        slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
        slider.setRange (0.0, 1.0);
        slider.setValue (c.value, juce::dontSendNotification);
        slider.getProperties().set ("tone", c.tone);
        slider.getProperties().set ("bipolar", c.bipolar);
        slider.setBounds (0, 0, 100, 100);

        const auto image = looktest::render (slider);
        // The arc's top is at y = 50 - 46 = 4.
        EXPECT_TRUE (looktest::near (image.getPixelAt (50, 4), c.arc, 3)) << c.tone << " " << c.value;

        // At y 1 there is just the glow; without one the black ground must be left exactly as it
        // was.
        const auto outside = image.getPixelAt (50, 1);
        if (c.glow)
            EXPECT_GT (outside.getBrightness(), 0.05f) << c.tone << " " << c.value;
        else
            EXPECT_EQ (outside, juce::Colours::black) << c.tone << " " << c.value;

        slider.setLookAndFeel (nullptr);
    }
}

TEST_F (LookAndFeel, LinearSliderFillsFromTheLeftToTheThumb)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lnf);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.5, juce::dontSendNotification);
    slider.setBounds (0, 0, 200, 30);

    const auto image = looktest::render (slider);
    const auto cy = 15;
    // At value 0.5 the thumb is in the middle, x 100. The probes at 30 and 185 fall on the filled
    // and the empty part of the track.
    EXPECT_TRUE (looktest::near (image.getPixelAt (30, cy), Palette::gold, 3));
    EXPECT_TRUE (looktest::near (image.getPixelAt (185, cy), Palette::line, 3));
    EXPECT_TRUE (looktest::near (image.getPixelAt (100, cy), Palette::goldLight, 3));
    slider.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeel, TextButtonStates)
{
    juce::TextButton button ("Save");
    button.setLookAndFeel (&lnf);
    button.setBounds (0, 0, 80, 26);

    // Off and idle: faint outline, no fill.
    auto image = looktest::render (button);
    // Exact equality works because render() starts from opaque black and an idle button adds no
    // fill at this point.
    EXPECT_EQ (image.getPixelAt (3, 3), juce::Colours::black);
    EXPECT_TRUE (looktest::near (image.getPixelAt (40, 0), juce::Colours::black.interpolatedWith (Palette::gold, 0.16f), 8));

    // On: translucent gold fill, full gold outline.
    button.setToggleState (true, juce::dontSendNotification);
    image = looktest::render (button);
    // The colour scheme's "on" fill is gold at 12 % alpha, so over black it shows as black moved
    // 12 % of the way to gold.
    EXPECT_TRUE (looktest::near (image.getPixelAt (3, 3), juce::Colours::black.interpolatedWith (Palette::gold, 0.12f), 3));
    EXPECT_TRUE (looktest::near (image.getPixelAt (40, 0), Palette::gold, 40));
    button.setLookAndFeel (nullptr);
}
