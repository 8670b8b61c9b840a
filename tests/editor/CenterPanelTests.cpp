/*
 * Tests CenterPanel on a real OrvelAudioProcessor, covering its layout, preset stepping, routing,
 * file buttons, bypass display and knobs. Tests build the panel with makePanel, which wires its
 * callbacks to the selected and saved lists, then act on widgets or parameters and compare
 * widgets, display state and parameter values. A triggered click is posted as a message and not
 * run on the spot, so pump has to come between the click and the checks that depend on it.
 */
#include "LookTestSupport.h"
#include "PanelTestSupport.h"
#include "editor/CenterPanel.h"
#include "editor/Palette.h"
#include "editor/TervaneLookAndFeel.h"
#include "processor/presets/Preset.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Rect = juce::Rectangle<int>;

// GoogleTest constructs a new fixture for each test, so the recorded lists start empty and
// parameter changes do not carry over from one test to the next.
class CenterPanelTest : public ::testing::Test
{
protected:
    void SetUp() override { processor = std::make_unique<OrvelAudioProcessor>(); }

    // Kept apart from SetUp so that a test can change parameters before the panel exists. The
    // callbacks are attached after construction and record only what is reported from then on. The
    // reference is valid until the fixture goes or makePanel is called again.
    CenterPanel& makePanel (int height = 624)
    {
        panel = std::make_unique<CenterPanel> (processor->apvts);
        panel->setLookAndFeel (&lookAndFeel);
        panel->setSize (312, height);
        panel->onPresetSelected = [this] (int id)
        { selected.push_back (id); };
        panel->onSave = [this] (int id)
        { saved.push_back (id); };
        return *panel;
    }

    void TearDown() override
    {
        // The panel refers to lookAndFeel without owning it, so the link is cut while both still
        // exist. The pointer is null when a test never built a panel.
        if (panel != nullptr)
            panel->setLookAndFeel (nullptr);
    }

    static void pump() { paneltest::deliverPendingMessages(); }

    // Members are destroyed in reverse order, so JUCE's GUI has to be declared first to outlive
    // the rest, and the panel after the processor and the look and feel it uses.
    juce::ScopedJuceInitialiser_GUI juce;
    TervaneLookAndFeel lookAndFeel;
    std::unique_ptr<OrvelAudioProcessor> processor;
    std::unique_ptr<CenterPanel> panel;
    std::vector<int> selected, saved;
};
} // namespace

TEST_F (CenterPanelTest, LayoutAtTheDefaultSize)
{
    auto& p = makePanel();

    // Rectangles are x, y, width, height. Rows run from x = 16 to 296, that is 312 - 16. The four
    // file buttons have gaps of 6, and the last is 67 wide instead of 65 to end on that edge: 229
    // + 67 = 296. The master knob is centred between the time row, ending at 430, and the bypass
    // button at 572: 26 pixels are free on either side of its 90.
    const std::vector<std::pair<juce::Component*, Rect>> expected {
        { &p.prevButton, { 16, 14, 32, 32 } },
        { &p.presetBox, { 54, 14, 204, 32 } },
        { &p.nextButton, { 264, 14, 32, 32 } },
        { &p.saveButton, { 16, 54, 65, 24 } },
        { &p.saveAsButton, { 87, 54, 65, 24 } },
        { &p.importButton, { 158, 54, 65, 24 } },
        { &p.exportButton, { 229, 54, 67, 24 } },
        { &p.lcd, { 16, 88, 280, 186 } },
        { &p.parallelButton, { 16, 284, 140, 24 } },
        { &p.seriesButton, { 156, 284, 140, 24 } },
        { &p.spilloverToggle, { 91, 314, 130, 24 } },
        { &p.timeAKnob, { 16, 348, 84, 82 } },
        { &p.tapTempo, { 108, 351, 96, 76 } },
        { &p.timeBKnob, { 212, 348, 84, 82 } },
        { &p.masterKnob, { 111, 456, 90, 90 } },
        { &p.masterBypassButton, { 16, 572, 280, 38 } },
    };

    for (const auto& [component, rect] : expected)
        EXPECT_EQ (component->getBounds(), rect) << rect.toString();

    EXPECT_FALSE (p.routingBox.isVisible());
}

