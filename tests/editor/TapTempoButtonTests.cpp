#include "PanelTestSupport.h"
#include "RealWindowTestSupport.h"
#include "WindowTestSupport.h"
#include "editor/Palette.h"
#include "editor/TapTempoButton.h"
#include "editor/TervaneLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{
constexpr float defaultTime = 0.35f;

/** The normalised time of a delay period, as the parameters store it (step 0.001). */
float timeFor (double periodMs)
{
    return (float) juce::jlimit (0.0, 1.0, 0.5 * std::log10 (juce::jlimit (20.0, 2000.0, periodMs) / 20.0));
}

class TapTempoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pad.reset();
        processor = std::make_unique<OrvelAudioProcessor>();
        pad = std::make_unique<TapTempoButton> (processor->apvts);
        pad->setSize (96, 76);
        pad->stopTimer(); // the tests tick it themselves
        pad->millisecondCounter = [this]
        { return nowMs; };
        pad->millisecondCounterHiRes = [this]
        { return nowHiRes; };
    }

    void tapAt (juce::uint32 ms)
    {
        nowMs = ms;
        pad->registerTap();
    }

    void expectBothTimes (float expected, const juce::String& context)
    {
        EXPECT_NEAR (paneltest::plain (*processor, "a_time"), expected, 0.0006f) << context;
        EXPECT_NEAR (paneltest::plain (*processor, "b_time"), expected, 0.0006f) << context;
    }

    bool readOutLit() const { return pad->bpmField.findColour (juce::Label::textColourId) == Palette::goldLight; }

    juce::MouseEvent mouseEvent (juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, pad.get(), pad.get(), now, position, now, 1, false };
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<OrvelAudioProcessor> processor;
    std::unique_ptr<TapTempoButton> pad;
    juce::uint32 nowMs = 0;
    double nowHiRes = 0.0;
};
} // namespace

TEST_F (TapTempoTest, TapsSetBothTimesFromTheMeanOfTheLastIntervals)
{
    struct Case
    {
        const char* name;
        std::vector<juce::uint32> taps; // offsets in ms from the first tap
        float expected;
    };

    const Case cases[] = {
        { "one tap only arms", { 0 }, defaultTime },
        { "two taps", { 0, 500 }, timeFor (500) },
        { "five taps 500 apart", { 0, 500, 1000, 1500, 2000 }, timeFor (500) },
        { "a sixth 1000 later averages the last four", { 0, 500, 1000, 1500, 2000, 3000 }, timeFor (625) },
        { "the window slides", { 0, 200, 400, 600, 800, 1800, 2800 }, timeFor (600) },
        { "a too-fast tap is ignored but moves the reference", { 0, 100, 600 }, timeFor (500) },
        { "149 ms is too fast", { 0, 149 }, defaultTime },
        { "150 ms is accepted", { 0, 150 }, timeFor (150) },
        { "3000 ms is accepted and clamped to 2000", { 0, 3000 }, 1.0f },
        { "3001 ms writes nothing", { 0, 3001 }, defaultTime },
        { "a long gap after a series writes nothing", { 0, 500, 3501 }, timeFor (500) },
        { "a long gap starts a new series", { 0, 500, 3501, 3901 }, timeFor (400) },
    };

    for (const auto& c : cases)
    {
        SetUp();
        const juce::uint32 start = 100000;

        for (auto t : c.taps)
            tapAt (start + t);

        expectBothTimes (c.expected, c.name);
    }
}

TEST_F (TapTempoTest, PressingThePadTapsAndSinksTheReadOut)
{
    EXPECT_EQ (pad->bpmField.getBounds(), juce::Rectangle<int> (6, 50, 84, 18));

    nowMs = 5000;
    pad->mouseDown (mouseEvent ({ 48.0f, 20.0f }));
    EXPECT_EQ (pad->bpmField.getY(), 51);
    pad->mouseUp (mouseEvent ({ 48.0f, 20.0f }));
    EXPECT_EQ (pad->bpmField.getY(), 50);

    nowMs = 5500;
    pad->mouseDown (mouseEvent ({ 48.0f, 20.0f }));
    pad->mouseUp (mouseEvent ({ 48.0f, 20.0f }));
    expectBothTimes (timeFor (500), "two presses");
    EXPECT_EQ (pad->bpmField.getText(), "599 BPM"); // the read-out follows on the next tick

    pad->timerCallback();
    EXPECT_EQ (pad->bpmField.getText(), "120 BPM");

    // The pad's double-click opens the typed entry.
    pad->mouseDoubleClick (mouseEvent ({ 48.0f, 20.0f }));
    EXPECT_TRUE (pad->bpmField.isBeingEdited());
    pad->bpmField.hideEditor (true);
}

