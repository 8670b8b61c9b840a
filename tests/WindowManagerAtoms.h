#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>

/** A bare X server, as under xvfb-run, has no window manager, so the atoms that one
    would create (WM_PROTOCOLS...) are missing and JUCE 7.0.5 fails creating a window
    with them. Creating them first stands in for the window manager. The connection
    stays open while the tests run, because the server forgets its atoms when its last
    client leaves, and closes once they are done.

    It holds its own handle on libX11: JUCE unloads the library when its last window
    system goes, and a display cannot be closed by a later load of the library.
*/
class WindowManagerAtoms : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr || ! x11.open ("libX11.so.6"))
            return;

        const auto openDisplay = reinterpret_cast<void* (*) (const char*)> (x11.getFunction ("XOpenDisplay"));
        const auto internAtom = reinterpret_cast<unsigned long (*) (void*, const char*, int)> (x11.getFunction ("XInternAtom"));
        const auto sync = reinterpret_cast<int (*) (void*, int)> (x11.getFunction ("XSync"));
        closeDisplay = reinterpret_cast<int (*) (void*)> (x11.getFunction ("XCloseDisplay"));

        if (openDisplay == nullptr || internAtom == nullptr || sync == nullptr || closeDisplay == nullptr)
            return;

        display = openDisplay (nullptr);
        if (display == nullptr)
            return;

        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            internAtom (display, name, 0);

        sync (display, 0);
    }

    void TearDown() override
    {
        if (display != nullptr)
            closeDisplay (display);

        display = nullptr;
        x11.close();
    }

private:
    juce::DynamicLibrary x11;
    int (*closeDisplay) (void*) = nullptr;
    void* display = nullptr;
};

// Once per test program, however many of its files include this.
[[maybe_unused]] inline auto* const windowManagerAtoms = ::testing::AddGlobalTestEnvironment (new WindowManagerAtoms);
