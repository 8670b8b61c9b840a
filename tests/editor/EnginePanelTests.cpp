/*
 * Checks an engine panel against a real processor: the bounds, visibility, captions, value texts,
 * callbacks and drawing of its controls. The tests write parameters with paneltest::setPlain and
 * read the panel's public widgets straight afterwards, because changes made on the message thread
 * reach the panel synchronously. Only a simulated click needs its messages delivered first. Some
 * tests set parameters before building the panel, to check what construction picks up, while
 * others change them on a living panel, to check what it follows. Panels are bound to the
 * processor's parameter tree, so each must be destroyed before the processor.
 */
#include "PanelTestSupport.h"
#include "editor/EnginePanel.h"
#include "editor/Palette.h"
#include "editor/TervaneLookAndFeel.h"
#include "editor/ValueFormatters.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
using Rect = juce::Rectangle<int>;

// Gives each test a fresh processor, so parameter changes do not carry over from one test to the
// next. Within a test they do persist, even across several panels.
class EnginePanelTest : public ::testing::Test
{
protected:
    void SetUp() override { processor = std::make_unique<OrvelAudioProcessor>(); }

    // The line, 'a' or 'b', selects which set of parameters the panel binds to. setSize triggers
    // the layout, so the bounds can be read as soon as this returns, without a window. The default
    // size is the one most layout cases use.
    std::unique_ptr<EnginePanel> makePanel (char line, int width = 398, int height = 624)
    {
        auto panel = std::make_unique<EnginePanel> (processor->apvts, line);
        panel->setSize (width, height);
        return panel;
    }

    // Gives every control a short name, which the layout table and the visibility sets use as
    // their key. The pointers belong to the panel and are valid only while it lives. A control
    // added here but to neither visibility set is expected to stay hidden for every algorithm.
    static std::map<juce::String, juce::Component*> controls (EnginePanel& p)
    {
        return {
            { "modRate", &p.modRateKnob },
            { "modDepth", &p.modDepthKnob },
            { "feedback", &p.feedbackKnob },
            { "tone", &p.toneKnob },
            { "dry", &p.dryKnob },
            { "wet", &p.wetKnob },
            { "lowCut", &p.lowCutKnob },
            { "highCut", &p.highCutKnob },
            { "pan", &p.panKnob },
            { "feedbackB", &p.feedbackBKnob },
            { "filter", &p.filterKnob },
            { "heads", &p.headsKnob },
            { "output", &p.outputKnob },
            { "pitch", &p.pitchKnob },
            { "density", &p.densityKnob },
            { "pattern", &p.patternKnob },
            { "sweep", &p.sweepKnob },
            { "ducking", &p.duckingKnob },
            { "saturation", &p.saturationKnob },
            { "pingPong", &p.pingPongButton },
            { "reverse", &p.reverseButton },
            { "algorithm", &p.algorithmBox },
            { "subdiv", &p.subdivisionBox },
            { "subdivB", &p.subdivisionBBox },
            { "octMode", &p.octaveModeBox },
            { "octToggle", &p.octaveToggle },
            { "octLevel", &p.octaveLevelKnob },
            { "octFeedback", &p.octaveFeedbackKnob },
            { "octDry", &p.octaveDryKnob },
            { "footswitch", &p.footswitch },
        };
    }

    // Declared before the processor so that it is destroyed after it: JUCE must be running for the
    // processor's whole life.
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<OrvelAudioProcessor> processor;
};

// One panel size and algorithm with the bounds to expect, each as x, y, width, height. Controls
// left out of the map are not checked, so later rows can list only what differs.
struct LayoutCase
{
    int algorithm;
    int width, height;
    std::map<juce::String, Rect> expected;
};

