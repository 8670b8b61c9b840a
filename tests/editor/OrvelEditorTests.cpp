/*
 * Exercises the whole editor window against a real processor: size rules and column layout, the
 * save mark, preset saving and loading, the update notice and the setup overlay. Tests act through
 * parameters, through widgets or by calling the editor's own methods, then let the message loop
 * run and compare widgets, the LCD's record, files or rendered pixels. Several tests follow one
 * path: a parameter change reaches a panel's widget, the record behind the LCD is updated, and the
 * save button lights. Button clicks are asynchronous, so a test has to pump or wait before it
 * looks at their effect.
 */
#include "../updater/UpdaterTestSupport.h"
#include "RealWindowTestSupport.h"
#include "WindowTestSupport.h"
#include "editor/EditorFonts.h"
#include "editor/Palette.h"
#include "processor/presets/Preset.h"
#include "processor/presets/PresetFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using Rect = juce::Rectangle<int>;
using windowtest::EditorTest;

// Gives black when the area is empty. Glyph edges are blended with the ground, so the brightest
// pixel is the best sample of a light text's true colour.
juce::Colour brightestIn (const juce::Image& image, Rect area)
{
    auto brightest = juce::Colours::black;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() > brightest.getPerceivedBrightness())
                brightest = image.getPixelAt (x, y);

    return brightest;
}

/** The colour of a button's text as the window shows it: the brightest pixel inside its
    outline, in a snapshot of the whole window. */
juce::Colour textColourOf (juce::Component& window, juce::Component& button)
{
    return brightestIn (windowtest::render (window), window.getLocalArea (&button, button.getLocalBounds().reduced (3)));
}

// The folder's listing order is not fixed, so the names are sorted, ignoring case, to allow
// comparison with a literal list. Subfolders are neither listed nor searched.
juce::StringArray fileNamesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        names.add (f.getFileName());
    names.sort (true);
    return names;
}
} // namespace

TEST_F (EditorTest, CreateEditorGivesTheFullWindowAtItsDefaultSizeWithItsSizeRules)
{
    // createEditor hands over ownership as a plain pointer, which the fixture's editor then holds.
    auto* created = processor->createEditor();
    editor.reset (dynamic_cast<OrvelAudioProcessorEditor*> (created));
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->getBounds(), Rect (0, 0, 1180, 760));
    EXPECT_TRUE (editor->isResizable());
    EXPECT_NE (editor->resizableCorner, nullptr);

    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    // The limits are 80 % and 150 % of the default size: 1180 x 0.8 = 944 and 760 x 0.8 = 608,
    // then 1770 and 1140.
    EXPECT_EQ (limits->getMinimumWidth(), 944);
    EXPECT_EQ (limits->getMinimumHeight(), 608);
    EXPECT_EQ (limits->getMaximumWidth(), 1770);
    EXPECT_EQ (limits->getMaximumHeight(), 1140);
    EXPECT_DOUBLE_EQ (limits->getFixedAspectRatio(), 1180.0 / 760.0);

    // A host asking for sizes outside the limits or off the ratio gets them corrected.
    struct Case
    {
        Rect asked, expected;
    };
    for (const auto& c : { Case { { 0, 0, 400, 300 }, { 0, 0, 944, 608 } },
                           Case { { 0, 0, 3000, 2000 }, { 0, 0, 1770, 1140 } } })
    {
        auto bounds = c.asked;
        // The last four flags say which edges are being dragged: not top or left, but bottom and
        // right. The origin therefore stays at (0, 0) and the size takes up the correction.
        limits->checkBounds (bounds, editor->getBounds(), Rect (0, 0, 10000, 10000), false, false, true, true);
        EXPECT_EQ (bounds, c.expected) << c.asked.toString();
    }

    // The tooltips the panels set need a tooltip window to appear at all.
    int tooltipWindows = 0;
    for (auto* child : editor->getChildren())
        tooltipWindows += dynamic_cast<juce::TooltipWindow*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (tooltipWindows, 1);
}

