/*
 * Runs host audio through the engine one sample at a time and saves and restores the parameters.
 * The constructor caches pointers to the raw parameter values; processBlock then applies the
 * block's MIDI, copies those values into the engine through updateEngine, and renders. On that
 * path a non-finite value is replaced by the parameter's last finite one. Saved state is JUCE's
 * binary XML, which is checked and corrected in a separate tree before it replaces the live one.
 */
#include "processor/OrvelAudioProcessor.h"

#include "editor/OrvelAudioProcessorEditor.h"
#include "parsing/SafeParsers.h"

#include <cmath>

namespace
{
namespace ids = ParameterIds;

// The root tag of the saved XML: setStateInformation refuses any other, so changing it would lock
// out states saved before.
const juce::Identifier stateType { "Parameters" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

// JUCE's wrapped XML blob: "VC2!", a 32-bit length, then the text.
constexpr juce::uint32 xmlBlobMagic = 0x21324356;

/** Reads a saved value strictly: a plain decimal number, nothing else. */
bool parseFiniteNumber (const juce::var& value, float& result)
{
    double number = 0.0;

    if (value.isString())
    {
        const auto text = value.toString().trim();
        auto p = text.getCharPointer();

        if (*p == '+' || *p == '-')
            ++p;

        // Digits on both sides of the point count together, so "5." and ".5" pass while "." and
        // "-" are refused.
        int digits = 0;

        while (p.isDigit())
        {
            ++p;
            ++digits;
        }

        if (*p == '.')
        {
            ++p;

            while (p.isDigit())
            {
                ++p;
                ++digits;
            }
        }

        if (digits == 0)
            return false;

        if (*p == 'e' || *p == 'E')
        {
            ++p;

            if (*p == '+' || *p == '-')
                ++p;

            // An exponent needs a digit of its own: "1e5" passes, "1e" and "1e+" do not.
            if (! p.isDigit())
                return false;

            while (p.isDigit())
                ++p;
        }

        if (! p.isEmpty())
            return false;

        number = text.getDoubleValue();
    }
    else if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
    {
        number = (double) value;
    }
    else
    {
        return false;
    }

    // Both are tested because 1e39 is finite as a double but infinite as a float. After a false
    // return, result must not be used.
    result = (float) number;
    return std::isfinite (number) && std::isfinite (result);
}
} // namespace

//==============================================================================
OrvelAudioProcessor::OrvelAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, stateType, createParameterLayout())
{
    // The look-up by string ID happens once here, so the per-block code only loads atomics. Entry
    // i belongs to lineKeys[i] in both lines, an order pushEngineParams depends on.
    for (size_t i = 0; i < ids::lineKeys.size(); ++i)
    {
        lineA[i] = apvts.getRawParameterValue (juce::String (ids::lineAPrefix) + ids::lineKeys[i]);
        lineB[i] = apvts.getRawParameterValue (juce::String (ids::lineBPrefix) + ids::lineKeys[i]);
        jassert (lineA[i] != nullptr && lineB[i] != nullptr);
        lastFiniteA[i] = lineA[i]->load();
        lastFiniteB[i] = lineB[i]->load();
    }

    for (size_t i = 0; i < ids::globalIds.size(); ++i)
    {
        globals[i] = apvts.getRawParameterValue (ids::globalIds[i]);
        jassert (globals[i] != nullptr);
        lastFiniteGlobals[i] = globals[i]->load();
    }

    bypassParameter = apvts.getParameter (ids::masterBypass);
    jassert (bypassParameter != nullptr);
}

OrvelAudioProcessor::~OrvelAudioProcessor() = default;

//==============================================================================
float OrvelAudioProcessor::getParameterValue (const juce::String& parameterId) const
{
    if (auto* value = apvts.getRawParameterValue (parameterId))
        return value->load();

    return 0.0f;
}

