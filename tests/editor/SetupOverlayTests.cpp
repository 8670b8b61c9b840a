/*
 * Drives a SetupOverlay, built on a real processor's parameters, through its layout, update
 * messages, mouse presses and parameter bindings. The fixture gives each test a fresh processor
 * and overlay, and the tests read the overlay's widgets and bounds directly. Changes that travel
 * through the message queue, such as triggered clicks and parameter writes, need
 * paneltest::deliverPendingMessages() before the widgets are read; direct calls and synchronous
 * notifications do not.
 */
#include "PanelTestSupport.h"
#include "editor/SetupOverlay.h"
#include "editor/TervaneLookAndFeel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace
{
using Rect = juce::Rectangle<int>;
using tervane::updater::UpdateInfo;

class SetupOverlayTest : public ::testing::Test
{
protected:
    // The variable is set before anything is constructed, so no update server is configured by the
    // time the processor and overlay exist.
    void SetUp() override
    {
        ::setenv ("ORVEL_UPDATE_URL", "", 1);
        processor = std::make_unique<OrvelAudioProcessor>();
        overlay = std::make_unique<SetupOverlay> (processor->apvts);
        overlay->setLookAndFeel (&lookAndFeel);
        overlay->setBounds (0, 0, 1180, 760);
        overlay->setVisible (true);
    }

    // The overlay drops its look-and-feel and goes first, then the update thread gets up to 20
    // seconds to end. Only after that are its posted messages delivered, while the message loop
    // still exists; delivering earlier could leave a late result in the queue.
    void TearDown() override
    {
        overlay->setLookAndFeel (nullptr);
        overlay.reset();
        tervane::updater::OrvelUpdateChecker::getInstance().waitForThreadToExit (20000);
        paneltest::deliverPendingMessages();
    }

    // Takes a point in the overlay's own coordinates and calls mouseDown directly. JUCE's hit
    // testing is bypassed, so the overlay receives the press even where a child widget covers that
    // point.
    void press (juce::Point<int> where)
    {
        const auto now = juce::Time::getCurrentTime();
        const auto position = where.toFloat();
        overlay->mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), position, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, overlay.get(), overlay.get(), now, position, now, 1, false });
    }

    juce::String status() const { return overlay->statusLabel.getText(); }

    // Declared first so that it is destroyed last: the members below are JUCE objects that need
    // the message manager alive.
    juce::ScopedJuceInitialiser_GUI juce;
    TervaneLookAndFeel lookAndFeel;
    std::unique_ptr<OrvelAudioProcessor> processor;
    std::unique_ptr<SetupOverlay> overlay;
};
} // namespace

TEST_F (SetupOverlayTest, CardLayoutAtTheDefaultAndSmallestWindow)
{
    auto& o = *overlay;
    // Each entry holds a function, not a rectangle, because the bounds must be read again after
    // every resize. Expected values are measured from the card's top-left corner. The two columns
    // are 327 wide with 22 around them: 22 + 327 = 349, the second starts at 371 and ends at 698,
    // which leaves 22 of the card's 720.
    const std::vector<std::pair<std::function<Rect()>, Rect>> relativeToCard {
        { [&]
          { return o.spilloverHeadingBounds; },
          { 22, 76, 327, 14 } },
        { [&]
          { return o.spilloverToggle.getBounds(); },
          { 152, 98, 120, 28 } },
        { [&]
          { return o.fadeInSlider.getBounds(); },
          { 152, 136, 197, 28 } },
        { [&]
          { return o.tailSlider.getBounds(); },
          { 152, 174, 197, 28 } },
        { [&]
          { return o.midiHeadingBounds; },
          { 371, 76, 327, 14 } },
        { [&]
          { return o.midiChannelBox.getBounds(); },
          { 501, 98, 197, 30 } },
        { [&]
          { return o.updatesHeadingBounds; },
          { 501, 134, 197, 14 } },
        { [&]
          { return o.statusLabel.getBounds(); },
          { 501, 152, 197, 18 } },
        // The install button is as wide as its label (73 pixels in the button font) and
        // 8 on each side; the check button keeps the rest of the row, less the 8 gap.
        { [&]
          { return o.checkButton.getBounds(); },
          { 501, 170, 100, 26 } },
        { [&]
          { return o.updateNowButton.getBounds(); },
          { 609, 170, 89, 26 } },
        { [&]
          { return o.tableBounds; },
          { 22, 240, 676, 220 } },
        { [&]
          { return o.closeButton.getBounds(); },
          { 558, 474, 140, 30 } },
    };

    struct Size
    {
        int w, h;
        Rect card;
    };
    // The card keeps its 720 by 520 size and is centred: (1180 - 720) / 2 = 230 and (760 - 520) /
    // 2 = 120. At 1181 by 761 the halves are 230.5 and 120.5, and the expected origin stays at
    // 230, 120, so the odd pixel falls to the right and bottom.
    for (const auto& s : { Size { 1180, 760, { 230, 120, 720, 520 } }, Size { 944, 608, { 112, 44, 720, 520 } }, Size { 1181, 761, { 230, 120, 720, 520 } } })
    {
        o.setSize (s.w, s.h);
        EXPECT_EQ (o.cardBounds, s.card) << s.w;
        for (const auto& [actual, expected] : relativeToCard)
            EXPECT_EQ (actual() - s.card.getPosition(), expected) << s.w << " " << expected.toString();
    }
}