TEST_F (EditorTest, ColumnsAndHeaderButtonAtDefaultSmallestAndLargestSize)
{
    auto& e = openEditor();

    struct Case
    {
        int w, h;
        Rect a, centre, b, button;
    };
    // The centre keeps its 312 pixels, and the rest after margins of 22 and gaps of 14 is halved:
    // 1180 - 44 - 28 - 312 = 796, or 398 each. At 1181 the remainder is 797, giving 398 and 399.
    // Column height is the window's less 136, and the button ends 22 pixels from the right edge.
    const Case cases[] {
        { 1180, 760, { 22, 92, 398, 624 }, { 434, 92, 312, 624 }, { 760, 92, 398, 624 }, { 1008, 24, 150, 30 } },
        { 944, 608, { 22, 92, 280, 472 }, { 316, 92, 312, 472 }, { 642, 92, 280, 472 }, { 772, 24, 150, 30 } },
        { 1770, 1140, { 22, 92, 693, 1004 }, { 729, 92, 312, 1004 }, { 1055, 92, 693, 1004 }, { 1598, 24, 150, 30 } },
        // An odd remainder goes to line B.
        { 1181, 760, { 22, 92, 398, 624 }, { 434, 92, 312, 624 }, { 760, 92, 399, 624 }, { 1009, 24, 150, 30 } },
    };

    for (const auto& c : cases)
    {
        // One editor goes through all the sizes, so a layout that depended on the size before
        // would show up. Setting the size directly bypasses the ratio limit, which is why 1181 x
        // 760 is possible.
        e.setSize (c.w, c.h);
        const auto context = juce::String (c.w) + " x " + juce::String (c.h);
        EXPECT_EQ (e.enginePanelA.getBounds(), c.a) << context;
        EXPECT_EQ (e.centerPanel.getBounds(), c.centre) << context;
        EXPECT_EQ (e.enginePanelB.getBounds(), c.b) << context;
        EXPECT_EQ (e.setupButton.getBounds(), c.button) << context;
        EXPECT_EQ (e.setupOverlay.getBounds(), Rect (0, 0, c.w, c.h)) << context;
    }
}

TEST_F (EditorTest, FooterRateText)
{
    struct Case
    {
        double rate;
        const char* text;
    };
    // The rate is shown in kHz with one decimal, so 22050 rounds up to 22.1. Zero and negative
    // rates, as before a host has set one, read as 48.0.
    for (const auto& c : { Case { 44100.0, "44.1 KHZ" }, Case { 48000.0, "48.0 KHZ" }, Case { 96000.0, "96.0 KHZ" }, Case { 22050.0, "22.1 KHZ" }, Case { 88200.0, "88.2 KHZ" }, Case { 192000.0, "192.0 KHZ" }, Case { 0.0, "48.0 KHZ" }, Case { -1.0, "48.0 KHZ" } })
        EXPECT_EQ (OrvelEditor::sampleRateText (c.rate), c.text) << c.rate;
}

TEST_F (EditorTest, EngineChangesLightTheSaveMarkAndKnobsDoNot)
{
    auto& e = openEditor();
    auto& lcd = e.centerPanel.lcdState;
    ASSERT_FALSE (lcd.modified);

    // Knobs, subdivisions and the octave mode are not changes of character.
    for (const auto& [id, value] : { std::pair { "a_feedback", 0.9f }, { "b_subdiv", 5.0f }, { "a_oct_mode", 0.0f }, { "master_level", 0.5f } })
    {
        setPlain (id, value);
        // Pending updates must be delivered before checking that nothing lit; otherwise a late
        // mark would go unseen.
        pump();
        EXPECT_FALSE (lcd.modified) << id;
        EXPECT_FALSE (e.centerPanel.saveButton.getToggleState()) << id;
    }

    struct Case
    {
        const char* id;
        float value;
    };
    for (const auto& c : { Case { "a_algo", 4.0f }, Case { "b_pingpong", 1.0f }, Case { "a_reverse", 1.0f }, Case { "b_oct_enable", 1.0f }, Case { "a_enable", 0.0f } })
    {
        // Loading a preset clears the mark, so each parameter has to light it by itself and can't
        // profit from the case before.
        e.loadFactoryPreset (1);
        ASSERT_FALSE (lcd.modified);
        setPlain (c.id, c.value);
        pump();
        EXPECT_TRUE (lcd.modified) << c.id;
        EXPECT_TRUE (e.centerPanel.saveButton.getToggleState()) << c.id;
        // The panel's record and the copy the LCD component draws from are separate objects, so
        // both are checked.
        EXPECT_TRUE (e.centerPanel.lcd.state.modified) << c.id;

        // The record follows the panels.
        EXPECT_EQ (lcd.algorithmA, e.enginePanelA.algorithmBox.getText()) << c.id;
        EXPECT_EQ (lcd.engineAOn, e.enginePanelA.footswitch.getToggleState()) << c.id;
        EXPECT_EQ (lcd.octaveBOn, e.enginePanelB.octaveToggle.getToggleState()) << c.id;
    }
}

