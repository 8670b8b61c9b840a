#include <gtest/gtest.h>

// The hosted editor draws into its own native window (an X window, an HWND on
// Windows), so the picture is read back from the window system rather than from
// a component.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "HostedPlugin.h"

#if ! JUCE_WINDOWS
#include "WindowManagerAtoms.h"
#endif

#include <cstdlib>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace
{
void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

#if JUCE_WINDOWS
/** The visible pixels of a window, its child windows (the plug-in's view) included. */
juce::Image grabWindow (juce::ComponentPeer& peer, int width, int height)
{
    const auto window = (HWND) peer.getNativeHandle();
    auto* windowDc = GetDC (window);
    auto* memoryDc = CreateCompatibleDC (windowDc);

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    void* bits = nullptr;
    auto* bitmap = CreateDIBSection (windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    juce::Image image;

    if (bitmap != nullptr)
    {
        auto* previous = SelectObject (memoryDc, bitmap);

        if (BitBlt (memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY | CAPTUREBLT))
        {
            GdiFlush();
            image = juce::Image (juce::Image::RGB, width, height, true);
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < height; ++y)
            {
                const auto* row = static_cast<const juce::uint32*> (bits) + y * width;
                for (int x = 0; x < width; ++x)
                    pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) (row[x] >> 16), (juce::uint8) (row[x] >> 8), (juce::uint8) row[x]));
            }
        }

        SelectObject (memoryDc, previous);
        DeleteObject (bitmap);
    }

    DeleteDC (memoryDc);
    ReleaseDC (window, windowDc);
    return image;
}

void setEnvironment (const char* name, const char* value)
{
    _putenv_s (name, value);
}
#else
/** The visible pixels of a mapped window, its inferiors (the plug-in's view) included. */
juce::Image grabWindow (juce::ComponentPeer& peer, int width, int height)
{
    auto* x11 = juce::X11Symbols::getInstance();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto window = (::Window) peer.getNativeHandle();

    juce::Image image (juce::Image::RGB, width, height, true);
    auto* grabbed = x11->xGetImage (display, window, 0, 0, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap);
    if (grabbed == nullptr)
        return {};

    if (grabbed->bits_per_pixel == 32)
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
        {
            const auto* row = reinterpret_cast<const juce::uint32*> (grabbed->data + y * grabbed->bytes_per_line);
            for (int x = 0; x < width; ++x)
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) (row[x] >> 16), (juce::uint8) (row[x] >> 8), (juce::uint8) row[x]));
        }
    }

    x11->xDestroyImage (grabbed);
    return image;
}

void setEnvironment (const char* name, const char* value)
{
    ::setenv (name, value, 1);
}
#endif

int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

/** True when some pixel of the area is within a small distance of the colour. */
bool containsColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (distance (image.getPixelAt (x, y), colour) < 24)
                return true;
    return false;
}
} // namespace

TEST_F (HostedPluginTest, OpensItsEditorInAWindowAndDrawsIt)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    // No update server: the check the editor starts stays on this machine.
    setEnvironment ("ORVEL_UPDATE_URL", "");

    plugin->prepareToPlay (sampleRate, blockSize);
    ASSERT_TRUE (plugin->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1180);
    EXPECT_EQ (editor->getHeight(), 760);

    {
        juce::Component window;
        window.setOpaque (true);
        window.addAndMakeVisible (editor.get());
        window.setBounds (0, 0, editor->getWidth(), editor->getHeight());
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        window.toFront (false);

        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);

        // The lettering in light gold, the window's dark ink, and line B's cyan accent.
        // Nothing was changed, so the Save button is not lit: its top edge keeps the faint
        // outline, where the lit "Parallel" routing button shows the full gold.
        const juce::Colour gold (0xffbdb133);
        const auto lettering = [] (const juce::Image& image)
        { return containsColour (image, { 390, 22, 400, 36 }, juce::Colour (0xffe0d462)); };
        const auto ink = [] (const juce::Image& image)
        { return containsColour (image, { 4, 730, 40, 26 }, juce::Colour (0xff04121f)); };
        const auto accent = [] (const juce::Image& image)
        { return containsColour (image, { 760, 92, 398, 624 }, juce::Colour (0xff5dc3d1)); };
        const auto routingLit = [gold] (const juce::Image& image)
        { return containsColour (image, { 456, 376, 130, 1 }, gold); };
        const auto saveLit = [gold] (const juce::Image& image)
        { return containsColour (image, { 456, 146, 54, 1 }, gold); };

        // The plug-in paints from its own timers and X events, which this loop serves,
        // until the whole picture is there.
        juce::Image shot;
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;

        do
        {
            pump (50);
            window.toFront (false);
            shot = grabWindow (*peer, window.getWidth(), window.getHeight());
        } while (! (shot.isValid() && lettering (shot) && ink (shot) && accent (shot) && routingLit (shot) && ! saveLit (shot))
                 && juce::Time::getMillisecondCounter() < deadline);

        ASSERT_TRUE (shot.isValid());

        const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("host-snapshots");
        ASSERT_TRUE (folder.createDirectory());
        const auto file = folder.getChildFile ("hosted-editor.png");
        file.deleteFile();
        {
            juce::FileOutputStream out (file);
            juce::PNGImageFormat png;
            EXPECT_TRUE (out.openedOk() && png.writeImageToStream (shot, out));
        }

        EXPECT_TRUE (lettering (shot)) << file.getFullPathName();
        EXPECT_TRUE (ink (shot));
        EXPECT_TRUE (accent (shot));
        EXPECT_TRUE (routingLit (shot));
        EXPECT_FALSE (saveLit (shot)) << "Save lit on a fresh editor";

        window.removeChildComponent (editor.get());
    }

    editor.reset();
    pump (50);
}