namespace
{
/** The whole editor in a real window: the BPM field is opened, typed into and committed
    with the mouse and the keyboard, as a user does. */
class TypedTempoTest : public windowtest::EditorTest
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        windowtest::EditorTest::SetUp();
        screen = std::make_unique<windowtest::RealWindow> (openEditor());
        ASSERT_TRUE (screen->isReady());
    }

    void TearDown() override
    {
        screen.reset();
        if (processor != nullptr)
            windowtest::EditorTest::TearDown();
    }

    TapTempoButton::BpmField& field() { return editor->centerPanel.tapTempo.bpmField; }

    /** Both times back at the default, as a host would set them, and the read-out with them. */
    void resetTimes()
    {
        for (auto* id : { "a_time", "b_time" })
            processor->apvts.getParameter (id)->setValueNotifyingHost (defaultTime);
        ASSERT_TRUE (readOutBecomes ("599 BPM"));
    }

    bool readOutBecomes (const juce::String& text)
    {
        return looktest::runUntil ([&]
                                   { return ! field().isBeingEdited() && field().getText() == text; });
    }

    juce::TextEditor* openField()
    {
        screen->click (field());
        return field().getCurrentTextEditor();
    }

    void expectBothTimes (float expected, const juce::String& context)
    {
        EXPECT_NEAR (plain ("a_time"), expected, 0.0006f) << context;
        EXPECT_NEAR (plain ("b_time"), expected, 0.0006f) << context;
    }

    std::unique_ptr<windowtest::RealWindow> screen;
};
} // namespace

TEST_F (TypedTempoTest, ATypedTempoTakesOnEveryWayOfCommittingIt)
{
    struct Typed
    {
        const char* keys;
        const char* shown; // what the field holds after the keys
        float expected;
        const char* readOut;
    };

    const Typed typed[] = {
        { "120", "120", timeFor (60000.0 / 120.0), "120 BPM" },
        { "3000", "3000", timeFor (60000.0 / 3000.0), "3000 BPM" },
        { "20", "20", timeFor (60000.0 / 20.0), "30 BPM" }, // 3000 ms, clamped to 2000 ms
        { "25", "25", timeFor (60000.0 / 25.0), "30 BPM" }, // 2400 ms, clamped to 2000 ms
        { "19.5", "19.5", defaultTime, "599 BPM" },
        { "3001", "3001", defaultTime, "599 BPM" },
        { "1.2.3", "1.2.3", defaultTime, "599 BPM" }, // reads as 1.2
        { "abc", "", defaultTime, "599 BPM" }, // letters are refused; an empty field reads as 0
    };

    struct Commit
    {
        const char* name;
        std::function<void()> commit;
    };

    const Commit commits[] = {
        { "Return", [this]
          { screen->key (juce::KeyPress (juce::KeyPress::returnKey)); } },
        { "Tab", [this]
          { screen->key (juce::KeyPress (juce::KeyPress::tabKey)); } },
        { "a press outside the field", [this]
          { screen->click (editor->centerPanel.lcd); } },
    };

    for (const auto& commit : commits)
    {
        for (const auto& t : typed)
        {
            const auto context = juce::String (t.keys) + " and " + commit.name;
            resetTimes();

            auto* textEditor = openField();
            ASSERT_NE (textEditor, nullptr) << context;
            screen->type (t.keys);
            EXPECT_EQ (textEditor->getText(), t.shown) << context;

            commit.commit();
            // The text editor reports the commit through its message queue.
            EXPECT_TRUE (looktest::runUntil ([this]
                                             { return ! field().isBeingEdited(); }))
                << context;
            expectBothTimes (t.expected, context);
            EXPECT_TRUE (readOutBecomes (t.readOut)) << context << ": " << field().getText();
        }
    }
}