TEST_F (EditorTest, AnEditorBuiltOffTheMessageThreadOpensUnmarked)
{
    // A VST3 host on Linux has the editor built before JUCE takes the host's thread as its
    // message thread, so every attachment's first synchronisation arrives later, as a
    // change of a widget to the value its parameter already has.
    std::atomic<bool> built { false };
    const auto build = [&]
    {
        // The lock is granted by the message thread, which must keep dispatching meanwhile.
        const juce::MessageManagerLock lock;
        editor.reset (dynamic_cast<OrvelEditor*> (processor->createEditor()));
        // Set last, so the waiting thread sees it only after the editor pointer has been stored.
        built = true;
    };
    std::thread builder (build);
    // Joining straight away would deadlock: the builder waits for the message thread, and the
    // message thread would wait for the builder.
    while (! built)
        pump();
    builder.join();
    // Delivers the updates that the attachments queued while the editor was built on the other
    // thread.
    pump();

    ASSERT_NE (editor, nullptr);
    auto& lcd = editor->centerPanel.lcdState;
    EXPECT_FALSE (lcd.modified);
    EXPECT_FALSE (editor->centerPanel.saveButton.getToggleState());

    // The late synchronisation still reaches the LCD record.
    EXPECT_TRUE (editor->enginePanelA.footswitch.getToggleState());
    EXPECT_EQ (lcd.algorithmA, editor->enginePanelA.algorithmBox.getText());
    EXPECT_EQ (lcd.algorithmB, editor->enginePanelB.algorithmBox.getText());
    EXPECT_FALSE (lcd.algorithmA.isEmpty());
    EXPECT_TRUE (lcd.engineAOn && lcd.engineBOn);

    // A real change afterwards, here a user's pick in the box, still lights the mark.
    editor->enginePanelA.algorithmBox.setSelectedItemIndex (4, juce::sendNotificationSync);
    // The box's zero-based item index is the parameter's value.
    EXPECT_EQ ((int) plain ("a_algo"), 4);
    EXPECT_TRUE (lcd.modified);
    EXPECT_TRUE (editor->centerPanel.saveButton.getToggleState());
}

