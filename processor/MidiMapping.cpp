#include "processor/OrvelAudioProcessor.h"
#include "processor/presets/Preset.h"
#include "processor/presets/PresetFiles.h"

#include <algorithm>
#include <array>
#include <optional>

namespace
{
struct ControllerTarget
{
    int controller;
    juce::String parameterId;
    bool isSwitch; // on from 64, else the value scaled to 0..1
};

constexpr auto midiChannelIndex = ParameterIds::globalIndex (ParameterIds::midiChannel);
static_assert (midiChannelIndex < ParameterIds::globalIds.size());

// Built when the module loads, so that the audio thread only looks them up
// and never builds an ID string.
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

/** The receive channel from the "midi_channel" value: 0 for omni, else 1 to 16. */
int receiveChannel (const std::atomic<float>& channelValue)
{
    return (int) (channelValue.load() + 0.5f);
}

/** Channel 0 is omni; a message without a channel passes only then. */
bool passes (const juce::MidiMessage& message, int channel)
{
    return channel == 0 || message.getChannel() == channel;
}

void applyControlChange (juce::AudioProcessorValueTreeState& apvts, const juce::MidiMessage& message)
{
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

/** The user preset files, listed on first use and then kept. */
class UserPresetListing
{
public:
    const juce::Array<juce::File>& files()
    {
        if (! listed)
        {
            list = getUserPresetFiles();
            listed = true;
        }

        return list;
    }

private:
    juce::Array<juce::File> list;
    bool listed = false;
};

/** The preset that a program number recalls, or nullptr when it recalls
    nothing. A user preset is read into loaded.
*/
const Preset* findProgram (int index, UserPresetListing& listing, std::optional<Preset>& loaded)
{
    const auto& factory = getFactoryPresets();
    const auto numFactory = (int) factory.size();

    if (index >= 0 && index < numFactory)
        return &factory[(size_t) index];

    // User presets follow in file-name order; reading one is the only work
    // here that allocates, and the loader refuses anything but a small file.
    const auto fileIndex = index - numFactory;

    if (fileIndex < 0)
        return nullptr;

    const auto& files = listing.files();

    if (fileIndex >= files.size())
        return nullptr;

    loaded.emplace();
    return Preset::loadFromFile (files.getReference (fileIndex), *loaded) ? &*loaded : nullptr;
}
} // namespace

void OrvelAudioProcessor::handleMidiMessage (const juce::MidiMessage& message)
{
    if (! passes (message, receiveChannel (*globals[midiChannelIndex])))
        return;

    if (message.isProgramChange())
        loadPresetByIndex (message.getProgramChangeNumber());
    else
        applyControlChange (apvts, message);
}

void OrvelAudioProcessor::handleMidiBlock (const juce::MidiBuffer& midi)
{
    // Most blocks carry no MIDI at all.
    if (midi.isEmpty())
        return;

    const auto channel = receiveChannel (*globals[midiChannelIndex]);

    // System-exclusive data maps to nothing, and copying it into a MidiMessage
    // would allocate on the audio thread.
    const auto forEachMessage = [&] (auto&& handle)
    {
        for (const auto event : midi)
        {
            if (event.numBytes > 3)
                continue;

            const auto message = event.getMessage();

            if (passes (message, channel))
                handle (message);
        }
    };

    // A program change that takes effect writes every parameter that any
    // program change writes, and one that fails writes nothing. So only the
    // last one of the block that takes effect needs applying, in its place
    // among the control changes: the result is that of applying them all in
    // order, with the folder listed at most once and no file read twice.
    std::array<int, 256> lastPosition;
    lastPosition.fill (-1);
    int numProgramChanges = 0;

    forEachMessage ([&] (const juce::MidiMessage& message)
                    {
        if (message.isProgramChange())
            lastPosition[(size_t) message.getProgramChangeNumber()] = numProgramChanges++; });

    UserPresetListing listing;
    std::optional<Preset> loaded;
    const Preset* preset = nullptr;
    int presetPosition = -1;

    // The latest program first, then earlier ones while they change nothing.
    const auto latestProgram = [&]
    { return std::max_element (lastPosition.begin(), lastPosition.end()); };

    for (auto latest = latestProgram(); *latest >= 0; latest = latestProgram())
    {
        preset = findProgram ((int) (latest - lastPosition.begin()), listing, loaded);

        if (preset != nullptr)
        {
            presetPosition = *latest;
            break;
        }

        *latest = -1;
    }

    int position = 0;

    forEachMessage ([&] (const juce::MidiMessage& message)
                    {
        if (! message.isProgramChange())
            applyControlChange (apvts, message);
        else if (position++ == presetPosition)
            preset->applyTo (*this); });
}

void OrvelAudioProcessor::loadPresetByIndex (int index)
{
    UserPresetListing listing;
    std::optional<Preset> loaded;

    if (const auto* preset = findProgram (index, listing, loaded))
        preset->applyTo (*this);
}
