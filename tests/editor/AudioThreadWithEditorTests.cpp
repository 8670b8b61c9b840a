#include "RealWindowTestSupport.h"
#include "WindowTestSupport.h"
#include "processor/presets/Preset.h"
#include "processor/presets/PresetFiles.h"

#include <atomic>
#include <cmath>
#include <thread>

// A host plays audio while the user works the open window: processBlock runs on its own
// thread, with controller and program changes in its MIDI, while the message thread drags
// knobs, sets values and steps through presets with the editor's own widgets.

namespace
{
class AudioThreadWithEditorTest : public windowtest::DesktopEditorTest
{
};
} // namespace

TEST_F (AudioThreadWithEditorTest, ProcessBlockOnItsOwnThreadWhileTheUserWorksTheWindow)
{
    // Two user presets, so that program changes 5 and 6 read files on the audio thread. The
    // last block loads the second, whose knob values all differ, so a knob bound to the
    // wrong parameter shows.
    auto one = Preset::capture ("User One", *processor), two = Preset::capture ("User Two", *processor);
    one.engineA.time = 1.2f;
    two.engineA.pan = 0.2f;
    two.engineB.pan = 0.8f;
    two.engineA.lowcut = 0.3f;
    two.engineB.highcut = 0.7f;
    two.engineB.time = 0.9f;
    ASSERT_TRUE (one.saveToFile (getPresetFileForName (one.name)));
    ASSERT_TRUE (two.saveToFile (getPresetFileForName (two.name)));

    processor->setPlayConfigDetails (2, 2, 48000.0, 512);
    processor->prepareToPlay (48000.0, 512);

    auto& e = openEditor();
    windowtest::RealWindow screen (e);
    ASSERT_TRUE (screen.isReady());

    // Drags the knob's slider from its centre by dy pixels (up when negative), as a user turns it.
    const auto drag = [&] (juce::Slider& slider, int dy)
    {
        const auto centre = slider.getLocalBounds().getCentre();
        screen.press (slider, centre);
        for (int step = 1; step <= 4; ++step)
            screen.dragTo (slider, centre.translated (0, dy * step / 4));
        screen.release (slider, centre.translated (0, dy));
    };

    // Knobs and the parameters they are bound to; no controller sent below moves these, so
    // between presets only the user does.
    struct Knob
    {
        LabeledKnob& knob;
        const char* id;
    };
    const Knob knobs[] {
        { e.enginePanelA.panKnob, "a_pan" },
        { e.enginePanelB.panKnob, "b_pan" },
        { e.enginePanelA.lowCutKnob, "a_lowcut" },
        { e.enginePanelB.highCutKnob, "b_highcut" },
        { e.centerPanel.timeBKnob, "b_time" },
    };

    constexpr int minBlocks = 6000, minUserActions = 300, blocksPerUserAction = 20;
    std::atomic<int> blocks { 0 }, userActions { 0 }, nonFiniteSamples { 0 };
    std::atomic<bool> stop { false }, userDone { false };

    std::thread audio ([&]
                       {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (14);

        const auto play = [&] (int block, bool last)
        {
            // Master level, A feedback, B tone, A on/off and routing on controllers; a
            // program change every 16th block, through the factory presets and the files.
            midi.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 40 + block % 80), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 15, block % 128), 17);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, (block * 5) % 128), 100);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 102, block % 50 < 40 ? 127 : 0), 200);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 105, block % 300 < 150 ? 0 : 127), 300);
            if (last || block % 16 == 0)
                midi.addEvent (juce::MidiMessage::programChange (1, last ? 6 : (block / 16) % 7), 400);

            for (int channel = 0; channel < 2; ++channel)
                for (int k = 0; k < buffer.getNumSamples(); ++k)
                    buffer.setSample (channel, k, random.nextFloat() - 0.5f);

            processor->processBlock (buffer, midi);

            for (int channel = 0; channel < 2; ++channel)
                for (int k = 0; k < buffer.getNumSamples(); ++k)
                    if (! std::isfinite (buffer.getSample (channel, k)))
                        ++nonFiniteSamples;

            ++blocks;
        };

        while (! stop && (blocks < minBlocks || userActions < minUserActions))
        {
            // Never far ahead of the user, so that the two sides overlap all the way.
            if (blocks > (userActions + 1) * blocksPerUserAction)
                std::this_thread::yield();
            else
                play (blocks, false);
        }

        // The last block, once the user has let go, loads the second user preset.
        while (! stop && ! userDone)
            std::this_thread::yield();
        if (! stop)
            play (blocks, true); });

    // The user's side until the audio thread has done its share; a generous bound only
    // keeps a hang from running for ever.
    int dragsThatMovedTheirParameter = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 300000;

    for (int action = 0; blocks < minBlocks || userActions < minUserActions; ++action)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            stop = true;
            ADD_FAILURE() << "not done within 300 s: " << blocks.load() << " blocks, " << userActions.load() << " user actions";
            break;
        }

        const auto& k = knobs[(size_t) action % std::size (knobs)];
        auto& slider = k.knob.slider;

        switch (action % 6)
        {
            case 0:
            case 1:
                if (slider.isShowing())
                {
                    const auto before = slider.getValue();
                    drag (slider, action % 12 < 6 ? -40 : 40);
                    if (slider.getValue() != before && std::abs (plain (k.id) - (float) slider.getValue()) < 1.0e-3f * (float) (slider.getMaximum() - slider.getMinimum()))
                        ++dragsThatMovedTheirParameter;
                }
                break;
            case 2:
                slider.setValue (slider.getMinimum() + (slider.getMaximum() - slider.getMinimum()) * (double) (action % 10) / 9.0, juce::sendNotificationSync);
                break;
            case 3:
                e.centerPanel.nextButton.triggerClick();
                break;
            case 4:
                e.centerPanel.prevButton.triggerClick();
                break;
            case 5:
                if (action % 12 < 6)
                    e.centerPanel.seriesButton.triggerClick();
                else
                    e.enginePanelB.footswitch.triggerClick();
                break;
        }

        pump();
        ++userActions;
    }

    // A click loads its preset a few posted messages later; let those arrive first.
    for (int hop = 0; hop < 4; ++hop)
        pump();
    userDone = true;
    audio.join();
    EXPECT_EQ (nonFiniteSamples.load(), 0);
    EXPECT_GT (dragsThatMovedTheirParameter, 0);

    // Once the window has caught up, every widget shows its parameter's value.
    const auto widgetsAgree = [&]
    {
        for (const auto& k : knobs)
            if (std::abs (k.knob.slider.getValue() - (double) plain (k.id)) > 1.0e-4 * (k.knob.slider.getMaximum() - k.knob.slider.getMinimum()))
                return false;
        return e.enginePanelA.algorithmBox.getSelectedItemIndex() == juce::roundToInt (plain ("a_algo"))
               && e.enginePanelB.algorithmBox.getSelectedItemIndex() == juce::roundToInt (plain ("b_algo"))
               && e.enginePanelA.footswitch.getToggleState() == (plain ("a_enable") > 0.5f)
               && e.enginePanelB.footswitch.getToggleState() == (plain ("b_enable") > 0.5f)
               && e.centerPanel.routingBox.getSelectedItemIndex() == juce::roundToInt (plain ("routing"));
    };
    EXPECT_TRUE (looktest::runUntil (widgetsAgree));

    // The last program change decides every setting it holds, as it would in a fresh
    // instance (which rounds the values through the parameters the same way).
    auto fresh = std::make_unique<OrvelAudioProcessor>();
    two.applyTo (*fresh);
    EXPECT_EQ (Preset::capture (two.name, *processor).toJson(), Preset::capture (two.name, *fresh).toJson());

    // Every parameter holds a finite value inside its range, and the saved state gives
    // the same values back in a fresh instance.
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    auto reloaded = std::make_unique<OrvelAudioProcessor>();
    reloaded->setStateInformation (state.getData(), (int) state.getSize());

    for (auto* parameter : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const auto& id = ranged->paramID;
        const auto value = plain (id);
        const auto& range = ranged->getNormalisableRange();
        EXPECT_TRUE (std::isfinite (value)) << id;
        EXPECT_GE (value, range.start) << id;
        EXPECT_LE (value, range.end) << id;
        EXPECT_EQ (reloaded->getParameterValue (id), value) << id;
    }
}