TEST_F (EditorTest, PresetActionsClearTheSaveMarkExceptExport)
{
    auto& e = openEditor();
    const auto desktop = home.getChildFile ("Desktop");
    ASSERT_TRUE (desktop.createDirectory());

    const auto goodFile = home.getChildFile ("good.orvel");
    ASSERT_TRUE (Preset::capture ("Good", *processor).saveToFile (goodFile));
    const auto junkFile = home.getChildFile ("junk.orvel");
    ASSERT_TRUE (junkFile.replaceWithText ("not json at all"));

    struct Case
    {
        const char* name;
        std::function<void()> action;
        bool modifiedAfter;
    };
    // Actions that complete a load or a save end with the mark cleared. An export leaves it lit,
    // and so do an import that fails, a cancelled dialog (an empty File) and an id with no factory
    // preset.
    const Case cases[] {
        { "factory load", [&]
          { e.loadFactoryPreset (3); },
          false },
        { "save", [&]
          { e.savePreset (1); },
          false },
        { "save as", [&]
          { e.finishSaveAs (home.getChildFile ("Mine.orvel")); },
          false },
        { "import", [&]
          { e.finishImport (goodFile); },
          false },
        { "export", [&]
          { e.finishExport (desktop.getChildFile ("Out.orvel")); },
          true },
        { "import of a non-JSON file", [&]
          { e.finishImport (junkFile); },
          true },
        { "import of a missing file", [&]
          { e.finishImport (home.getChildFile ("gone.orvel")); },
          true },
        { "cancelled save as", [&]
          { e.finishSaveAs ({}); },
          true },
        { "factory id out of range", [&]
          { e.loadFactoryPreset (0); },
          true },
    };

    for (const auto& c : cases)
    {
        // Flips the switch from whatever the previous action left. Writing a fixed value could
        // repeat the current one, and then nothing would change and the mark would stay dark.
        setPlain ("a_pingpong", plain ("a_pingpong") > 0.5f ? 0.0f : 1.0f);
        pump();
        // Without a lit mark to begin with, the cases that expect it cleared would prove nothing.
        ASSERT_TRUE (e.centerPanel.lcdState.modified) << c.name;

        c.action();
        EXPECT_EQ (e.centerPanel.lcdState.modified, c.modifiedAfter) << c.name;
        EXPECT_EQ (e.centerPanel.saveButton.getToggleState(), c.modifiedAfter) << c.name;
        EXPECT_EQ (e.centerPanel.lcd.state.modified, c.modifiedAfter) << c.name;
    }
}

TEST_F (EditorTest, SaveWritesTheFactoryNameOrPresetAndTheIdIntoThePresetsFolder)
{
    auto& e = openEditor();
    setPlain ("a_feedback", 0.77f);

    // Ids count from 1, so 2 is the second factory preset and lends the file its name. Ids 0 and 7
    // have no factory entry and fall back to "Preset" and the number.
    e.savePreset (2);
    e.savePreset (0);
    e.savePreset (7);

    EXPECT_EQ (fileNamesIn (presetsFolder()), juce::StringArray ({ "Preset 0.orvel", "Preset 7.orvel", "Warm Vintage Tape.orvel" }));

    Preset saved;
    ASSERT_TRUE (Preset::loadFromFile (presetsFolder().getChildFile ("Warm Vintage Tape.orvel"), saved));
    EXPECT_EQ (saved.name, "Warm Vintage Tape");
    // The file holds the current parameter values under the factory name, not the factory sound.
    EXPECT_NEAR (saved.engineA.feedback, 0.77f, 1e-4f);
    EXPECT_EQ (getFactoryPresets()[1].name, "Warm Vintage Tape") << "the factory list never changes";

    // Saving again replaces the file without asking.
    setPlain ("a_feedback", 0.12f);
    e.savePreset (2);
    ASSERT_TRUE (Preset::loadFromFile (presetsFolder().getChildFile ("Warm Vintage Tape.orvel"), saved));
    EXPECT_NEAR (saved.engineA.feedback, 0.12f, 1e-4f);
}

TEST_F (EditorTest, SaveAsAndExportWriteTheChosenFileWithTheOrvelExtension)
{
    auto& e = openEditor();
    setPlain ("b_wet", 0.61f);

    // An extension the user typed is replaced, and a missing one is added. The preset's name
    // inside the file is the file name without its extension.
    e.finishSaveAs (home.getChildFile ("My Sound.txt"));
    e.finishExport (home.getChildFile ("Shared"));

    EXPECT_EQ (fileNamesIn (home), juce::StringArray ({ "My Sound.orvel", "Shared.orvel" }));

    for (const auto& [file, name] : { std::pair { "My Sound.orvel", "My Sound" }, { "Shared.orvel", "Shared" } })
    {
        Preset read;
        ASSERT_TRUE (Preset::loadFromFile (home.getChildFile (file), read)) << file;
        EXPECT_EQ (read.name, name);
        EXPECT_NEAR (read.engineB.wet, 0.61f, 1e-4f);
    }
}

