/*
 * Draws the editor's custom widgets in their various states, writes the pictures to PNG files
 * beside the test program for a person to look at, and checks a few facts about them. A board
 * component owns one set of widgets and the look-and-feel they inherit; a second, plain component
 * holds two footswitches, one up and one pressed, for comparison. The pictures are taken as
 * component snapshots, so no window is opened. Pixel and label checks at the end cover the pressed
 * cap's movement and the knobs' value texts.
 */
#include "LookTestSupport.h"
#include "editor/DrawingHelpers.h"
#include "editor/EditorFonts.h"
#include "editor/Footswitch.h"
#include "editor/LabeledKnob.h"
#include "editor/Palette.h"
#include "editor/TervaneLookAndFeel.h"
#include "editor/ValueFormatters.h"

#include <gtest/gtest.h>

namespace
{
/** A board of widgets in every state, drawn through the look-and-feel. */
class Board : public juce::Component
{
public:
    Board()
    {
        // Set on the board alone; the children added below find it through their parent.
        setLookAndFeel (&lnf);

        // The order counts: the checks at the end of the test address knobs 1 and 3 by index.
        const struct
        {
            const char* caption;
            int tone;
            LabeledKnob::Formatter format;
            bool bipolar;
            double value;
        } knobSpecs[] = {
            { "Feedback", 0, formatPercent, false, 0.45 },
            { "Pan", 1, formatPan, true, 0.3 },
            { "Pitch", 1, formatSemitones, true, 0.5 },
            { "Time A", 0, formatDelayTime, false, 0.85 },
            { "Master", 2, formatLevelDb, false, 0.5 },
            { "Level", 3, formatPercent, false, 0.6 },
            { "Low cut", 0, formatLowCut, false, 0.0 },
        };

        for (const auto& k : knobSpecs)
        {
            auto* knob = knobs.add (new LabeledKnob (k.caption, k.tone, k.format, k.bipolar));
            knob->slider.setRange (0.0, 1.0);
            // Sent synchronously so that the value label is filled in before the constructor
            // returns; without a notification it would not follow the value.
            knob->slider.setValue (k.value, juce::sendNotificationSync);
            addAndMakeVisible (knob);
        }

        for (int i = 0; i < 3; ++i)
        {
            // Two switches for line A, lit and unlit, then a lit one for line B. The toggles below
            // follow the same pattern.
            auto* fs = footswitches.add (new Footswitch (i == 2 ? 1 : 0));
            fs->label = i == 2 ? "DELAY B" : "DELAY A";
            fs->setToggleState (i != 1, juce::dontSendNotification);
            addAndMakeVisible (fs);
        }

        for (int i = 0; i < 3; ++i)
        {
            auto* t = toggles.add (new juce::ToggleButton (i == 0 ? "Ping-Pong" : (i == 1 ? "Reverse" : "Octave")));
            t->setToggleState (i != 1, juce::dontSendNotification);
            t->getProperties().set ("tone", i == 2 ? 1 : 0);
            addAndMakeVisible (t);
        }

        saveButton.setToggleState (true, juce::dontSendNotification);
        for (auto* b : { &loadButton, &saveButton })
            addAndMakeVisible (b);

        for (auto* box : { &narrowBox, &wideBox })
        {
            // Ids count from 1, so selecting 1 gives "1/8." and 2 gives "Dual Reelix". At 64
            // pixels the narrow box falls just below the width where the look-and-feel changes its
            // layout.
            box->addItemList ({ "1/8.", "Dual Reelix", "Granular" }, 1);
            addAndMakeVisible (box);
        }
        narrowBox.setSelectedId (1, juce::dontSendNotification);
        wideBox.setSelectedId (2, juce::dontSendNotification);

        linear.setSliderStyle (juce::Slider::LinearHorizontal);
        linear.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        // The slider keeps JUCE's default range of 0 to 10, so this is 3.5, or 35 % of the way.
        linear.setValue (0.35 * 10.0);
        addAndMakeVisible (linear);

        // Comes last because it triggers resized(), which can place only the widgets that already
        // exist.
        setSize (760, 330);
    }

    // The lnf member is destroyed before the Component base, so the base must let go of it first.
    ~Board() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (Palette::inkWindow);
        drawPanelBackground (g, { 10, 10, 740, 310 });
        drawSectionHeading (g, "DELAY LINE A", { 20, 14, 720, 16 });

        g.setFont (displayFont (28.0f));
        g.setColour (Palette::goldLight);
        drawTrackedText (g, "ORVEL", { 20.0f, 270.0f, 200.0f, 36.0f }, 5.5f, juce::Justification::left);

