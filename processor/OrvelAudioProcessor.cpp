#include "processor/OrvelAudioProcessor.h"

#include "editor/OrvelAudioProcessorEditor.h"

#include <cmath>
#include <cstring>

namespace
{
namespace ids = ParameterIds;

const juce::Identifier stateType { "Parameters" };
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

// JUCE's wrapped XML blob: "VC2!", a 32-bit length, then the text.
constexpr juce::uint32 xmlBlobMagic = 0x21324356;

// A saved state is two levels deep with 72 elements of at most two attributes.
// Far more only ever comes from a damaged or hostile project: JUCE's parser
// recurses per level, and every new element or attribute name goes into a
// process-wide sorted pool, so a flood of names costs time that grows faster
// than the text.
constexpr int maxXmlDepth = 32;
constexpr int maxXmlElements = 16384;
constexpr int maxXmlAttributes = 65536;
constexpr int maxAttributesPerElement = 64;

bool isValidUtf8 (const juce::uint8* text, size_t size)
{
    size_t i = 0;

    while (i < size)
    {
        const auto lead = text[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        int length = 0;
        juce::uint32 codePoint = 0, minimum = 0;

        if ((lead & 0xe0) == 0xc0)
        {
            length = 2;
            codePoint = lead & 0x1fu;
            minimum = 0x80;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            length = 3;
            codePoint = lead & 0x0fu;
            minimum = 0x800;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            length = 4;
            codePoint = lead & 0x07u;
            minimum = 0x10000;
        }
        else
        {
            return false;
        }

        if (size - i < (size_t) length)
            return false;

        for (int k = 1; k < length; ++k)
        {
            const auto next = text[i + (size_t) k];

            if ((next & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += (size_t) length;
    }

    return true;
}

/** Finds needle at or after from; returns the index just past it, or 0. */
size_t skipPast (const char* text, size_t size, size_t from, const char* needle)
{
    const auto needleSize = std::strlen (needle);

    for (auto i = from; i + needleSize <= size; ++i)
        if (std::memcmp (text + i, needle, needleSize) == 0)
            return i + needleSize;

    return 0;
}

bool startsWith (const char* text, size_t size, size_t at, const char* prefix)
{
    const auto prefixSize = std::strlen (prefix);
    return size - at >= prefixSize && std::memcmp (text + at, prefix, prefixSize) == 0;
}

/** Refuses text that JUCE's XML parser must not see: document type
        declarations (their entities expand recursively), unterminated markup or
        elements, and nesting deep enough to exhaust the stack. */
bool hasSafeXmlStructure (const char* text, size_t size)
{
    int depth = 0, elements = 0, attributes = 0;
    size_t i = 0;

    while (i < size)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        size_t end = 0;

        if (startsWith (text, size, i, "<!--"))
            end = skipPast (text, size, i + 4, "-->");
        else if (startsWith (text, size, i, "<![CDATA["))
            end = skipPast (text, size, i + 9, "]]>");
        else if (startsWith (text, size, i, "<?"))
            end = skipPast (text, size, i + 2, "?>");
        else if (startsWith (text, size, i, "<!"))
            return false;
        else if (startsWith (text, size, i, "</"))
        {
            end = skipPast (text, size, i + 2, ">");
            depth = juce::jmax (0, depth - 1);
        }
        else
        {
            // A start tag: its end is the first '>' outside quotes.
            char quote = 0;
            int tagAttributes = 0;

            for (auto j = i + 1; j < size; ++j)
            {
                const auto c = text[j];

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '=')
                {
                    ++tagAttributes;
                }
                else if (c == '>')
                {
                    end = j + 1;
                    break;
                }
            }

            attributes += tagAttributes;

            if (++elements > maxXmlElements || attributes > maxXmlAttributes || tagAttributes > maxAttributesPerElement)
                return false;

            if (end != 0 && text[end - 2] != '/' && ++depth > maxXmlDepth)
                return false;
        }

        if (end == 0)
            return false;

        i = end;
    }

    return depth == 0;
}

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

    updateEngine();

    auto* left = numOutputs >= 1 && bufferChannels >= 1 ? buffer.getWritePointer (0) : nullptr;
    auto* right = numOutputs >= 2 && bufferChannels >= 2 ? buffer.getWritePointer (1) : nullptr;
    const auto stereoInput = numInputs >= 2 && right != nullptr;

    for (int k = 0; k < numSamples; ++k)
    {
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
    const auto v = value.load (std::memory_order_relaxed);

    if (std::isfinite (v))
        lastFinite = v;

    return lastFinite;
}
} // namespace

void OrvelAudioProcessor::updateEngine()
{
    const auto global = [this] (int index)
    { return finiteOrLast (*globals[(size_t) index], lastFiniteGlobals[(size_t) index]); };

    engine.setSpillover (global (1) > 0.5f, global (2), global (3));
    engine.seriesRouting = (int) (global (0) + 0.5f) == 1 ? 1 : 0;
    engine.masterBypass = global (5) > 0.5f;
    engine.masterLevel = global (6);

    pushEngineParams (lineA, lastFiniteA, engine.engineA);
    pushEngineParams (lineB, lastFiniteB, engine.engineB);
}

void OrvelAudioProcessor::pushEngineParams (const RawValues& line, LineValues& lastFinite, DelayEngine& target)
{
    size_t index = 0;
    const auto next = [&]
    {
        const auto i = index++;
        return finiteOrLast (*line[i], lastFinite[i]);
    };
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

    if (declaredLength <= 0)
        return;

    const auto* text = reinterpret_cast<const char*> (bytes + 8);
    const auto available = (size_t) juce::jmin (sizeInBytes - 8, declaredLength);
    const auto* terminator = static_cast<const char*> (std::memchr (text, 0, available));
    const auto textSize = terminator != nullptr ? (size_t) (terminator - text) : available;

    if (! isValidUtf8 (bytes + 8, textSize) || ! hasSafeXmlStructure (text, textSize))
        return;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) textSize));

    if (xml == nullptr || ! xml->hasTagName (stateType.toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    for (auto child : tree)
    {
        if (! child.hasType (paramType))
            continue;

        auto* parameter = apvts.getParameter (child.getProperty (idProperty).toString());

        // Without a value the parameter takes its default, as when it is missing.
        if (parameter == nullptr || ! child.hasProperty (valueProperty))
            continue;

        const auto& range = parameter->getNormalisableRange();
        float value = 0.0f;

        // A value that is no finite number leaves the parameter as it is.
        if (parseFiniteNumber (child.getProperty (valueProperty), value))
        {
            if (value < range.start || value > range.end)
                child.setProperty (valueProperty, juce::jlimit (range.start, range.end, value), nullptr);
        }
        else
        {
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