TEST_F (EditorTest, ImportAppliesAGoodFileAndIgnoresABadOneKeepingTheBoxSelection)
{
    auto& e = openEditor();
    auto& panel = e.centerPanel;
    // Sent with a notification so that the choice is really applied and the LCD shows P04, which
    // the end of the test expects to survive the import.
    panel.presetBox.setSelectedId (4, juce::sendNotificationSync);
    pump();

    // Starts from the current sound and changes three fields, so each can be recognised after the
    // import. Routing 1 is the series setting, the opposite of the parallel default.
    auto sound = Preset::capture ("Imported", *processor);
    sound.engineA.algo = 7;
    sound.engineB.feedback = 0.123f;
    sound.routing = 1;
    const auto file = home.getChildFile ("sound.orvel");
    ASSERT_TRUE (sound.saveToFile (file));

    const auto junk = home.getChildFile ("junk.orvel");
    // This is valid JSON but an array, so it gets past the parser and has to be turned down for
    // its structure.
    ASSERT_TRUE (junk.replaceWithText ("[1, 2, 3]"));

    // Gives the editor an unsaved change, so a failed import can be seen to keep both the sound
    // and the lit mark.
    setPlain ("a_pingpong", 1.0f);
    pump();
    // Both captures use an empty name, so the comparison rests on the captured settings alone.
    const auto before = Preset::capture ("", *processor);
    const auto lcdBefore = panel.lcd.state;

    e.finishImport (junk);
    pump();
    EXPECT_EQ (Preset::capture ("", *processor), before);
    EXPECT_EQ (panel.lcd.state.algorithmA, lcdBefore.algorithmA);
    EXPECT_EQ (panel.lcd.state.parallel, lcdBefore.parallel);
    EXPECT_TRUE (panel.lcd.state.modified);

    e.finishImport (file);
    pump();
    EXPECT_EQ (processor->getParameterValue ("a_algo"), 7.0f);
    EXPECT_NEAR (plain ("b_feedback"), 0.123f, 1e-3f);
    EXPECT_EQ (panel.lcd.state.algorithmA, "Lo-Fi");
    EXPECT_FALSE (panel.lcd.state.parallel);
    EXPECT_FALSE (panel.lcd.state.modified);

    // The box and the LCD still name the factory preset selected before.
    EXPECT_EQ (panel.presetBox.getSelectedId(), 4);
    EXPECT_EQ (panel.lcd.state.presetNumber, "P04");
    EXPECT_EQ (panel.lcd.state.presetName, getFactoryPresets()[3].name);
    EXPECT_FALSE (presetsFolder().getChildFile ("sound.orvel").exists()) << "import copies nothing";
}

TEST_F (EditorTest, ChoosingAPresetInTheBoxAppliesIt)
{
    auto& e = openEditor();
    e.centerPanel.presetBox.setSelectedId (2, juce::sendNotificationSync);
    pump();
    // A second processor gets the same preset without any editor. Equal captures show that going
    // through the box gives the same result as applying the preset directly.
    auto reference = std::make_unique<OrvelAudioProcessor>();
    getFactoryPresets()[1].applyTo (*reference);
    EXPECT_EQ (Preset::capture ("", *processor), Preset::capture ("", *reference));
    EXPECT_EQ (e.centerPanel.lcd.state.presetName, "Warm Vintage Tape");
    EXPECT_FALSE (e.centerPanel.lcdState.modified);
}