// The steps form one sequence on one overlay: each starts from the state the previous one left, so
// reordering them changes what is expected. Clicking install, for instance, leaves the text alone
// and disables the button until a download result arrives.
TEST_F (SetupOverlayTest, StatusTextsForEachUpdateStep)
{
    auto& o = *overlay;
    EXPECT_EQ (status(), "Orvel Delay v1.0.0");
    EXPECT_FALSE (o.updateNowButton.isVisible());

    UpdateInfo newer;
    newer.updateAvailable = true;
    newer.latestVersion = "1.4.2";
    UpdateInfo upToDate;
    // Left at its defaults: no update and no error is what the overlay reports as the latest
    // version being installed.
    UpdateInfo failed;
    failed.error = "Servidor respondeu HTTP 503";

    struct Step
    {
        const char* name;
        std::function<void()> call;
        const char* text;
        bool checkEnabled, installVisible, installEnabled;
    };
    // Progress is cut down to whole percents and not clamped: 0.999 gives 99% and 1.5 gives 150%.
    // A failed download shows its own message, or a general one when that is empty, and enables
    // the install button again for another try. A failed check hides the install button even
    // though an earlier check had found a version.
    const Step steps[] {
        { "started", [&]
          { o.updateCheckStarted(); },
          "Verificando atualizações...",
          false,
          false,
          true },
        { "newer", [&]
          { o.updateCheckFinished (newer); },
          "Nova versão 1.4.2 disponível!",
          true,
          true,
          true },
        { "install clicked", [&]
          { o.updateNowButton.triggerClick(); },
          "Nova versão 1.4.2 disponível!",
          true,
          true,
          false },
        { "progress 0.999", [&]
          { o.updateDownloadProgress (0.999f); },
          "Baixando: 99%",
          true,
          true,
          false },
        { "progress 1.5", [&]
          { o.updateDownloadProgress (1.5f); },
          "Baixando: 150%",
          true,
          true,
          false },
        { "download failed silently", [&]
          { o.updateDownloadFinished (false, {}); },
          "Falha no download.",
          true,
          true,
          true },
        { "download failed", [&]
          { o.updateDownloadFinished (false, juce::String::fromUTF8 ("Assinatura inválida")); },
          "Assinatura inválida",
          true,
          true,
          true },
        { "download done", [&]
          { o.updateDownloadFinished (true, {}); },
          "Instalador iniciado! Feche a DAW para concluir.",
          true,
          true,
          true },
        { "failed check", [&]
          { o.updateCheckFinished (failed); },
          "Servidor respondeu HTTP 503",
          true,
          false,
          true },
        { "newer again", [&]
          { o.updateCheckFinished (newer); },
          "Nova versão 1.4.2 disponível!",
          true,
          true,
          true },
        { "up to date", [&]
          { o.updateCheckFinished (upToDate); },
          "Versão mais recente instalada.",
          true,
          false,
          true },
    };

    for (const auto& s : steps)
    {
        s.call();
        // triggerClick() only posts the click, so without this the "install clicked" step would be
        // checked before its handler had run.
        paneltest::deliverPendingMessages();
        // The texts hold accented letters, and JUCE's plain const char* constructor expects ASCII,
        // hence fromUTF8.
        EXPECT_EQ (status(), juce::String::fromUTF8 (s.text)) << s.name;
        EXPECT_EQ (o.checkButton.isEnabled(), s.checkEnabled) << s.name;
        EXPECT_EQ (o.updateNowButton.isVisible(), s.installVisible) << s.name;
        EXPECT_EQ (o.updateNowButton.isEnabled(), s.installEnabled) << s.name;
    }
}

TEST_F (SetupOverlayTest, PressOutsideTheCardHidesItAndOnTheCardDoesNot)
{
    auto& o = *overlay;
    const auto card = o.cardBounds;

    struct Case
    {
        juce::Point<int> where;
        bool staysVisible;
    };
    // The card covers x 230 to 949 and y 120 to 639, as getRight() and getBottom() are one past
    // the last pixel. So (949, 639) keeps the overlay open, while x = 950, y = 640 and x = 229
    // each hide it.
    for (const auto& c : { Case { card.getCentre(), true }, Case { card.getPosition(), true }, Case { card.getBottomRight() - juce::Point<int> (1, 1), true }, Case { o.tableBounds.getCentre() + card.getPosition(), true }, Case { { 10, 10 }, false }, Case { { card.getRight(), card.getCentreY() }, false }, Case { { card.getCentreX(), card.getBottom() }, false }, Case { card.getPosition() - juce::Point<int> (1, 0), false } })
    {
        // An earlier case may have hidden the overlay, so each one starts by showing it again.
        o.setVisible (true);
        press (c.where);
        EXPECT_EQ (o.isVisible(), c.staysVisible) << c.where.toString();
    }

    // Hiding keeps the status and the widgets as they were.
    o.updateCheckFinished ([]
                           { UpdateInfo i; i.updateAvailable = true; i.latestVersion = "2.0.0"; return i; }());
    o.setVisible (true);
    o.closeButton.triggerClick();
    paneltest::deliverPendingMessages();
    EXPECT_FALSE (o.isVisible());
    EXPECT_EQ (status(), juce::String::fromUTF8 ("Nova versão 2.0.0 disponível!"));
    EXPECT_TRUE (o.updateNowButton.isVisible());
    EXPECT_TRUE (o.closeButton.getToggleState());
}

