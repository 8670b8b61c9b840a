#pragma once

#include "LookTestSupport.h"
#include "WindowManagerAtoms.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace windowtest
{
/** Holds the X server's keyboard focus for one test process at a time. CTest runs the
    GUI tests in parallel on one server, and a window that takes the focus (a modal
    dialog, a text field opening) takes it from every other process's window, which
    then commits its edit early. Every test that needs the focus, or takes it, holds
    this lock; it is a lock file per display, waited for with flock.
*/
class FocusLock
{
public:
    FocusLock()
    {
        const auto* display = std::getenv ("DISPLAY");
        const auto path = "/tmp/orvel-tests-focus-" + juce::File::createLegalFileName (display != nullptr ? display : "none") + ".lock";
        descriptor = ::open (path.toRawUTF8(), O_CREAT | O_RDWR, 0666);
        if (descriptor >= 0)
            ::flock (descriptor, LOCK_EX);
    }

    ~FocusLock()
    {
        if (descriptor >= 0)
            ::close (descriptor); // lets go of the lock
    }

private:
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (FocusLock)
};

/** A component in a real top-level window on the X server, with the keyboard focus.
    Mouse and key events go in through the window's peer, where JUCE's X11 event
    handling hands a user's input over, so they reach components the way a user's do:
    hit-testing, modal states, focus and Tab traversal included.

    Needs the X server (xvfb-run); on a bare server WindowManagerAtoms stands in for the
    window manager. Holds the focus lock while it lives.
*/
class RealWindow
{
public:
    explicit RealWindow (juce::Component& contentToShow)
        : content (contentToShow)
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;

        // Beside the screen, so that it covers no window that another test process
        // reads back from the server; the events come in through the peer all the same.
        const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
        window.setBounds (screen.getRight() + 100, 0, content.getWidth(), content.getHeight());
        window.addAndMakeVisible (content);
        window.setVisible (true);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        peer = window.getPeer();

        // No window manager hands out the focus on a bare server: take it once mapped.
        focused = peer != nullptr && looktest::runUntil ([this]
                                                         {
                                                             peer->grabFocus();
                                                             return peer->isFocused(); });
    }

    ~RealWindow()
    {
        window.removeChildComponent (&content);
        window.removeFromDesktop();
    }

    /** The window is on screen and has the keyboard focus. */
    bool isReady() const { return focused; }

    void press (juce::Component& target, juce::Point<int> local) { send (target, local, juce::ModifierKeys::leftButtonModifier); }
    void dragTo (juce::Component& target, juce::Point<int> local) { send (target, local, juce::ModifierKeys::leftButtonModifier); }
    void release (juce::Component& target, juce::Point<int> local) { send (target, local, 0); }

    void click (juce::Component& target, juce::Point<int> local)
    {
        press (target, local);
        release (target, local);
    }

    void click (juce::Component& target) { click (target, target.getLocalBounds().getCentre()); }

    void key (const juce::KeyPress& k) { peer->handleKeyPress (k); }

    /** One key press per character, as a keyboard types them. */
    void type (const juce::String& text)
    {
        for (auto c : text)
            key (juce::KeyPress ((int) c, {}, c));
    }

private:
    void send (juce::Component& target, juce::Point<int> local, int buttons)
    {
        // Far apart in time, so no two presses make a double-click.
        eventTime += 1000;
        const auto position = window.getLocalPoint (&target, local).toFloat();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys (buttons), juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, eventTime);
    }

    FocusLock focusLock;
    juce::Component& content;
    juce::Component window;
    juce::ComponentPeer* peer = nullptr;
    bool focused = false;
    juce::int64 eventTime = juce::Time::currentTimeMillis();
};
} // namespace windowtest