TEST_F (EditorTest, HeaderButtonShowsTheUpdateNoticeInLightGoldUntilACheckFindsNone)
{
    updater_test::TestServer server (home);
    server.setDocument (R"({"version": "9.9.0", "win_installer": "Orvel-9.9.0.exe"})");
    ::setenv ("ORVEL_UPDATE_URL", server.base().toRawUTF8(), 1);

    // The update address has to be in the environment by now, because opening the window starts
    // the check.
    auto& e = openEditor();
    auto& overlay = e.setupOverlay;
    const auto notice = juce::String::fromUTF8 ("Setup / MIDI  \xe2\x80\xa2  UPDATE");

    // Before any result the button reads as every other one.
    EXPECT_TRUE (paneltest::closerTo (textColourOf (e, e.setupButton), Palette::textPrimary, Palette::goldLight));

    // The check starts as the window opens; should one from before still be running, it
    // refuses this one, and the user asks again.
    ASSERT_TRUE (updater_test::waitUntil ([&]
                                          {
                                              if (e.setupButton.getButtonText() == notice)
                                                  return true;
                                              // The button is disabled while a check runs, so this
                                              // asks again only when none is under way. The
                                              // condition is called repeatedly until the notice
                                              // appears.
                                              if (overlay.checkButton.isEnabled())
                                                  overlay.checkButton.triggerClick();
                                              return false; },
                                          20000));

    EXPECT_TRUE (paneltest::closerTo (textColourOf (e, e.setupButton), Palette::goldLight, Palette::textPrimary));

    // The other buttons keep the shared look, the install button too, whatever colour it
    // was given.
    EXPECT_TRUE (paneltest::closerTo (textColourOf (e, e.centerPanel.importButton), Palette::textPrimary, Palette::goldLight));
    e.setupButton.triggerClick();
    // The click is delivered later through the message loop, so the overlay is waited for before
    // its buttons are measured.
    ASSERT_TRUE (updater_test::waitUntil ([&]
                                          { return overlay.isVisible() && overlay.updateNowButton.isVisible(); },
                                          2000));
    for (auto* button : { &overlay.updateNowButton, &overlay.checkButton })
        EXPECT_TRUE (paneltest::closerTo (textColourOf (e, *button), Palette::textPrimary, Palette::goldLight)) << button->getButtonText();

    // A check that finds nothing newer gives the plain button.
    server.setDocument (R"({"version": "1.0.0"})");
    // The new document must be in place before this click, or the check would find 9.9.0 again.
    overlay.checkButton.triggerClick();
    ASSERT_TRUE (updater_test::waitUntil ([&]
                                          { return e.setupButton.getButtonText() == "Setup / MIDI"; },
                                          20000));
    // The open overlay covers the header button, so it has to be gone before the button's text
    // colour can be read from a snapshot.
    overlay.closeButton.triggerClick();
    ASSERT_TRUE (updater_test::waitUntil ([&]
                                          { return ! overlay.isVisible(); },
                                          2000));
    EXPECT_TRUE (paneltest::closerTo (textColourOf (e, e.setupButton), Palette::textSecondary, Palette::textPrimary));
}

TEST_F (EditorTest, SetupButtonShowsTheOverlayAboveEveryOtherChild)
{
    auto& e = openEditor();
    e.setVisible (true);
    EXPECT_FALSE (e.setupOverlay.isVisible());

    e.setupButton.triggerClick();
    pump();

    EXPECT_TRUE (e.setupOverlay.isVisible());
    // Children are held in drawing order, so a higher index means nearer the front.
    const auto overlayIndex = e.getIndexOfChildComponent (&e.setupOverlay);
    for (auto* child : e.getChildren())
    {
        // Always-on-top children are left out because JUCE keeps them in front of the others by
        // design.
        if (child != &e.setupOverlay && ! child->isAlwaysOnTop())
        {
            EXPECT_LT (e.getIndexOfChildComponent (child), overlayIndex) << child->getName();
        }
    }

    // The overlay covers the header button where they overlap.
    EXPECT_EQ (e.getComponentAt (e.setupButton.getBounds().getCentre()), &e.setupOverlay);
}

