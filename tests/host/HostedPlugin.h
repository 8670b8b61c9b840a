#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>

/**
    The built VST3 bundle, loaded through JUCE's VST3 hosting as a host does.

    Each test gets the plug-in's description and one fresh instance; more
    instances come from createInstance(). The test thread is the message
    thread, as a host's would be.
*/
class HostedPluginTest : public ::testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    void SetUp() override;
    void TearDown() override;

    /** A new instance of the bundle's plug-in, or a test failure. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance();

    /** Sets the main buses; returns whether the plug-in took the layout. */
    static bool setLayout (juce::AudioPluginInstance& instance,
                           const juce::AudioChannelSet& input,
                           const juce::AudioChannelSet& output);

    /** The plug-in's own parameters, without the hidden MIDI controller
        parameters that JUCE's VST3 wrapper adds. */
    static juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& instance);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

/** The plug-in's own state blob inside the host's saved state, or null. */
std::unique_ptr<juce::XmlElement> pluginStateXml (juce::AudioPluginInstance& instance);
