#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The standalone's audio settings list the device types of a default AudioDeviceManager,
// built from the same compiled JUCE modules as this test.
TEST (StandaloneAudio, OffersAlsaAndJackAndStartsWithNeitherRunning)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioDeviceManager deviceManager;

    // As the standalone starts: stereo in and out, no saved setup, default device. On a
    // machine without a sound card or a JACK server this finds no device, and says so.
    deviceManager.initialise (2, 2, nullptr, true, {}, nullptr);

    juce::StringArray names;

    for (auto* type : deviceManager.getAvailableDeviceTypes())
    {
        names.add (type->getTypeName());

        // What the settings window does for each type; with no server JACK finds nothing.
        type->scanForDevices();
        type->getDeviceNames (false);
    }

    EXPECT_TRUE (names.contains ("ALSA")) << names.joinIntoString (", ");
    EXPECT_TRUE (names.contains ("JACK")) << names.joinIntoString (", ");
}