TEST_F (CenterPanelTest, MasterKnobStaysBetweenTheTimeRowAndTheBypassButtonAtEveryHeight)
{
    auto& p = makePanel();

    // From the smallest window (472) to the largest (1004); 594 is about 95 %.
    for (int height : { 472, 520, 560, 594, 600, 624, 800, 1004 })
    {
        p.setSize (312, height);
        const auto knob = p.masterKnob.getBounds();
        EXPECT_LE (knob.getWidth(), 90) << height;
        EXPECT_EQ (knob.getWidth(), knob.getHeight()) << height;
        // A knob of zero size is accepted where a height leaves no room for it, and its position
        // then means nothing.
        if (! knob.isEmpty())
        {
            EXPECT_GE (knob.getY(), p.timeAKnob.getBottom() + 8) << height;
            EXPECT_LE (knob.getBottom(), p.masterBypassButton.getY() - 8) << height;
        }
        EXPECT_EQ (p.masterBypassButton.getBottom(), height - 14) << height;
    }

    p.setSize (312, 800);
    // At 800 the knob must have its full size, so a layout that always hid it could not pass.
    EXPECT_EQ (p.masterKnob.getBounds().getWidth(), 90);
}

TEST_F (CenterPanelTest, PresetItemsAndPreviousNextWrapAround)
{
    auto& p = makePanel();
    ASSERT_EQ (p.presetBox.getNumItems(), 5);
    EXPECT_EQ (p.presetBox.getItemText (0), "01  " + getFactoryPresets()[0].name);
    EXPECT_EQ (p.presetBox.getItemText (4), "05  " + getFactoryPresets()[4].name);
    EXPECT_EQ (p.presetBox.getSelectedId(), 1);
    EXPECT_TRUE (selected.empty()) << "the constructor's selection is not reported";

    struct Case
    {
        int from;
        juce::Button* button;
        int to;
    };
    // Two cases wrap round the ends of the five items (5 to 1 and 1 to 5) and two take an ordinary
    // step in each direction.
    for (const auto& c : { Case { 5, &p.nextButton, 1 }, Case { 1, &p.prevButton, 5 }, Case { 2, &p.nextButton, 3 }, Case { 3, &p.prevButton, 2 } })
    {
        // The starting item is set silently and the list cleared, so that selected holds just what
        // the click reports: for 5 and next, exactly { 1 }. Ids count from 1 but the factory
        // presets from 0, hence the - 1 below.
        p.presetBox.setSelectedId (c.from, juce::dontSendNotification);
        selected.clear();
        c.button->triggerClick();
        pump();
        EXPECT_EQ (p.presetBox.getSelectedId(), c.to) << c.from;
        EXPECT_EQ (selected, std::vector<int> { c.to }) << c.from;
        EXPECT_EQ (p.lcdState.presetNumber, "P0" + juce::String (c.to));
        EXPECT_EQ (p.lcd.state.presetName, getFactoryPresets()[(size_t) c.to - 1].name);
    }

    // Choosing the selected item again reports nothing.
    selected.clear();
    // The last case above ended on item 2, so this is no change even though notification is asked
    // for.
    p.presetBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (selected.empty());

    // With one item, previous and next land on it again and report nothing.
    p.presetBox.clear (juce::dontSendNotification);
    p.presetBox.addItem ("only", 1);
    p.presetBox.setSelectedId (1, juce::dontSendNotification);
    p.nextButton.triggerClick();
    p.prevButton.triggerClick();
    pump();
    EXPECT_EQ (p.presetBox.getSelectedId(), 1);
    EXPECT_TRUE (selected.empty());
}

TEST_F (CenterPanelTest, RoutingButtonsWriteTheParameterAndFollowAutomation)
{
    auto& p = makePanel();
    ASSERT_TRUE (p.parallelButton.getToggleState());
    ASSERT_FALSE (p.seriesButton.getToggleState());

    p.seriesButton.triggerClick();
    pump();
    // Routing is 1 for series and 0 for parallel.
    EXPECT_EQ (paneltest::plain (*processor, "routing"), 1.0f);
    EXPECT_TRUE (p.seriesButton.getToggleState());
    EXPECT_FALSE (p.parallelButton.getToggleState());
    EXPECT_FALSE (p.lcd.state.parallel);

    // The button that is already on changes nothing.
    p.seriesButton.triggerClick();
    pump();
    // An ordinary toggle button would have switched off on the second click; these two must act as
    // a pair with one always on.
    EXPECT_TRUE (p.seriesButton.getToggleState());
    EXPECT_EQ (paneltest::plain (*processor, "routing"), 1.0f);

    // Automation switches the buttons and calls no callback.
    paneltest::setPlain (*processor, "routing", 0.0f);
    pump();
    EXPECT_TRUE (p.parallelButton.getToggleState());
    EXPECT_FALSE (p.seriesButton.getToggleState());
    EXPECT_TRUE (p.lcd.state.parallel);
    EXPECT_TRUE (selected.empty());
    EXPECT_TRUE (saved.empty());
}