        g.setFont (sansFont (10.0f, false));
        g.setColour (Palette::textTertiary);
        drawTrackedText (g, juce::String::fromUTF8 ("OMBREL SERIES  \xc2\xb7  DUAL DELAY"), { 240.0f, 280.0f, 300.0f, 14.0f }, 2.0f, juce::Justification::centred);
    }

    void resized() override
    {
        // Seven knobs at a pitch of 100 end at x = 20 + 600 + 90 = 710, inside the panel.
        for (int i = 0; i < knobs.size(); ++i)
            knobs[i]->setBounds (20 + i * 100, 36, 90, 78);

        for (int i = 0; i < footswitches.size(); ++i)
            footswitches[i]->setBounds (20 + i * 190, 124, 180, 100);

        for (int i = 0; i < toggles.size(); ++i)
            toggles[i]->setBounds (600, 124 + i * 34, 140, 28);

        loadButton.setBounds (20, 234, 80, 26);
        saveButton.setBounds (110, 234, 80, 26);
        narrowBox.setBounds (200, 234, 64, 24);
        wideBox.setBounds (274, 234, 130, 24);
        linear.setBounds (420, 232, 200, 28);
    }

    TervaneLookAndFeel lnf; // declared first: children go before it
    juce::OwnedArray<LabeledKnob> knobs;
    juce::OwnedArray<Footswitch> footswitches;
    juce::OwnedArray<juce::ToggleButton> toggles;
    juce::TextButton loadButton { "Load" }, saveButton { "Save" };
    juce::ComboBox narrowBox, wideBox;
    juce::Slider linear;
};

/** Plain window-coloured ground for a single widget. */
struct Backdrop : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (Palette::inkWindow); }
};

juce::File snapshotFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("look-snapshots");
}

// The old file is deleted first because FileOutputStream appends to an existing one. Gives false
// when the file can't be opened or the encoding fails; the image is not written in the first case.
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}
} // namespace

TEST (LookSnapshots, RenderWidgetsInEveryState)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Board board;

    ASSERT_TRUE (snapshotFolder().createDirectory());

    const auto image = board.createComponentSnapshot (board.getLocalBounds(), true, 1.0f);
    ASSERT_TRUE (writePng (image, snapshotFolder().getChildFile ("widgets.png")));

    // Close-up of the knob row at twice the size.
    const auto knobRow = board.createComponentSnapshot ({ 10, 30, 720, 90 }, true, 2.0f);
    ASSERT_TRUE (writePng (knobRow, snapshotFolder().getChildFile ("knobs-2x.png")));

    // Footswitch up and pressed, side by side at twice the size: the pressed cap sits lower.
    Backdrop backdrop;
    backdrop.setSize (360, 100);
    Footswitch up (0), pressed (0);
    for (auto* fs : { &up, &pressed })
    {
        fs->label = "DELAY A";
        fs->setToggleState (true, juce::dontSendNotification);
        backdrop.addAndMakeVisible (fs);
    }
    up.setBounds (0, 0, 180, 100);
    pressed.setBounds (180, 0, 180, 100);
    // Forces the pressed look without a mouse event. Both switches are otherwise set up alike, so
    // differences between the halves come from the press.
    pressed.setState (juce::Button::buttonDown);

    const auto down = backdrop.createComponentSnapshot (backdrop.getLocalBounds(), true, 2.0f);
    ASSERT_TRUE (writePng (down, snapshotFolder().getChildFile ("footswitch-up-and-down.png")));

    EXPECT_EQ (image.getWidth(), 760);
    EXPECT_EQ (down.getWidth(), 720);

    // The lamp stays put while the cap sinks one pixel: compare the two halves at 1x.
    const auto halves = backdrop.createComponentSnapshot (backdrop.getLocalBounds(), true, 1.0f);
    // x 90 and 270 are the centres of the two halves, 180 apart, so both probes hit the same spot
    // of their switch.
    EXPECT_EQ (halves.getPixelAt (90, 13), halves.getPixelAt (270, 13));
    EXPECT_EQ (halves.getPixelAt (90, 31), halves.getPixelAt (270, 32)); // the cap's top rim, one lower
    // Without this check the pair above could pass on a cap of one flat colour that had not moved.
    EXPECT_NE (halves.getPixelAt (90, 31), halves.getPixelAt (270, 31));

    // The knob values reached their labels through the formatters.
    EXPECT_EQ (board.knobs[3]->valueLabel.getText(), "1.00 s");
    // Pan 0.3 lies 0.2 left of the centre at 0.5, which is 40 % of that side, hence "L40".
    EXPECT_EQ (board.knobs[1]->valueLabel.getText(), "L40");
}
