#pragma once

#include "PanelTestSupport.h"
#include "editor/OrvelAudioProcessorEditor.h"
#include "presets/TempHome.h"
#include "updater/OrvelUpdateChecker.h"

#include <cstdlib>
#include <memory>

namespace windowtest
{
/** A real processor and its real editor, with HOME in a fresh folder (so preset files
    land there) and no update server, so the editor's check never leaves the machine.
*/
class EditorTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        ::setenv ("ORVEL_UPDATE_URL", "", 1);
        processor = std::make_unique<OrvelAudioProcessor>();
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        // Let the check's posted result arrive while the message loop still exists.
        tervane::updater::OrvelUpdateChecker::getInstance().waitForThreadToExit (20000);
        paneltest::deliverPendingMessages();
        TempHomeTest::TearDown();
    }

    OrvelEditor& openEditor()
    {
        editor.reset (dynamic_cast<OrvelEditor*> (processor->createEditor()));
        return *editor;
    }

    /** Delivers what has been posted so far: asynchronous notifications and clicks. */
    static void pump() { paneltest::deliverPendingMessages(); }

    void setPlain (const juce::String& id, float value) { processor->setParameterValue (id, value); }
    float plain (const juce::String& id) const { return processor->getParameterValue (id); }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<OrvelAudioProcessor> processor;
    std::unique_ptr<OrvelEditor> editor;
};

/** An EditorTest whose editor goes into a real window; skipped without an X display. */
class DesktopEditorTest : public EditorTest
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        EditorTest::SetUp();
    }

    void TearDown() override
    {
        if (processor != nullptr)
            EditorTest::TearDown();
    }
};

/** Renders a component as it appears on screen, children included. */
inline juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}
} // namespace windowtest
