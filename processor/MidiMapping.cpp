#include "processor/OrvelAudioProcessor.h"
#include "processor/presets/Preset.h"
#include "processor/presets/PresetFiles.h"

namespace
{
struct ControllerTarget
{
    int controller;
    juce::String parameterId;
    bool isSwitch; // on from 64, else the value scaled to 0..1
};

// Built when the module loads, so that the audio thread only looks them up
// and never builds an ID string.
const juce::String midiChannelId { ParameterIds::midiChannel };

const ControllerTarget controllerMap[] = {
    { 7, "master_level", false },
    { 14, "a_time", false },
    { 15, "a_feedback", false },
    { 16, "a_tone", false },
    { 17, "a_wet", false },
    { 18, "b_time", false },
    { 19, "b_feedback", false },
    { 20, "b_tone", false },
    { 21, "b_wet", false },
    { 22, "a_dry", false },
    { 23, "b_dry", false },
    { 102, "a_enable", true },
    { 103, "b_enable", true },
    { 104, "master_bypass", true },
    { 105, "routing", true },
    { 106, "spillover", true },
};

// A factory program change must not be the first use of the factory list:
// building it allocates, and the audio thread must not.
[[maybe_unused]] const auto& factoryPresetsAtLoad = getFactoryPresets();
} // namespace

void OrvelAudioProcessor::handleMidiMessage (const juce::MidiMessage& message)
{
    const auto* channelValue = apvts.getRawParameterValue (midiChannelId);
    const auto receiveChannel = channelValue != nullptr ? (int) (channelValue->load() + 0.5f) : 0;

    // Channel 0 is omni; a message without a channel passes only then.
    if (receiveChannel != 0 && message.getChannel() != receiveChannel)
        return;

    if (message.isProgramChange())
    {
        loadPresetByIndex (message.getProgramChangeNumber());
        return;
    }

    if (! message.isController())
        return;

    for (const auto& target : controllerMap)
    {
        if (target.controller != message.getControllerNumber())
            continue;

        if (auto* parameter = apvts.getParameter (target.parameterId))
        {
            const auto value = message.getControllerValue();
            parameter->setValueNotifyingHost (target.isSwitch ? (value >= 64 ? 1.0f : 0.0f) : (float) value / 127.0f);
        }

        return;
    }
}

void OrvelAudioProcessor::loadPresetByIndex (int index)
{
    const auto& factory = getFactoryPresets();
    const auto numFactory = (int) factory.size();

    if (index >= 0 && index < numFactory)
    {
        factory[(size_t) index].applyTo (*this);
        return;
    }

    // User presets follow in file-name order; reading one is the only work
    // here that allocates, and the loader refuses anything but a small file.
    const auto fileIndex = index - numFactory;

    if (fileIndex < 0)
        return;

    const auto files = getUserPresetFiles();

    if (fileIndex >= files.size())
        return;

    Preset preset;

    if (Preset::loadFromFile (files.getReference (fileIndex), preset))
        preset.applyTo (*this);
}
