#include <juce_audio_processors/juce_audio_processors.h>

/*
    The hosted benchmark's floor: a VST3 with Orvel Delay's buses, MIDI input and
    number of parameters that does no processing at all. What a JUCE host and
    JUCE's wrapper cost per block is then the whole of its cost, measured the same
    way as the plug-in's. A host walks every parameter the wrapper exposes, and a
    wrapper with MIDI input adds one for each MIDI controller on each channel.
*/
namespace
{
constexpr int numParameters = 71; // as many as the plug-in has; the benchmark compares what the host sees

class EmptyProcessor : public juce::AudioProcessor
{
public:
    EmptyProcessor()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        for (int i = 0; i < numParameters; ++i)
            addParameter (new juce::AudioParameterFloat (juce::ParameterID { "p" + juce::String (i), 1 },
                                                         "P" + juce::String (i),
                                                         0.0f,
                                                         1.0f,
                                                         0.5f));
    }

    // Like the plug-in's master bypass: without it the wrapper would add a parameter of its own.
    juce::AudioProcessorParameter* getBypassParameter() const override { return getParameters().getLast(); }

    const juce::String getName() const override { return "Orvel Host Floor"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new EmptyProcessor();
}
