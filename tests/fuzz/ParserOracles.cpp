/*
 * Judges how the parsers handle arbitrary bytes: each check returns an empty string when its rules
 * hold and otherwise a message naming the first breach. Input that a parser turns down counts as
 * success for presets and update documents. What is accepted must hold legal values and survive
 * being written and read again. The state and preset checks leave their changes in the processor
 * they are given.
 */
#include "ParserOracles.h"

#include "parsing/SafeParsers.h"
#include "processor/presets/EngineSettingsFields.h"
#include "processor/presets/Preset.h"
#include "updater/OrvelUpdateChecker.h"

#include <cmath>
#include <vector>

namespace ParserOracles
{
namespace
{
    juce::String illegalParameter (OrvelAudioProcessor& processor)
    {
        for (auto* parameter : processor.getParameters())
        {
            // The pointer is used unchecked, so the processor must register only ranged
            // parameters. The comparison is in real units, not normalised ones.
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            const auto value = processor.getParameterValue (ranged->paramID);
            const auto& range = ranged->getNormalisableRange();

            // The finite test is needed: NaN compares false with both limits and would slip
            // through.
            if (! std::isfinite (value) || value < range.start || value > range.end)
                return ranged->paramID + " = " + juce::String (value);
        }

        return {};
    }

    std::vector<float> parameterValues (OrvelAudioProcessor& processor)
    {
        std::vector<float> values;

        for (auto* parameter : processor.getParameters())
            values.push_back (parameter->getValue());

        return values;
    }

    bool inRange (float value, float maximum) { return std::isfinite (value) && value >= 0.0f && value <= maximum; }

    juce::String illegalField (const Preset& preset)
    {
        if (! inRange (preset.masterLevel, 2.0f))
            return "masterLevel = " + juce::String (preset.masterLevel);

        if (preset.routing < 0 || preset.routing > 1)
            return "routing = " + juce::String (preset.routing);

        for (const auto* line : { &preset.engineA, &preset.engineB })
        {
            for (const auto& field : EngineSettingsFields::fields)
            {
                // The kind is tested before the member pointer is used, because number and index
                // point to members of different types.
                if (field.kind == EngineSettingsFields::Kind::number && ! inRange (line->*field.number, 1.0f))
                    return juce::String (field.key) + " = " + juce::String (line->*field.number);

                if (field.kind == EngineSettingsFields::Kind::index
                    && (line->*field.index < 0 || line->*field.index > field.maxIndex))
                    return juce::String (field.key) + " = " + juce::String (line->*field.index);
            }
        }

        return {};
    }

} // namespace

juce::String checkStateBlob (OrvelAudioProcessor& processor, const void* data, size_t size)
{
    // JUCE takes the size as an int, so a larger buffer is cut to the greatest int instead of
    // turning negative.
    processor.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

    if (const auto illegal = illegalParameter (processor); illegal.isNotEmpty())
        return "after the restore " + illegal;

    // The baseline is what the first restore left, not the input, because arbitrary bytes need not
    // be a state the processor would write itself.
    const auto restored = parameterValues (processor);
    juce::MemoryBlock first;
    processor.getStateInformation (first);
    processor.setStateInformation (first.getData(), (int) first.getSize());

    if (parameterValues (processor) != restored)
        return "the saved state restores other parameters";

    juce::MemoryBlock second;
    processor.getStateInformation (second);

    // Saving, restoring and saving again must give identical bytes, which also covers saved
    // content that the parameter values do not show.
    if (second != first)
        return "the restored state saves another blob";

    return {};
}

juce::String checkPresetFile (OrvelAudioProcessor& processor, const juce::File& folder, const void* data, size_t size)
{
    const auto file = folder.getChildFile ("input.orvel");

    if (! file.replaceWithData (data, size))
        return "the input file could not be written";

    Preset loaded;

    // A refused file ends the check as a success. The rules below apply only to presets that load.
    if (! Preset::loadFromFile (file, loaded))
        return {};

    if (const auto illegal = illegalField (loaded); illegal.isNotEmpty())
        return "the loaded record holds " + illegal;

    loaded.applyTo (processor);

    if (const auto illegal = illegalParameter (processor); illegal.isNotEmpty())
        return "the applied preset sets " + illegal;

    // A second file name, so the reload cannot pick up the original input by mistake.
    const auto saved = folder.getChildFile ("saved.orvel");
    Preset reloaded;

    if (! loaded.saveToFile (saved))
        return "the loaded preset could not be saved";

    if (! Preset::loadFromFile (saved, reloaded))
        return "the saved preset does not load";

    // The text is compared too, so a difference in the written form counts even where the records
    // are equal.
    if (reloaded != loaded || reloaded.toJson() != loaded.toJson())
        return "the saved preset reloads as another record";

    return {};
}

juce::String checkUpdateDocument (const void* data, size_t size)
{
    juce::var document;

    // An empty text parses to nothing, which has no written form to compare.
    if (! SafeParsers::parseJson (data, size, document) || ! (document.isObject() || document.isArray()))
        return {};

    // Arrays have no properties to read and go straight to the second parse.
    if (auto* object = document.getDynamicObject())
    {
        // The checker's reads of the document.
        for (auto* key : { "version", "tag_name", "title", "name", "notes", "body", "url", "win_url", "win_installer", "size" })
            object->getProperty (key).toString();

        tervane::updater::OrvelUpdateChecker::isNewerVersion (object->getProperty ("version").toString(), "1.0.0");
    }

    // What JUCE writes, the guard accepts. (Written again, a document need not
    // read back the same: JUCE's reader neither joins \u surrogate pairs nor
    // keeps every digit of some doubles, and non-finite numbers become null.)
    juce::var reread;

    if (! SafeParsers::parseJson (juce::JSON::toString (document, true, 15), reread))
        return "the document written again does not parse";

    return {};
}
} // namespace ParserOracles
