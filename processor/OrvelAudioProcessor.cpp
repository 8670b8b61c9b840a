#include "processor/OrvelAudioProcessor.h"

OrvelAudioProcessor::OrvelAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

OrvelAudioProcessor::~OrvelAudioProcessor() = default;

void OrvelAudioProcessor::prepareToPlay (double, int) {}
void OrvelAudioProcessor::releaseResources() {}

bool OrvelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    return in == layouts.getMainOutputChannelSet()
        && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

void OrvelAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

juce::AudioProcessorEditor* OrvelAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void OrvelAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void OrvelAudioProcessor::setStateInformation (const void*, int) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvelAudioProcessor();
}
