#pragma once

#include "LookTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace windowtest
{
/** A component in a real top-level window on the X server, with the keyboard focus.
    Mouse and key events go in through the window's peer, where JUCE's X11 event
    handling hands a user's input over, so they reach components the way a user's do:
    hit-testing, modal states, focus and Tab traversal included.

    Needs the X server (xvfb-run) and, on a bare server, the window-manager atoms that
    the desktop window tests of this binary create.
*/
class OnScreen
{
public:
    explicit OnScreen (juce::Component& contentToShow)
        : content (contentToShow)
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;

        window.setSize (content.getWidth(), content.getHeight());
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

    ~OnScreen()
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

    juce::Component& content;
    juce::Component window;
    juce::ComponentPeer* peer = nullptr;
    bool focused = false;
    juce::int64 eventTime = juce::Time::currentTimeMillis();
};
} // namespace windowtest
