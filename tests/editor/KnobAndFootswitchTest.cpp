/*
 * Tests the labelled knob and the footswitch on their own, bound to the parameter tree of a tiny
 * processor instead of the full plugin. A parameter written on the message thread must show in the
 * widget at once, while one written on another thread shows only after the message loop has run,
 * so those checks poll with runUntil. The other direction is tested by moving the slider or
 * clicking the switch and reading the parameter back. Drawing is checked by sampling pixels of a
 * rendered image.
 */
#include "LookTestSupport.h"
#include "editor/EditorFonts.h"
#include "editor/Footswitch.h"
#include "editor/LabeledKnob.h"
#include "editor/Palette.h"
#include "editor/TervaneLookAndFeel.h"
#include "editor/ValueFormatters.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// JUCE is initialised first and shut down last because members are destroyed in reverse order.
// Widgets are locals of the tests, so their bindings end before the processor does.
struct Widgets : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    looktest::TinyProcessor processor;
};
} // namespace

TEST_F (Widgets, KnobLayout)
{
    // The caption takes 13 px at the top and the value 14 px at the bottom; the slider is the
    // largest centred square between them. For 90 x 78 that is 78 - 27 = 51, at x = (90 - 51) / 2
    // = 19. For 40 x 120 the width limits it to 40, at y = 13 + (93 - 40) / 2 = 39. When height
    // runs out the caption is served first: at 20 high the value gets 7 and the slider nothing.
    const struct
    {
        int w, h;
        juce::Rectangle<int> caption, value, slider;
    } cases[] = {
        { 90, 78, { 0, 0, 90, 13 }, { 0, 64, 90, 14 }, { 19, 13, 51, 51 } },
        { 181, 78, { 0, 0, 181, 13 }, { 0, 64, 181, 14 }, { 65, 13, 51, 51 } },
        { 40, 120, { 0, 0, 40, 13 }, { 0, 106, 40, 14 }, { 0, 39, 40, 40 } },
        { 60, 20, { 0, 0, 60, 13 }, { 0, 13, 60, 7 }, { 30, 13, 0, 0 } },
        { 60, 9, { 0, 0, 60, 9 }, { 0, 9, 60, 0 }, { 30, 9, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        LabeledKnob knob ("Feedback", 0, formatPercent, false);
        knob.setBounds (0, 0, c.w, c.h);
        EXPECT_EQ (knob.nameLabel.getBounds(), c.caption) << c.w << "x" << c.h;
        EXPECT_EQ (knob.valueLabel.getBounds(), c.value) << c.w << "x" << c.h;
        EXPECT_EQ (knob.slider.getBounds(), c.slider) << c.w << "x" << c.h;
    }
}

TEST_F (Widgets, KnobSetUp)
{
    LabeledKnob knob ("Pan", 1, formatPan, true);

    EXPECT_EQ (knob.nameLabel.getText(), "Pan");
    EXPECT_EQ (knob.nameLabel.getFont().getTypefaceStyle(), "Bold");
    EXPECT_FLOAT_EQ (knob.nameLabel.getFont().getHeight(), 9.5f);
    EXPECT_EQ (knob.nameLabel.findColour (juce::Label::textColourId), Palette::textSecondary);
    // The value label sets no colour of its own, which leaves the choice to the look-and-feel.
    EXPECT_FALSE (knob.valueLabel.isColourSpecified (juce::Label::textColourId));
    EXPECT_FLOAT_EQ (knob.valueLabel.getFont().getHeight(), 10.5f);
    EXPECT_EQ (knob.valueLabel.getFont().getTypefaceName(), juce::Font::getDefaultMonospacedFontName());

    EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    const auto rotary = knob.slider.getRotaryParameters();
    // The angles are 1.25 pi and 2.75 pi, a sweep of 270 degrees with the gap at the bottom.
    EXPECT_FLOAT_EQ (rotary.startAngleRadians, 3.9269907f);
    EXPECT_FLOAT_EQ (rotary.endAngleRadians, 8.6393795f);
    EXPECT_TRUE (rotary.stopAtEnd);
    EXPECT_EQ ((int) knob.slider.getProperties()["tone"], 1);
    EXPECT_TRUE ((bool) knob.slider.getProperties()["bipolar"]);

    knob.setTone (3);
    EXPECT_EQ ((int) knob.slider.getProperties()["tone"], 3);
    // Changing the tone must leave the caption's colour alone.
    EXPECT_EQ (knob.nameLabel.findColour (juce::Label::textColourId), Palette::textSecondary);
}

TEST_F (Widgets, KnobBindingShowsAndFollowsTheParameter)
{
    LabeledKnob knob ("Time A", 0, formatDelayTime, false);

    // Unbound: a double-click returns to the middle.
    EXPECT_TRUE (knob.slider.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (knob.slider.getDoubleClickReturnValue(), 0.5);

    processor.setPlain ("a_time", 0.0f); // the slider starts at 0 too: no value change on binding
    knob.attach (processor.tree, "a_time");
    // With no value change to trigger an update, attach itself has to write the text.
    EXPECT_EQ (knob.valueLabel.getText(), "20 ms");
    EXPECT_FLOAT_EQ ((float) knob.slider.getDoubleClickReturnValue(), 0.35f); // the parameter's default

    // Changes on the message thread arrive at once.
    processor.setPlain ("a_time", 0.5f);
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), 0.5);
    EXPECT_EQ (knob.valueLabel.getText(), "200 ms");

    // Changes from another thread (automation, MIDI) arrive through the message loop.
    std::thread ([this]
                 { processor.setPlain ("a_time", 1.0f); })
        .join();
    // The thread has been joined, so the parameter already holds 1.0 and only the knob still lags
    // behind.
    EXPECT_TRUE (looktest::runUntil ([&]
                                     { return knob.valueLabel.getText() == "2.00 s"; }));

    // Turning the knob writes the parameter.
    knob.slider.setValue (0.85, juce::sendNotificationSync);
    // The time texts fit 20 ms x 100^v: 0.5 gives 200 ms, 1.0 gives 2 s and 0.85 gives about 1002
    // ms, shown as 1.00 s.
    EXPECT_NEAR (processor.getPlain ("a_time"), 0.85f, 1e-6f);
    EXPECT_EQ (knob.valueLabel.getText(), "1.00 s");
}

TEST_F (Widgets, KnobTakesTheParameterRange)
{
    LabeledKnob knob ("Master", 2, formatLevelDb, false);
    processor.setPlain ("master_level", 0.5f);
    knob.attach (processor.tree, "master_level");

    // Binding must replace the slider's range, or 2.0 could not be reached. In decibels, 20 log10
    // (0.5) is -6.0.
    EXPECT_DOUBLE_EQ (knob.slider.getMaximum(), 2.0);
    EXPECT_EQ (knob.valueLabel.getText(), "-6.0 dB");
    EXPECT_DOUBLE_EQ (knob.slider.getDoubleClickReturnValue(), 1.0);

    processor.setPlain ("master_level", 2.0f);
    EXPECT_EQ (knob.valueLabel.getText(), "+6.0 dB");
}

TEST_F (Widgets, KnobRebindAndUnknownParameter)
{
    LabeledKnob knob ("Pan", 0, formatPan, true);
    knob.attach (processor.tree, "a_time");
    knob.attach (processor.tree, "a_pan"); // replaces the first binding
    EXPECT_EQ (knob.valueLabel.getText(), "C");

    // Moves the parameter of the dropped binding: the knob must no longer react to it.
    processor.setPlain ("a_time", 0.9f);
    EXPECT_EQ (knob.valueLabel.getText(), "C");
    processor.setPlain ("a_pan", 0.3f);
    // Pan is centred at 0.5, so 0.3 is 0.2 / 0.5 = 40 percent to the left.
    EXPECT_EQ (knob.valueLabel.getText(), "L40");

    // An ID the tree lacks binds nothing: a free knob that shows its own value.
    LabeledKnob loose ("Loose", 0, formatPercent, false);
    // Set without a notification, so the text checked below can only come from attach.
    loose.slider.setValue (0.25, juce::dontSendNotification);
    loose.attach (processor.tree, "no_such_id");
    EXPECT_EQ (loose.valueLabel.getText(), "25%");
    EXPECT_DOUBLE_EQ (loose.slider.getDoubleClickReturnValue(), 0.5);
}

TEST_F (Widgets, KnobFormatterSwap)
{
    LabeledKnob knob ("MOD RATE", 0, formatModRate, false);
    processor.setPlain ("a_time", 0.5f);
    knob.attach (processor.tree, "a_time");
    EXPECT_EQ (knob.valueLabel.getText(), "0.63 Hz");

    // A new formatter rewrites the text at once, although the value has not changed.
    knob.setFormatter (formatGrainSize);
    EXPECT_EQ (knob.valueLabel.getText(), "100 ms");

    // Without a formatter the text stays as it was.
    knob.setFormatter ({});
    processor.setPlain ("a_time", 1.0f);
    EXPECT_EQ (knob.valueLabel.getText(), "100 ms");
}

TEST_F (Widgets, FootswitchFollowsItsEnableParameterBothWays)
{
    Footswitch fs (0);
    EXPECT_EQ (fs.getName(), "fs");
    EXPECT_EQ (fs.label, "REV");
    EXPECT_TRUE (fs.getClickingTogglesState());

    // The switch holds its own attachment, and binding alone must bring it to the parameter's
    // starting value, on.
    fs.attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.tree, "a_enable", fs);
    EXPECT_TRUE (fs.getToggleState());

    processor.setPlain ("a_enable", 0.0f);
    EXPECT_FALSE (fs.getToggleState());

    std::thread ([this]
                 { processor.setPlain ("a_enable", 1.0f); })
        .join();
    EXPECT_TRUE (looktest::runUntil ([&]
                                     { return fs.getToggleState(); }));

    // A click flips the parameter.
    fs.triggerClick();
    EXPECT_TRUE (looktest::runUntil ([&]
                                     { return processor.getPlain ("a_enable") < 0.5f; }));
    EXPECT_FALSE (fs.getToggleState());

    fs.triggerClick();
    EXPECT_TRUE (looktest::runUntil ([&]
                                     { return processor.getPlain ("a_enable") > 0.5f; }));
}

