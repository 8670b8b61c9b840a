/*
 * Presses real buttons in JUCE file dialogs and reads a window property back from the X server.
 * The dialog tests open the editor, click a panel button, poll the desktop for the dialog box,
 * work its child widgets and then wait for a file or a parameter to change. Clicks are delivered
 * through the message loop, so a result can be checked only after runUntil or pump. The icon test
 * needs no dialog: it hosts the editor in a bare component with its own native window.
 */
#include <gtest/gtest.h>

// These tests put real windows on the X server: JUCE's own file dialog and the editor's
// top-level window with its icon.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "LookTestSupport.h"
#include "RealWindowTestSupport.h"
#include "WindowTestSupport.h"
#include "processor/presets/Preset.h"
#include "processor/presets/PresetFiles.h"

#include <cstdlib>

namespace
{
// Searches depth first: a child is tested before its own descendants, and the parent itself is not
// tested. Gives nullptr when nothing matches.
template <typename Type>
Type* findChild (
    juce::Component& parent,
    const std::function<bool (Type&)>& matches = [] (Type&)
    { return true; })
{
    for (auto* child : parent.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*> (child); typed != nullptr && matches (*typed))
            return typed;
        if (auto* deeper = findChild<Type> (*child, matches))
            return deeper;
    }
    return nullptr;
}

class DesktopWindowTest : public windowtest::DesktopEditorTest
{
};

class PresetDialogTest : public windowtest::EditorTest
{
protected:
    void SetUp() override
    {
        // A skip returns from SetUp here, before the base class has set anything up.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        if (juce::FileChooser::isPlatformDialogAvailable())
            GTEST_SKIP() << "the desktop's own dialog would wait for a person";
        windowtest::EditorTest::SetUp();
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even after a skip in SetUp; a null processor then means there
        // is nothing to tear down.
        if (processor != nullptr)
            windowtest::EditorTest::TearDown();
    }

    // The dialog takes the keyboard focus when it opens.
    windowtest::FocusLock focusLock;

    /** The open file dialog, once it is on screen. */
    juce::FileChooserDialogBox* openDialog()
    {
        juce::FileChooserDialogBox* box = nullptr;
        // The dialog opens asynchronously, so the desktop list is scanned again on each poll. The
        // result stays null if no dialog appears in time.
        looktest::runUntil ([&box]
                            {
                                for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                                    if (auto* d = dynamic_cast<juce::FileChooserDialogBox*> (juce::Desktop::getInstance().getComponent (i)))
                                        box = d;
                                return box != nullptr; });
        return box;
    }

    /** Types a file name into the dialog and presses its Save or Open button. */
    static void choose (juce::FileChooserDialogBox& box, const juce::String& fileName, const juce::String& buttonText)
    {
        // A failed ASSERT leaves only this helper, so the calling test still runs on to its own
        // wait.
        auto* browser = findChild<juce::FileBrowserComponent> (box);
        ASSERT_NE (browser, nullptr);
        browser->setFileName (fileName);

        auto* button = findChild<juce::TextButton> (box, [&] (juce::TextButton& b)
                                                    { return b.getButtonText() == buttonText; });
        ASSERT_NE (button, nullptr) << buttonText;
        // The click is only queued here; the caller must wait for its effect.
        button->triggerClick();
    }
};
} // namespace

TEST_F (PresetDialogTest, SaveAsDialogStartsInThePresetsFolderAndWritesTheTypedName)
{
    auto& e = openEditor();
    setPlain ("a_feedback", 0.66f);
    setPlain ("a_reverse", 1.0f);
    pump();
    ASSERT_TRUE (e.centerPanel.lcdState.modified);

    e.centerPanel.saveAsButton.triggerClick();
    auto* box = openDialog();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (findChild<juce::FileBrowserComponent> (*box)->getRoot(), presetsFolder());

    choose (*box, "Night Drive", "Save");
    // The typed name has no extension, so this also checks that saving adds one.
    const auto written = presetsFolder().getChildFile ("Night Drive.orvel");
    ASSERT_TRUE (looktest::runUntil ([&]
                                     { return written.existsAsFile(); }));

    Preset read;
    ASSERT_TRUE (Preset::loadFromFile (written, read));
    EXPECT_EQ (read.name, "Night Drive");
    EXPECT_NEAR (read.engineA.feedback, 0.66f, 1e-4f);
    EXPECT_FALSE (e.centerPanel.lcdState.modified);
}

TEST_F (PresetDialogTest, ImportDialogReadsTheChosenFileAndCancelChangesNothing)
{
    auto& e = openEditor();
    auto sound = Preset::capture ("From Disk", *processor);
    sound.engineB.algo = 8;
    ASSERT_TRUE (sound.saveToFile (getPresetsFolder().getChildFile ("From Disk.orvel")));

    e.centerPanel.importButton.triggerClick();
    auto* box = openDialog();
    ASSERT_NE (box, nullptr);
    // The bare name resolves against the folder the dialog shows, so the file must have been saved
    // there.
    choose (*box, "From Disk.orvel", "Open");
    ASSERT_TRUE (looktest::runUntil ([&]
                                     { return plain ("b_algo") == 8.0f; }));
    EXPECT_EQ (e.centerPanel.lcd.state.algorithmB, "Swell");

    // A cancelled dialog leaves everything as it was.
    const auto before = Preset::capture ("", *processor);
    e.centerPanel.exportButton.triggerClick();
    box = openDialog();
    ASSERT_NE (box, nullptr);
    auto* cancel = findChild<juce::TextButton> (*box, [] (juce::TextButton& b)
                                                { return b.getButtonText() == "Cancel"; });
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    pump();
    // Both captures use the same empty name, so only the sound can make them differ.
    EXPECT_EQ (Preset::capture ("", *processor), before);
    EXPECT_FALSE (home.getChildFile ("Desktop").exists() && home.getChildFile ("Desktop").getNumberOfChildFiles (juce::File::findFiles) > 0);
}

TEST_F (DesktopWindowTest, TheTopLevelWindowGetsTheIcon)
{
    auto& e = openEditor();
    juce::Component window;
    window.setSize (e.getWidth(), e.getHeight());
    // The native window exists before the editor is added, so the editor joins a window already on
    // the desktop.
    window.addToDesktop (0);
    window.addAndMakeVisible (e);
    pump();

    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    auto* x11 = juce::X11Symbols::getInstance();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    // True means look up only: the result is None if no client has created the atom.
    const auto iconAtom = x11->xInternAtom (display, "_NET_WM_ICON", True);
    ASSERT_NE (iconAtom, (Atom) None);

    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // Asks for just the first two items, the icon's width and height, and leaves the pixels
    // unread.
    x11->xGetWindowProperty (display, (::Window) peer->getNativeHandle(), iconAtom, 0, 2, False, AnyPropertyType, &type, &format, &count, &remaining, &data);
    ASSERT_NE (data, nullptr);
    ASSERT_EQ (count, 2u);
    // Xlib returns 32-bit format items as longs, even where a long has 64 bits.
    const auto* sizes = reinterpret_cast<const unsigned long*> (data);
    EXPECT_EQ (sizes[0], 256u);
    EXPECT_EQ (sizes[1], 256u);
    x11->xFree (data);

    // The window is a local and does not own the editor, so the editor is detached before the
    // window goes.
    window.removeChildComponent (&e);
}