TEST_F (CenterPanelTest, FileButtonsReportAndLeaveTheSaveMarkAlone)
{
    auto& p = makePanel();
    // The callbacks refer to these locals, so the clicks have to be delivered by the pump below,
    // while the counters still exist.
    int saveAs = 0, imports = 0, exports = 0;
    p.onSaveAs = [&]
    { ++saveAs; };
    p.onImport = [&]
    { ++imports; };
    p.onExport = [&]
    { ++exports; };

    // Item 3 differs from the initial item 1, so the id passed to onSave proves that the current
    // selection is used.
    p.presetBox.setSelectedId (3, juce::dontSendNotification);
    p.saveButton.triggerClick();
    p.saveAsButton.triggerClick();
    p.importButton.triggerClick();
    p.exportButton.triggerClick();
    pump();

    EXPECT_EQ (saved, std::vector<int> { 3 });
    EXPECT_EQ (saveAs, 1);
    EXPECT_EQ (imports, 1);
    EXPECT_EQ (exports, 1);
    EXPECT_FALSE (p.saveButton.getToggleState()) << "clicking Save does not toggle it";
    EXPECT_EQ (p.lcd.state.presetNumber, "P03");
}

TEST_F (CenterPanelTest, StoredBypassAndSpilloverShowFromTheStartAndFollowTheParameters)
{
    // Set before the panel is built, and checked without a pump, so its constructor has to pick up
    // the stored values itself.
    paneltest::setPlain (*processor, "master_bypass", 1.0f);
    paneltest::setPlain (*processor, "spillover", 0.0f);
    auto& p = makePanel();

    EXPECT_EQ (p.masterBypassButton.getButtonText(), "      Master bypass");
    EXPECT_TRUE (p.lcd.state.bypassed);
    EXPECT_FALSE (p.lcd.state.spillover);

    // Renders the whole panel again on each call and samples one pixel 22 in from the button's
    // left edge, at mid height: (38, 591) at the default size.
    const auto lampAt = [&p]
    {
        const auto image = looktest::render (p);
        return image.getPixelAt (p.masterBypassButton.getX() + 22, p.masterBypassButton.getBounds().getCentreY());
    };
    // Asks which of two colours the pixel is nearer to, so shading of the lamp does not matter.
    EXPECT_TRUE (paneltest::closerTo (lampAt(), Palette::warningAmber, Palette::okGreen));

    paneltest::setPlain (*processor, "master_bypass", 0.0f);
    paneltest::setPlain (*processor, "spillover", 1.0f);
    pump();
    EXPECT_EQ (p.masterBypassButton.getButtonText(), "      Master active");
    EXPECT_FALSE (p.lcd.state.bypassed);
    EXPECT_TRUE (p.lcd.state.spillover);
    EXPECT_TRUE (paneltest::closerTo (lampAt(), Palette::okGreen, Palette::warningAmber));
}

TEST_F (CenterPanelTest, TimeKnobsReturnToTheirOwnValueAndTheMasterToItsDefault)
{
    auto& p = makePanel();
    EXPECT_DOUBLE_EQ (p.timeAKnob.slider.getDoubleClickReturnValue(), 0.35);
    EXPECT_DOUBLE_EQ (p.timeBKnob.slider.getDoubleClickReturnValue(), 0.35);
    EXPECT_DOUBLE_EQ (p.masterKnob.slider.getDoubleClickReturnValue(), 1.0);

    // The knobs are bound: moving one writes its parameter.
    p.timeBKnob.slider.setValue (0.8, juce::sendNotificationSync);
    // Compared with a tolerance because the slider's double passes through a float parameter,
    // which cannot hold 0.8 exactly.
    EXPECT_NEAR (paneltest::plain (*processor, "b_time"), 0.8f, 1e-3f);
    p.masterKnob.slider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_NEAR (paneltest::plain (*processor, "master_level"), 0.5f, 1e-3f);
}