// The numbers follow from 18 px side margins. At width 398 that leaves 398 - 36 = 362: four
// columns of 90, two of 181, or three of 120. In the octave row the last column takes the
// remainder, 122, and ends at 380; in the grid the remainder stays empty, so four columns end at
// 378. The footswitch is 180 wide and centred, (398 - 180) / 2 = 109, and sits 14 above the bottom
// edge: 624 - 14 - 100 = 510. At 280 x 472 the same sums give 50 and 358.
const LayoutCase layoutCases[] = {
    { 0, 398, 624, { { "algorithm", { 178, 14, 140, 30 } }, { "subdiv", { 324, 14, 56, 30 } }, { "feedback", { 18, 62, 90, 78 } }, { "tone", { 108, 62, 90, 78 } }, { "wet", { 198, 62, 90, 78 } }, { "dry", { 288, 62, 90, 78 } }, { "modRate", { 18, 150, 90, 78 } }, { "modDepth", { 108, 150, 90, 78 } }, { "lowCut", { 198, 150, 90, 78 } }, { "highCut", { 288, 150, 90, 78 } }, { "ducking", { 18, 238, 181, 78 } }, { "pan", { 199, 238, 181, 78 } }, { "pingPong", { 48, 328, 147, 26 } }, { "reverse", { 203, 328, 147, 26 } }, { "octToggle", { 18, 402, 96, 26 } }, { "octMode", { 122, 402, 258, 26 } }, { "octLevel", { 18, 434, 120, 68 } }, { "octFeedback", { 138, 434, 120, 68 } }, { "octDry", { 258, 434, 122, 68 } }, { "footswitch", { 109, 510, 180, 100 } } } },
    { 2, 398, 624, { { "saturation", { 18, 238, 120, 78 } }, { "ducking", { 138, 238, 120, 78 } }, { "pan", { 258, 238, 120, 78 } } } },
    { 3, 398, 624, { { "algorithm", { 148, 14, 118, 30 } }, { "subdiv", { 271, 14, 52, 30 } }, { "subdivB", { 328, 14, 52, 30 } }, { "feedback", { 18, 71, 90, 82 } }, { "feedbackB", { 108, 71, 90, 82 } }, { "filter", { 198, 71, 90, 82 } }, { "wet", { 288, 71, 90, 82 } }, { "modRate", { 18, 167, 90, 82 } }, { "modDepth", { 108, 167, 90, 82 } }, { "dry", { 198, 167, 90, 82 } }, { "tone", { 288, 167, 90, 82 } }, { "heads", { 18, 263, 181, 82 } }, { "output", { 199, 263, 181, 82 } }, { "footswitch", { 109, 510, 180, 100 } } } },
    { 4, 398, 624, { { "feedback", { 18, 54, 90, 72 } }, { "pitch", { 198, 134, 90, 72 } }, { "density", { 288, 134, 90, 72 } }, { "lowCut", { 18, 214, 181, 72 } }, { "highCut", { 199, 214, 181, 72 } }, { "pan", { 18, 294, 120, 70 } }, { "pingPong", { 150, 316, 111, 26 } }, { "reverse", { 269, 316, 111, 26 } } } },
    { 5, 398, 624, { { "feedback", { 18, 71, 90, 82 } }, { "lowCut", { 198, 167, 90, 82 } }, { "pattern", { 18, 263, 181, 82 } }, { "pan", { 199, 263, 181, 82 } } } },
    { 6, 398, 624, { { "sweep", { 18, 238, 181, 78 } }, { "pan", { 199, 238, 181, 78 } }, { "pingPong", { 48, 328, 147, 26 } } } },
    { 7, 398, 624, { { "pan", { 160, 238, 78, 78 } }, { "pingPong", { 48, 328, 147, 26 } } } },
    { 8, 398, 624, { { "pan", { 160, 238, 78, 78 } } } },
    // The smallest window: the grid is 176 high, so row 2 is cut to 76 and row 3 and the switches get no height.
    { 0, 280, 472, { { "algorithm", { 60, 14, 140, 30 } }, { "subdiv", { 206, 14, 56, 30 } }, { "feedback", { 18, 56, 61, 78 } }, { "dry", { 201, 56, 61, 78 } }, { "modRate", { 18, 144, 61, 76 } }, { "ducking", { 18, 220, 122, 0 } }, { "pan", { 140, 220, 122, 0 } }, { "pingPong", { 48, 220, 88, 0 } }, { "reverse", { 144, 220, 88, 0 } }, { "octToggle", { 18, 250, 96, 26 } }, { "octMode", { 122, 250, 140, 26 } }, { "octLevel", { 18, 282, 81, 68 } }, { "octFeedback", { 99, 282, 81, 68 } }, { "octDry", { 180, 282, 82, 68 } }, { "footswitch", { 50, 358, 180, 100 } } } },
    { 3, 280, 472, { { "algorithm", { 44, 14, 104, 30 } }, { "subdiv", { 153, 14, 52, 30 } }, { "subdivB", { 210, 14, 52, 30 } }, { "feedback", { 18, 56, 61, 82 } }, { "modRate", { 18, 152, 61, 68 } }, { "heads", { 18, 220, 122, 0 } } } },
};
} // namespace

