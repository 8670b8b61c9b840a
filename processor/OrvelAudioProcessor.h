#pragma once

#include "engine/DualDelayEngine.h"
#include "processor/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/**
    The host-facing processor of both deliverables.

    It owns the parameter tree and the dual delay engine. Once per block it
    hands the block's MIDI to the mapper, pushes every parameter into the
    engine and runs the engine in place, one stereo sample at a time. The
    plug-in state is the parameter tree and nothing else.
*/
class OrvelAudioProcessor : public juce::AudioProcessor
{
public:
    OrvelAudioProcessor();
    ~OrvelAudioProcessor() override;

    /** All 71 parameters in host order: line A, line B, then the globals. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** The parameter's current plain value, or 0 for an unknown ID. */
    float getParameterValue (const juce::String& parameterId) const;

    /** Sets a plain value (clamped and snapped to the parameter's range) with
        host notification. Unknown IDs and non-finite values are ignored. */
    void setParameterValue (const juce::String& parameterId, float plainValue);

    /** Applies one incoming MIDI message; runs on the audio thread. */
    void handleMidiMessage (const juce::MidiMessage& message);

    /** Applies a block's MIDI in buffer order, as handleMidiMessage on each
        message would, but skips the program changes that a later one
        overwrites; runs on the audio thread. */
    void handleMidiBlock (const juce::MidiBuffer& midi);

    /** Recalls factory preset index (0 to 4), or from 5 on the user preset
        files in file-name order; runs on the audio thread for a program change. */
    void loadPresetByIndex (int index);

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Orvel Delay"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 10.0; }

    /** "master_bypass": a host's bypass button is the effect's own, so tails keep
        their spillover under it. */
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParameter; }

    // One program, named so that hosts listing the program list find a name.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;
    DualDelayEngine engine;

private:
    using RawValues = std::array<std::atomic<float>*, ParameterIds::numLineParameters>;
    using LineValues = std::array<float, ParameterIds::numLineParameters>;

    void updateEngine();
    void pushEngineParams (const RawValues& line, LineValues& lastFinite, DelayEngine& target);

    // The parameters' own atomics, looked up once so that the audio thread
    // never searches or builds an ID string.
    RawValues lineA {}, lineB {};
    std::array<std::atomic<float>*, ParameterIds::numGlobalParameters> globals {};

    // JUCE's VST3 wrapper asks for it every block.
    juce::AudioProcessorParameter* bypassParameter = nullptr;

    // The last finite value of each parameter: JUCE's range clamp lets a NaN
    // from a host through, and the engine gets this instead.
    LineValues lastFiniteA {}, lastFiniteB {};
    std::array<float, ParameterIds::numGlobalParameters> lastFiniteGlobals {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelAudioProcessor)
};