void OrvelAudioProcessor::setParameterValue (const juce::String& parameterId, float plainValue)
{
    // A NaN would pass the range clamp untouched and reach the engine.
    if (! std::isfinite (plainValue))
        return;

    // setValueNotifyingHost takes 0 to 1, so the plain value goes through the parameter's own
    // range first.
    if (auto* parameter = apvts.getParameter (parameterId))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

//==============================================================================
void OrvelAudioProcessor::prepareToPlay (double sampleRate, int)
{
    engine.prepare ((float) sampleRate);
}

void OrvelAudioProcessor::releaseResources() {}

bool OrvelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    return (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo())
           && layouts.getMainInputChannelSet() == out;
}

void OrvelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    // The layout's channel counts, but never a channel the buffer lacks.
    const auto bufferChannels = buffer.getNumChannels();
    const auto numInputs = getTotalNumInputChannels();
    const auto numOutputs = getTotalNumOutputChannels();
    const auto numSamples = buffer.getNumSamples();

    for (auto channel = numInputs; channel < juce::jmin (numOutputs, bufferChannels); ++channel)
        buffer.clear (channel, 0, numSamples);

    // Every event is applied before the first sample, so it acts on the whole block.
    handleMidiBlock (midiMessages);

    // Comes after the MIDI so that a controller in this block already counts for it, and runs
    // once, so the engine gets one set of parameters per block.
    updateEngine();

    auto* left = numOutputs >= 1 && bufferChannels >= 1 ? buffer.getWritePointer (0) : nullptr;
    auto* right = numOutputs >= 2 && bufferChannels >= 2 ? buffer.getWritePointer (1) : nullptr;
    // The right channel counts as input only when the layout has two inputs and the buffer holds a
    // second channel; otherwise the left sample feeds both sides.
    const auto stereoInput = numInputs >= 2 && right != nullptr;

    for (int k = 0; k < numSamples; ++k)
    {
        // Input and output share the buffer, so both inputs are read before either output is
        // written.
        const auto inL = left != nullptr ? left[k] : 0.0f;
        const auto inR = stereoInput ? right[k] : inL;
        auto outL = 0.0f, outR = 0.0f;

        engine.processSample (inL, inR, outL, outR);

        if (left != nullptr)
            left[k] = outL;

        if (right != nullptr)
            right[k] = outR;
    }
}

namespace
{
/** The value, or while it is not finite the last one that was. */
float finiteOrLast (const std::atomic<float>& value, float& lastFinite) noexcept
{
    // Relaxed order is enough because each value is used on its own and publishes no other data.
    const auto v = value.load (std::memory_order_relaxed);

    if (std::isfinite (v))
        lastFinite = v;

    return lastFinite;
}
} // namespace

void OrvelAudioProcessor::updateEngine()
{
    // The indexes are positions in ParameterIds::globalIds, so reordering that list changes what
    // is read here.
    const auto global = [this] (int index)
    { return finiteOrLast (*globals[(size_t) index], lastFiniteGlobals[(size_t) index]); };

    engine.setSpillover (global (1) > 0.5f, global (2), global (3));
    // Adding 0.5 before the cast rounds to the nearest index, so 0.99 gives 1, the series entry of
    // routingChoices, and 0.2 gives 0.
    engine.seriesRouting = (int) (global (0) + 0.5f) == 1 ? 1 : 0;
    engine.masterBypass = global (5) > 0.5f;
    engine.masterLevel = global (6);

    pushEngineParams (lineA, lastFiniteA, engine.engineA);
    pushEngineParams (lineB, lastFiniteB, engine.engineB);
}