TEST_F (TypedTempoTest, TheFieldOpensOnTheBareNumberFreezesAndTakesOnlyDigits)
{
    ASSERT_TRUE (readOutBecomes ("599 BPM"));

    auto* textEditor = openField();
    ASSERT_NE (textEditor, nullptr);
    EXPECT_EQ (textEditor->getText(), "599");
    EXPECT_EQ (textEditor->getHighlightedText(), "599");

    // The read-out stays frozen while the user types, even when the time moves.
    processor->apvts.getParameter ("a_time")->setValueNotifyingHost (timeFor (500));
    editor->centerPanel.tapTempo.timerCallback(); // a tick of the pad's clock
    EXPECT_TRUE (field().isBeingEdited());
    EXPECT_EQ (field().getText(), "599 BPM");

    // At most six characters of digits and points.
    screen->type ("1a2.3.456");
    EXPECT_EQ (textEditor->getText(), "12.3.4");

    // 12.3.4 reads as 12.3 BPM, out of range: the read-out comes back, now for the new time.
    screen->key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (readOutBecomes ("120 BPM")) << field().getText();
    EXPECT_NEAR (plain ("a_time"), timeFor (500), 0.0006f);
    EXPECT_NEAR (plain ("b_time"), defaultTime, 0.0006f);

    // Escape writes nothing; the read-out comes back for the time set meanwhile.
    openField();
    screen->type ("60");
    processor->apvts.getParameter ("a_time")->setValueNotifyingHost (timeFor (200));
    screen->key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (readOutBecomes ("300 BPM")) << field().getText();
    EXPECT_NEAR (plain ("a_time"), timeFor (200), 0.0006f);
    EXPECT_NEAR (plain ("b_time"), defaultTime, 0.0006f);

    openField();
    screen->type ("60");
    screen->key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (readOutBecomes ("60 BPM")) << field().getText();
    expectBothTimes (timeFor (1000), "typed 60");
}

TEST_F (TapTempoTest, FlashAndBeatLampLightTheReadOut)
{
    // "a_time" 0.5 is a 200 ms period; the lamp is lit for the first 18 % of it.
    processor->apvts.getParameter ("a_time")->setValueNotifyingHost (0.5f);

    struct Case
    {
        float time;
        double clockMs;
        bool lit;
    };

    const Case beats[] = {
        { 0.5f, 20000.0, true }, // phase 0: full
        { 0.5f, 20018.0, true }, // phase 0.09: half
        { 0.5f, 20030.0, false }, // phase 0.15: below the 0.3 threshold
        { 0.5f, 20100.0, false }, // phase 0.5: dark
        { 0.0f, 20001.0, true }, // 20 ms period, phase 0.05
        { 0.0f, 20010.0, false }, // phase 0.5
        { 1.0f, 21000.0, false }, // 2000 ms period, phase 0.5
        { 1.0f, 20100.0, true }, // phase 0.05
    };

    for (const auto& c : beats)
    {
        SetUp();
        processor->apvts.getParameter ("a_time")->setValueNotifyingHost (c.time);
        nowHiRes = c.clockMs;
        pad->timerCallback();
        EXPECT_EQ (readOutLit(), c.lit) << c.time << " at " << c.clockMs;
    }

    // A tap flashes: 0.8 per tick, lit while above 0.3 (five ticks), dark on the sixth.
    SetUp();
    processor->apvts.getParameter ("a_time")->setValueNotifyingHost (0.5f);
    nowHiRes = 20100.0;
    tapAt (1000);

    for (int tick = 1; tick <= 5; ++tick)
    {
        pad->timerCallback();
        EXPECT_TRUE (readOutLit()) << tick;
    }

    pad->timerCallback();
    EXPECT_FALSE (readOutLit());
}

TEST_F (TapTempoTest, RendersThePad)
{
    TervaneLookAndFeel lnf;
    pad->setLookAndFeel (&lnf);
    processor->apvts.getParameter ("a_time")->setValueNotifyingHost (0.5f);

    nowHiRes = 20100.0; // lamp dark
    pad->timerCallback();
    const auto idle = pad->createComponentSnapshot (pad->getLocalBounds(), true, 2.0f);

    nowHiRes = 20000.0; // lamp lit
    pad->timerCallback();
    const auto lit = pad->createComponentSnapshot (pad->getLocalBounds(), true, 2.0f);
    pad->setLookAndFeel (nullptr);

    // The lamp's core at (48, 17), at twice the size.
    EXPECT_GT (lit.getPixelAt (96, 34).getBrightness(), idle.getPixelAt (96, 34).getBrightness() + 0.5f);
    EXPECT_TRUE (paneltest::writePng (idle, "tap-idle-2x.png"));
    EXPECT_TRUE (paneltest::writePng (lit, "tap-lit-2x.png"));
}