TEST_F (EnginePanelTest, LaysOutEachAlgorithmAtDefaultAndSmallestSize)
{
    for (const auto& c : layoutCases)
    {
        // Set before the panel is built, so these cases test the layout made from the stored
        // algorithm, not a relayout after a switch.
        paneltest::setPlain (*processor, "a_algo", (float) c.algorithm);
        auto panel = makePanel ('a', c.width, c.height);
        auto byName = controls (*panel);

        // at() throws on a name that controls() lacks, so a misspelt key in the table fails the
        // test instead of passing unnoticed.
        for (const auto& [name, rect] : c.expected)
            EXPECT_EQ (byName.at (name)->getBounds(), rect) << "algorithm " << c.algorithm << " at " << c.width << " x " << c.height << ": " << name;
    }
}

TEST_F (EnginePanelTest, OctaveHeadingStripFollowsTheLayout)
{
    // The strip hangs from the bottom edge: 624 - 242 = 382 and 472 - 242 = 230. Its width is the
    // panel's less both 18 px margins, 362 and 244.
    EXPECT_EQ (makePanel ('a')->getOctaveSectionBounds(), Rect (18, 382, 362, 14));
    EXPECT_EQ (makePanel ('a', 280, 472)->getOctaveSectionBounds(), Rect (18, 230, 244, 14));
}

TEST_F (EnginePanelTest, ShowsOnlyTheControlsOfTheSelectedAlgorithm)
{
    const std::set<juce::String> always { "feedback", "tone", "dry", "wet", "modRate", "modDepth", "algorithm", "subdiv", "octMode", "octToggle", "octLevel", "octFeedback", "octDry", "footswitch" };
    // What each algorithm shows on top of the common set. Algorithm 3 is the odd one: it has
    // neither the cuts, pan nor the two switches, but brings a second subdivision and feedback.
    // Algorithm 5 also goes without the two switches.
    const std::map<int, std::set<juce::String>> extra {
        { 0, { "lowCut", "highCut", "pan", "ducking", "pingPong", "reverse" } },
        { 1, { "lowCut", "highCut", "pan", "ducking", "pingPong", "reverse" } },
        { 2, { "lowCut", "highCut", "pan", "ducking", "saturation", "pingPong", "reverse" } },
        { 3, { "subdivB", "feedbackB", "filter", "heads", "output" } },
        { 4, { "lowCut", "highCut", "pan", "pitch", "density", "pingPong", "reverse" } },
        { 5, { "lowCut", "highCut", "pan", "pattern" } },
        { 6, { "lowCut", "highCut", "pan", "sweep", "pingPong", "reverse" } },
        { 7, { "lowCut", "highCut", "pan", "pingPong", "reverse" } },
        { 8, { "lowCut", "highCut", "pan", "pingPong", "reverse" } },
    };

    // One panel stepped through every algorithm, and back to the first, so stale visibility would show.
    auto panel = makePanel ('b');

    // The last steps test both directions: going from 8 to 3 must hide the low cut, and going from
    // 3 to 0 must bring it back.
    for (auto algorithm : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 3, 0 })
    {
        paneltest::setPlain (*processor, "b_algo", (float) algorithm);

        // Goes through all the controls, not just the expected ones, so a control that should be
        // hidden but shows also fails. isVisible reads the component's own flag, which works
        // without the panel being on screen.
        for (const auto& [name, component] : controls (*panel))
        {
            const auto shown = always.count (name) > 0 || extra.at (algorithm).count (name) > 0;
            EXPECT_EQ (component->isVisible(), shown) << "algorithm " << algorithm << ": " << name;
        }
    }
}