TEST_F (Widgets, FootswitchDrawing)
{
    // 180 x 100, its size in the engine panel: lamp at (90, 13), cap centre (90, 55).
    Footswitch fs (1);
    fs.label = "DELAY B";
    fs.setBounds (0, 0, 180, 100);

    fs.setToggleState (true, juce::dontSendNotification);
    auto image = looktest::render (fs);
    EXPECT_TRUE (looktest::near (image.getPixelAt (90, 13), Palette::engineB, 2));
    // This pixel is 10 px above the lamp's centre, outside its 6 px radius, so only the glow can
    // light it.
    EXPECT_GT (image.getPixelAt (90, 3).getBrightness(), 0.05f); // glow beyond the 12 px lamp

    fs.setToggleState (false, juce::dontSendNotification);
    image = looktest::render (fs);
    EXPECT_TRUE (looktest::near (image.getPixelAt (90, 13), juce::Colour (0xff101a26), 2));
    // Exact black, with no tolerance: an unlit lamp must leave no glow at all.
    EXPECT_EQ (image.getPixelAt (90, 3), juce::Colours::black);

    // The bottom strip (y 86 to 100) holds the status text, dimmed when bypassed.
    bool dimText = false;
    // Looks for one close pixel and then stops, since smoothed glyph edges blend with the
    // background and the text's exact position does not matter.
    for (int y = 86; y < 100 && ! dimText; ++y)
        for (int x = 0; x < 180 && ! dimText; ++x)
            dimText = looktest::near (image.getPixelAt (x, y), Palette::textTertiary, 10);
    EXPECT_TRUE (dimText);

    // ASSERT stops at the first bad column instead of reporting up to 180 failures.
    for (int x = 0; x < 180; ++x)
        ASSERT_EQ (image.getPixelAt (x, 84), juce::Colours::black) << x; // between cap shadow and text
}