void OrvelAudioProcessor::pushEngineParams (const RawValues& line, LineValues& lastFinite, DelayEngine& target)
{
    // All loads first, so that those from the scattered parameter objects
    // overlap, then the finite check over the whole line without branches.
    LineValues values;

#pragma GCC unroll 32
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = line[i]->load (std::memory_order_relaxed);

    for (size_t i = 0; i < values.size(); ++i)
        lastFinite[i] = std::isfinite (values[i]) ? values[i] : lastFinite[i];

    // Each call to next, directly or through flag or choice, uses up one value, so the assignments
    // below must stay in this order: swapping two lines would swap their parameters without any
    // error.
    size_t index = 0;
    const auto next = [&]
    { return lastFinite[index++]; };
    const auto flag = [&]
    { return next() > 0.5f; };
    const auto choice = [&]
    { return (int32_t) (next() + 0.5f); };

    // Read in host order, which is the order of ParameterIds::lineKeys.
    EngineParams p;
    p.enable = flag();
    p.algo = choice();
    p.time = next();
    p.subdiv = choice();
    p.feedback = next();
    p.mod_rate = next();
    p.mod_depth = next();
    p.wet = next();
    p.dry = next();
    p.tone = next();
    p.lowcut = next();
    p.highcut = next();
    p.tail = next();
    p.pan = next();
    p.pingpong = flag();
    p.reverse = flag();
    p.duck = next();
    p.pitch = next();
    p.density = next();
    p.pattern = next();
    p.sweep = next();
    p.saturation = next();
    p.subdiv_b = choice();
    p.feedback_b = next();
    p.delay_mix = next();
    p.filter = next();
    p.output = next();
    p.oct_enable = flag();
    p.oct_mode = choice();
    p.oct_level = next();
    p.oct_dry = next();
    p.oct_feedback = next();
    // Catches a missing or extra read in debug builds, but not two reads in the wrong order.
    jassert (index == line.size());

    target.setParameters (p);
}

//==============================================================================
juce::AudioProcessorEditor* OrvelAudioProcessor::createEditor()
{
    return new OrvelAudioProcessorEditor (*this, apvts);
}

//==============================================================================
void OrvelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Writes the blob that setStateInformation reads: an 8-byte header, then the XML text.
    // destData stays as it is if no XML comes out.
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void OrvelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The blob comes from a project file: outside input. Check it before
    // JUCE's parser sees it, then keep only values that are finite numbers.
    if (data == nullptr || sizeInBytes <= 8)
        return;

    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != xmlBlobMagic)
        return;

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    // A length of 0x80000000 or more turns negative in the cast and is refused here along with
    // zero.
    if (declaredLength <= 0)
        return;

    // The smaller length wins, so a header claiming 500 bytes in a 108-byte blob still reads only
    // the 100 that are there.
    const auto available = (size_t) juce::jmin (sizeInBytes - 8, declaredLength);
    const auto xml = SafeParsers::parseXml (bytes + 8, available);

    if (xml == nullptr || ! xml->hasTagName (stateType.toString()))
        return;

    // Corrections go into this separate tree; the live parameters change only at replaceState, so
    // a refused blob leaves them untouched.
    auto tree = juce::ValueTree::fromXml (*xml);

    // The parameter tree takes a value from any child with a matching id, whatever its tag.
    for (auto child : tree)
    {
        auto* parameter = apvts.getParameter (child.getProperty (idProperty).toString());

        // Without a value the parameter takes its default, as when it is missing.
        if (parameter == nullptr || ! child.hasProperty (valueProperty))
            continue;

        const auto& range = parameter->getNormalisableRange();
        float value = 0.0f;

        // A value that is no finite number leaves the parameter as it is.
        if (parseFiniteNumber (child.getProperty (valueProperty), value))
        {
            // With a range of 0 to 1, a saved 1.5 becomes 1, while a value already in range keeps
            // its saved form. The null argument means no undo step.
            if (value < range.start || value > range.end)
                child.setProperty (valueProperty, juce::jlimit (range.start, range.end, value), nullptr);
        }
        else
        {
            // The current value is written in, because dropping the property would give the
            // default instead.
            child.setProperty (valueProperty, getParameterValue (parameter->paramID), nullptr);
        }
    }

    apvts.replaceState (tree);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvelAudioProcessor();
}