TEST_F (EnginePanelTest, CaptionsAndValueTextsFollowTheAlgorithm)
{
    // The captions and formatters to expect for one algorithm. The tone and feedback knobs change
    // only their captions here, while the two modulation knobs may change their formatters as
    // well.
    struct Case
    {
        int algorithm;
        const char *feedback, *tone, *rate, *depth;
        LabeledKnob::Formatter rateFormat, depthFormat;
    };

    const Case cases[] = {
        { 0, "Feedback", "Tone", "MOD RATE", "MOD DEPTH", formatModRate, formatPercent },
        { 1, "Feedback", "Tone", "MOD RATE", "MOD DEPTH", formatModRate, formatPercent },
        { 2, "Feedback", "Tone", "WOW", "FLUTTER", formatPercent, formatPercent },
        { 3, "Feed A", "Saturat.", "WOW", "FLUTTER", formatPercent, formatPercent },
        { 4, "Feedback", "Tone", "SIZE", "SPRAY", formatGrainSize, formatPercent },
        { 5, "Feedback", "Tone", "TAPS", "SPREAD", formatTapCount, formatPercent },
        { 6, "Feedback", "Tone", "FREQ", "RESO", formatBandFrequency, formatPercent },
        { 7, "Feedback", "Tone", "BITS", "RATE", formatBitDepth, formatSampleRate },
        { 8, "Feedback", "Tone", "ATTACK", "DEPTH", formatSwellAttack, formatPercent },
    };

    // Both values stay fixed while the algorithm changes. A knob that keeps its old formatter is
    // therefore caught only where the two formatters give different texts for the same value.
    paneltest::setPlain (*processor, "a_mod_rate", 0.62f);
    paneltest::setPlain (*processor, "a_mod_depth", 0.37f);
    auto panel = makePanel ('a');

    for (const auto& c : cases)
    {
        paneltest::setPlain (*processor, "a_algo", (float) c.algorithm);

        EXPECT_EQ (panel->feedbackKnob.nameLabel.getText(), c.feedback) << c.algorithm;
        EXPECT_EQ (panel->toneKnob.nameLabel.getText(), c.tone) << c.algorithm;
        EXPECT_EQ (panel->modRateKnob.nameLabel.getText(), c.rate) << c.algorithm;
        EXPECT_EQ (panel->modDepthKnob.nameLabel.getText(), c.depth) << c.algorithm;
        // The expected text comes from the formatter itself, so this checks which formatter the
        // knob uses and that it was reapplied on the switch, not whether the text is right.
        EXPECT_EQ (panel->modRateKnob.valueLabel.getText(), c.rateFormat (0.62f)) << c.algorithm;
        EXPECT_EQ (panel->modDepthKnob.valueLabel.getText(), c.depthFormat (0.37f)) << c.algorithm;
        // The test never writes feedback, so 0.45 is the value a new processor starts with. It
        // must read the same under every algorithm.
        EXPECT_EQ (panel->feedbackKnob.valueLabel.getText(), formatPercent (0.45f)) << c.algorithm;
    }

    // The fixed formatters of the other knobs.
    paneltest::setPlain (*processor, "a_pattern", 0.8f);
    paneltest::setPlain (*processor, "a_sweep", 0.0f);
    EXPECT_EQ (panel->patternKnob.valueLabel.getText(), formatPatternName (0.8f));
    EXPECT_EQ (panel->sweepKnob.valueLabel.getText(), formatSweep (0.0f));
    // Output and pan are not written either: 0.667 and 0.5 stand for their starting values.
    EXPECT_EQ (panel->outputKnob.valueLabel.getText(), formatOutputTrim (0.667f));
    EXPECT_EQ (panel->panKnob.valueLabel.getText(), formatPan (0.5f));
    EXPECT_EQ (panel->footswitch.label, "DELAY A");
    EXPECT_EQ (makePanel ('b')->footswitch.label, "DELAY B");
}