TEST_F (SetupOverlayTest, SpilloverToggleFollowsTheParameterAndGatesTheTailSlider)
{
    auto& o = *overlay;
    ASSERT_TRUE (o.spilloverToggle.getToggleState());
    EXPECT_EQ (o.spilloverToggle.getButtonText(), "Enabled");
    EXPECT_TRUE (o.tailSlider.isEnabled());

    paneltest::setPlain (*processor, "spillover", 0.0f);
    paneltest::deliverPendingMessages();
    EXPECT_EQ (o.spilloverToggle.getButtonText(), "Disabled");
    EXPECT_FALSE (o.tailSlider.isEnabled());
    // Only the tail slider depends on the toggle; the fade-in stays usable with spillover off.
    EXPECT_TRUE (o.fadeInSlider.isEnabled());

    o.spilloverToggle.triggerClick();
    paneltest::deliverPendingMessages();
    EXPECT_EQ (paneltest::plain (*processor, "spillover"), 1.0f);
    EXPECT_EQ (o.spilloverToggle.getButtonText(), "Enabled");
    EXPECT_TRUE (o.tailSlider.isEnabled());

    // A stored "off" shows from the start.
    overlay->setLookAndFeel (nullptr);
    paneltest::setPlain (*processor, "spillover", 0.0f);
    // The old overlay is destroyed by this assignment, which leaves `o` dangling; the checks below
    // must go through the pointer. No messages are delivered before them, so the "off" state has
    // to come from construction itself.
    overlay = std::make_unique<SetupOverlay> (processor->apvts);
    overlay->setLookAndFeel (&lookAndFeel);
    EXPECT_EQ (overlay->spilloverToggle.getButtonText(), "Disabled");
    EXPECT_FALSE (overlay->tailSlider.isEnabled());
}

TEST_F (SetupOverlayTest, ControlsAreBoundToTheirParameters)
{
    auto& o = *overlay;
    // One entry for all channels plus 16 single ones. The assertion stops the test here if the
    // count is wrong, before items are read by index.
    ASSERT_EQ (o.midiChannelBox.getNumItems(), 17);
    EXPECT_EQ (o.midiChannelBox.getItemText (0), "Omni (All Channels)");
    EXPECT_EQ (o.midiChannelBox.getItemText (16), "Channel 16");

    // JUCE reserves id 0 for "nothing selected", so ids run one above the parameter value: id 4
    // stores 3. The synchronous notification writes the parameter before the next line reads it.
    o.midiChannelBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (paneltest::plain (*processor, "midi_channel"), 3.0f);

    // This is the opposite direction, from parameter to slider, and it needs the queue delivered.
    // The tolerance of 1 leaves room for rounding between the normalised and the plain value.
    paneltest::setPlain (*processor, "spill_tail_ms", 1500.0f);
    paneltest::deliverPendingMessages();
    EXPECT_NEAR (o.tailSlider.getValue(), 1500.0, 1.0);
    EXPECT_TRUE (o.tailSlider.getTextFromValue (o.tailSlider.getValue()).endsWith (" ms"));

    o.fadeInSlider.setValue (200.0, juce::sendNotificationSync);
    EXPECT_NEAR (paneltest::plain (*processor, "spill_fade_in"), 200.0f, 1.0f);
}

TEST_F (SetupOverlayTest, PrintedMidiTableMatchesTheMidiMap)
{
    const auto& rows = SetupOverlay::midiTableRows();
    // Asserted first because the checks below index up to row 8. The keys and phrases are
    // literals, so a change to a printed row has to be repeated here.
    ASSERT_EQ (rows.size(), 9u);
    EXPECT_STREQ (rows.front().key, "PC 0..4");
    EXPECT_TRUE (juce::String (rows.front().description).contains ("01..05"));
    EXPECT_TRUE (juce::String (rows.front().description).contains ("PC 5..127"));
    EXPECT_STREQ (rows[7].key, "CC 14..17");
    EXPECT_TRUE (juce::String (rows[7].description).contains ("CC 22"));
    EXPECT_STREQ (rows[8].key, "CC 18..21");
    EXPECT_TRUE (juce::String (rows[8].description).contains ("CC 23"));
    EXPECT_STREQ (rows[6].key, "CC 7");
}