TEST_F (EditorTest, SetupValueBoxesTakeTheWindowsLookAndFeel)
{
    auto& e = openEditor();
    e.showSetup();
    const auto image = windowtest::render (e);

    for (auto* slider : { &e.setupOverlay.fadeInSlider, &e.setupOverlay.tailSlider })
    {
        // The slider creates its text box itself and offers no accessor for it, so the box is
        // found by type among the children.
        juce::Label* box = nullptr;
        for (auto* child : slider->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                box = label;
        ASSERT_NE (box, nullptr);

        // Light text on a see-through box with the scheme's outline, not the default scheme's.
        EXPECT_EQ (box->findColour (juce::Label::textColourId), Palette::textPrimary) << box->getText();
        EXPECT_TRUE (box->findColour (juce::Label::backgroundColourId).isTransparent()) << box->getText();
        EXPECT_EQ (box->findColour (juce::Label::outlineColourId), e.lookAndFeel.findColour (juce::Slider::textBoxOutlineColourId)) << box->getText();

        // On screen: the brightest pixel inside the outline is the text, in the primary text colour.
        const auto inside = e.getLocalArea (box, box->getLocalBounds().reduced (2));
        const auto brightest = brightestIn (image, inside);

        EXPECT_TRUE (paneltest::closerTo (brightest, Palette::textPrimary, juce::Colours::white)) << box->getText() << " " << brightest.toString();
        // The left edge at mid-height lies outside the text. Since the box is see-through, the
        // panel colour must show there.
        EXPECT_TRUE (paneltest::closerTo (image.getPixelAt (inside.getX(), inside.getCentreY()), Palette::inkPanel, juce::Colours::white)) << box->getText();
    }
}

TEST_F (EditorTest, RendersTheWholeWindowToPng)
{
    auto& e = openEditor();
    processor->setRateAndBufferSizeDetails (44100.0, 512);

    struct Shot
    {
        int w, h;
        bool overlay;
        const char* file;
    };
    for (const auto& s : { Shot { 1180, 760, false, "window-default.png" }, Shot { 944, 608, false, "window-smallest.png" }, Shot { 1770, 1140, false, "window-largest.png" }, Shot { 1180, 760, true, "window-setup.png" }, Shot { 944, 608, true, "window-setup-smallest.png" } })
    {
        // The same editor serves all five shots, so the overlay is explicitly hidden whenever a
        // shot does not want it.
        e.setSize (s.w, s.h);
        if (s.overlay)
            e.showSetup();
        else
            e.setupOverlay.setVisible (false);

        const auto image = windowtest::render (e);
        EXPECT_TRUE (paneltest::writePng (image, s.file)) << s.file;

        // The window background, and the dimmed card surround when the overlay is open.
        const auto corner = image.getPixelAt (s.w / 2, s.h - 8);
        EXPECT_TRUE (paneltest::closerTo (corner, Palette::inkWindow, Palette::goldLight)) << s.file;
    }
}

TEST_F (EditorTest, EveryButtonLabelFitsItsButtonAtTheDefaultSize)
{
    auto& e = openEditor();
    ASSERT_EQ (e.getBounds(), Rect (0, 0, 1180, 760));
    auto& lookAndFeel = e.getLookAndFeel();

    // The text width in the font the look-and-feel draws with, against the width it
    // draws in: a text button's whole width, a switch's width less the 42 pixels of the
    // switch and 10 at the right.
    const auto check = [&] (juce::Button& button, const juce::String& text)
    {
        float needed, available;

        if (auto* textButton = dynamic_cast<juce::TextButton*> (&button))
        {
            needed = lookAndFeel.getTextButtonFont (*textButton, button.getHeight()).getStringWidthFloat (text);
            available = (float) button.getWidth();
        }
        else
        {
            needed = sansFont (10.5f, true).getStringWidthFloat (text);
            // A switch narrower than 52 pixels has no room for text; zero then makes any caption
            // fail.
            available = (float) juce::jmax (0, button.getWidth() - 42 - 10);
        }

        EXPECT_LE (needed, available) << "\"" << text << "\" in a button " << button.getWidth() << " wide";
    };

    // Every text button and switch of the window with the text it has now...
    int buttons = 0;
    // A std::function rather than auto, because the lambda has to call itself for the nested
    // components.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            // Buttons of other types are not measured, but their children are still visited below.
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && (dynamic_cast<juce::TextButton*> (button) != nullptr || dynamic_cast<juce::ToggleButton*> (button) != nullptr))
            {
                check (*button, button->getButtonText());
                ++buttons;
            }
            visit (*child);
        }
    };
    visit (e);
    // Guards against a search that found nothing and so checked nothing.
    EXPECT_GT (buttons, 0);

    // ...and with the texts it takes in its other states.
    const std::pair<juce::Button*, const char*> otherStates[] {
        { &e.setupButton, "Setup / MIDI  \xe2\x80\xa2  UPDATE" },
        { &e.centerPanel.masterBypassButton, "      Master bypass" },
        { &e.setupOverlay.spilloverToggle, "Disabled" },
        { &e.setupOverlay.spilloverToggle, "Enabled" },
        { &e.enginePanelA.octaveToggle, "On" },
        { &e.enginePanelA.octaveToggle, "Off" },
    };
    for (const auto& [button, text] : otherStates)
        check (*button, juce::String::fromUTF8 (text));
}