TEST_F (EnginePanelTest, DoubleClickValues)
{
    auto panel = makePanel ('a');

    // Density shows only for algorithm 4 and the second feedback only for algorithm 3, so at least
    // one knob here is hidden whatever is selected. Hidden knobs must have their return value too.
    // Output is compared with 2/3 to within 1e-6, so a rounded 0.667 would fail.
    const std::pair<LabeledKnob*, double> cases[] = {
        { &panel->feedbackKnob, 0.45 },
        { &panel->modRateKnob, 0.25 },
        { &panel->dryKnob, 1.0 },
        { &panel->feedbackBKnob, 0.35 },
        { &panel->densityKnob, 0.25 },
        { &panel->octaveDryKnob, 1.0 },
        { &panel->outputKnob, 2.0 / 3.0 },
        { &panel->pitchKnob, 0.5 },
        { &panel->sweepKnob, 0.0 },
        { &panel->duckingKnob, 0.0 },
        { &panel->saturationKnob, 0.3 },
    };

    for (const auto& [knob, value] : cases)
    {
        EXPECT_TRUE (knob->slider.isDoubleClickReturnEnabled()) << knob->nameLabel.getText();
        EXPECT_NEAR (knob->slider.getDoubleClickReturnValue(), value, 1e-6) << knob->nameLabel.getText();
    }

    // A double-click on Sweep turns the sweep off rather than back to its default.
    auto& sweep = panel->sweepKnob.slider;
    // Stands in for the mouse gesture. The synchronous notification makes the attachment write the
    // parameter before the next line reads it.
    sweep.setValue (sweep.getDoubleClickReturnValue(), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (paneltest::plain (*processor, "a_sweep"), 0.0f);
    EXPECT_EQ (panel->sweepKnob.valueLabel.getText(), formatSweep (0.0f));
}

TEST_F (EnginePanelTest, OnChangeFiresOnlyForAlgorithmSwitchesAndFootswitch)
{
    struct Case
    {
        const char* id;
        float value;
        int calls;
    };

    // The rows run in order on one processor and build on each other. The last row makes no call
    // only because the first already set algorithm 3, and the click after the loop depends on
    // a_enable having been left at 0. The b_ and master rows check that panel A ignores parameters
    // outside its own line.
    const Case cases[] = {
        { "a_algo", 3.0f, 1 },
        { "a_pingpong", 1.0f, 1 },
        { "a_reverse", 1.0f, 1 },
        { "a_oct_enable", 1.0f, 1 },
        { "a_enable", 0.0f, 1 },
        { "a_feedback", 0.9f, 0 },
        { "a_mod_rate", 0.9f, 0 },
        { "a_time", 0.7f, 0 },
        { "a_subdiv", 5.0f, 0 },
        { "a_subdiv_b", 5.0f, 0 },
        { "a_oct_mode", 0.0f, 0 },
        { "a_oct_level", 0.1f, 0 },
        { "b_algo", 5.0f, 0 },
        { "b_enable", 0.0f, 0 },
        { "master_bypass", 1.0f, 0 },
        { "a_algo", 3.0f, 0 }, // no change, no call
    };

    auto panel = makePanel ('a');
    int calls = 0;
    // Set after the panel is built, so calls made during construction would not be counted.
    panel->onChange = [&]
    { ++calls; };

    for (const auto& c : cases)
    {
        // Cleared for every row, so each count covers a single parameter write.
        calls = 0;
        paneltest::setPlain (*processor, c.id, c.value);
        EXPECT_EQ (calls, c.calls) << c.id << " = " << c.value;
    }

    // A user's click on a switch goes the same way and writes the parameter.
    calls = 0;
    // The click is queued, so the pending messages must be delivered before the count is read. The
    // table left the line off, hence the switch turns it on and the parameter ends at 1.
    panel->footswitch.triggerClick();
    paneltest::deliverPendingMessages();
    EXPECT_EQ (calls, 1);
    EXPECT_FLOAT_EQ (paneltest::plain (*processor, "a_enable"), 1.0f);
}

TEST_F (EnginePanelTest, OctaveSwitchDimsItsKnobsButNotTheModeBox)
{
    auto panel = makePanel ('b');
    const auto modeBefore = panel->octaveModeBox.getSelectedItemIndex();

    // Checks the whole octave section for one switch state, so that turning it off again is held
    // to the same rules as the starting state.
    auto expectOctave = [&] (bool on)
    {
        EXPECT_EQ (panel->octaveToggle.getButtonText(), on ? "On" : "Off");

        for (auto* knob : { &panel->octaveLevelKnob, &panel->octaveFeedbackKnob, &panel->octaveDryKnob })
        {
            // The tone is kept as a property on the slider: 1 while the octave is on, 3 while it
            // is off.
            EXPECT_EQ ((int) knob->slider.getProperties()["tone"], on ? 1 : 3);
            // The casts give the list a single element type; a braced list of slider and label
            // pointers would not compile.
            for (auto* part : { (juce::Component*) &knob->slider, (juce::Component*) &knob->nameLabel, (juce::Component*) &knob->valueLabel })
                EXPECT_FLOAT_EQ (part->getAlpha(), on ? 1.0f : 0.4f);
            // The knob itself must stay opaque. A child is drawn with its parent's alpha applied
            // as well, so dimming both would give 0.4 x 0.4 = 0.16.
            EXPECT_FLOAT_EQ (knob->getAlpha(), 1.0f);
        }

        EXPECT_FLOAT_EQ (panel->octaveModeBox.getAlpha(), 1.0f);
        EXPECT_EQ (panel->octaveModeBox.getSelectedItemIndex(), modeBefore);
    };

    // Nothing has been written yet, so this checks that the dimming is applied at construction and
    // not only on a change.
    expectOctave (false);
    paneltest::setPlain (*processor, "b_oct_enable", 1.0f);
    expectOctave (true);
    paneltest::setPlain (*processor, "b_oct_enable", 0.0f);
    expectOctave (false);
}

TEST_F (EnginePanelTest, StoredStateShowsFromTheStart)
{
    // All four are written before the panel exists. No change arrives afterwards, so the panel has
    // to read the current values while it is being built.
    paneltest::setPlain (*processor, "a_algo", 3.0f);
    paneltest::setPlain (*processor, "a_oct_enable", 1.0f);
    paneltest::setPlain (*processor, "a_enable", 0.0f);
    paneltest::setPlain (*processor, "a_subdiv_b", 7.0f);

    auto panel = makePanel ('a');

    EXPECT_EQ (panel->algorithmBox.getText(), "Dual Reelix");
    EXPECT_TRUE (panel->subdivisionBBox.isVisible());
    // Index 7 of the subdivision list is the one that reads 1/16.
    EXPECT_EQ (panel->subdivisionBBox.getText(), "1/16");
    EXPECT_EQ (panel->feedbackKnob.nameLabel.getText(), "Feed A");
    EXPECT_EQ (panel->octaveToggle.getButtonText(), "On");
    EXPECT_FALSE (panel->footswitch.getToggleState());
}

TEST_F (EnginePanelTest, BypassedLineDarkensThePanelAboveTheFootswitchStrip)
{
    TervaneLookAndFeel lnf;
    auto panel = makePanel ('a');
    // Set before the first snapshot, so both images are drawn the same way and differ only through
    // the bypass.
    panel->setLookAndFeel (&lnf);

    const auto on = panel->createComponentSnapshot (panel->getLocalBounds());
    paneltest::setPlain (*processor, "a_enable", 0.0f);
    const auto off = panel->createComponentSnapshot (panel->getLocalBounds());
    panel->setLookAndFeel (nullptr);

    // Bare background at the left margin: darker above h - 110, unchanged below.
    EXPECT_LT (off.getPixelAt (8, 300).getBrightness(), on.getPixelAt (8, 300).getBrightness());
    // The edge lies at 624 - 110 = 514, so 513 and 515 are the pixels on either side of it. At x =
    // 8 the probe is left of the 18 px margin, where no control can hide the background.
    EXPECT_LT (off.getPixelAt (8, 513).getBrightness(), on.getPixelAt (8, 513).getBrightness());
    EXPECT_EQ (off.getPixelAt (8, 515), on.getPixelAt (8, 515));
    EXPECT_EQ (off.getPixelAt (8, 600), on.getPixelAt (8, 600));
}

TEST_F (EnginePanelTest, RendersPanelsToPng)
{
    TervaneLookAndFeel lnf;

    struct Shot
    {
        char line;
        int algorithm;
        bool enabled;
        bool octave;
        const char* file;
    };

    // Several shots reuse a line, so each sets all three parameters. The last one, for instance,
    // must switch off the octave that the granular shot turned on for line A.
    const Shot shots[] = {
        { 'a', 0, true, false, "engine-a-digital.png" },
        { 'b', 3, true, true, "engine-b-dual-reelix.png" },
        { 'a', 4, true, true, "engine-a-granular.png" },
        { 'b', 7, true, false, "engine-b-lofi.png" },
        { 'a', 2, false, false, "engine-a-bypassed.png" },
    };

    for (const auto& s : shots)
    {
        // Builds the parameter prefix from the line, so 'b' gives "b_" and then "b_algo".
        const juce::String prefix = juce::String::charToString ((juce::juce_wchar) s.line) + "_";
        paneltest::setPlain (*processor, prefix + "algo", (float) s.algorithm);
        paneltest::setPlain (*processor, prefix + "enable", s.enabled ? 1.0f : 0.0f);
        paneltest::setPlain (*processor, prefix + "oct_enable", s.octave ? 1.0f : 0.0f);

        auto panel = makePanel (s.line);
        panel->setLookAndFeel (&lnf);
        const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
        panel->setLookAndFeel (nullptr);

        // Only the width and the file write are checked. The picture itself is not compared with
        // anything, so a drawing error does not fail this test.
        EXPECT_EQ (image.getWidth(), 398);
        EXPECT_TRUE (paneltest::writePng (image, s.file)) << s.file;
    }
}