TEST_F (EditorTest, ClickedEngineSwitchesLightTheSaveMarkAndADraggedKnobDoesNot)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    auto& e = openEditor();
    // Declared after the editor is open and destroyed at the end of the test, before the fixture
    // lets go of the editor.
    windowtest::RealWindow screen (e);
    ASSERT_TRUE (screen.isReady());
    auto& mark = e.centerPanel.saveButton;

    // Drags the knob's slider up from its centre, as a user turns it.
    const auto drag = [&] (LabeledKnob& knob)
    {
        const auto centre = knob.slider.getLocalBounds().getCentre();
        screen.press (knob.slider, centre);
        // Eight moves of 5 pixels up to 40, so the slider sees a continuous drag and not one jump.
        for (int dy = 5; dy <= 40; dy += 5)
            screen.dragTo (knob.slider, centre.translated (0, -dy));
        screen.release (knob.slider, centre.translated (0, -40));
    };

    struct Case
    {
        const char* name;
        std::function<void()> action;
        const char* parameter;
        bool lights;
    };
    // Eight switches that alter a line's character must light the mark; two knobs that merely
    // adjust it must not.
    const Case cases[] {
        { "line A ping-pong", [&]
          { e.enginePanelA.pingPongButton.triggerClick(); },
          "a_pingpong",
          true },
        { "line B ping-pong", [&]
          { e.enginePanelB.pingPongButton.triggerClick(); },
          "b_pingpong",
          true },
        { "line A reverse", [&]
          { e.enginePanelA.reverseButton.triggerClick(); },
          "a_reverse",
          true },
        { "line B reverse", [&]
          { e.enginePanelB.reverseButton.triggerClick(); },
          "b_reverse",
          true },
        { "line A octave switch", [&]
          { e.enginePanelA.octaveToggle.triggerClick(); },
          "a_oct_enable",
          true },
        { "line B octave switch", [&]
          { e.enginePanelB.octaveToggle.triggerClick(); },
          "b_oct_enable",
          true },
        { "line A footswitch", [&]
          { e.enginePanelA.footswitch.triggerClick(); },
          "a_enable",
          true },
        { "line B footswitch", [&]
          { e.enginePanelB.footswitch.triggerClick(); },
          "b_enable",
          true },
        { "line A feedback knob", [&]
          { drag (e.enginePanelA.feedbackKnob); },
          "a_feedback",
          false },
        { "time B knob", [&]
          { drag (e.centerPanel.timeBKnob); },
          "b_time",
          false },
    };

    for (const auto& c : cases)
    {
        // Save clears the mark.
        mark.triggerClick();
        // The click arrives asynchronously, so the mark has to be seen dark before the action;
        // otherwise the old light could be taken for the new one.
        ASSERT_TRUE (looktest::runUntil ([&]
                                         { return ! mark.getToggleState(); }))
            << c.name;

        // Read after the save, right before the action, so the wait below ends on a change this
        // action made.
        const auto before = plain (c.parameter);
        c.action();
        // Waiting for the parameter shows that the input really arrived. Otherwise a drag that
        // missed its knob would pass as one that rightly leaves the mark dark.
        ASSERT_TRUE (looktest::runUntil ([&]
                                         { return plain (c.parameter) != before; }))
            << c.name;

        EXPECT_EQ (mark.getToggleState(), c.lights) << c.name;
        EXPECT_EQ (e.centerPanel.lcd.state.modified, c.lights) << c.name;
    }
}
