#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class OrvelAudioProcessor;

/**
    One delay line's part of a preset: the 32 per-line values as plain
    parameter values (floats 0..1, flags, choice indices).

    The defaults are the preset record's own; "time", "feedback" and line B's
    "algo" differ from the parameters' defaults.
*/
struct EngineSettings
{
    /** Reads one line's 32 parameters; prefix is "a_" or "b_". */
    static EngineSettings capture (const juce::String& prefix, OrvelAudioProcessor& processor);

    /** Writes one line's 32 parameters, each with host notification. */
    void applyTo (const juce::String& prefix, OrvelAudioProcessor& processor) const;

    /** Fills a JSON line object, "octave" nested last. */
    static void toJson (juce::DynamicObject& object, const EngineSettings& settings);

    /** Reads the members present in a JSON line object; anything else changes nothing. */
    static void fromJson (const juce::var& json, EngineSettings& settings);

    bool operator== (const EngineSettings& other) const;
    bool operator!= (const EngineSettings& other) const { return ! operator== (other); }

    bool enable = true;
    int algo = 0;
    float time = 0.3f;
    int subdiv = 2;
    float feedback = 0.4f;
    float mod_rate = 0.25f;
    float mod_depth = 0.2f;
    float wet = 0.5f;
    float dry = 1.0f;
    float tone = 0.5f;
    float lowcut = 0.0f;
    float highcut = 0.0f;
    float tail = 0.5f;
    float pan = 0.5f;
    bool pingpong = false;
    bool reverse = false;
    float duck = 0.0f;
    float pitch = 0.5f;
    float density = 0.25f;
    float pattern = 0.0f;
    float sweep = 0.5f;
    float saturation = 0.3f;
    int subdiv_b = 3;
    float feedback_b = 0.35f;
    float delay_mix = 0.5f;
    float filter = 0.5f;
    float output = 0.667f;
    bool oct_enable = false;
    int oct_mode = 1;
    float oct_level = 0.5f;
    float oct_dry = 1.0f;
    float oct_feedback = 0.0f;
};

/**
    A recallable sound: both lines, routing, spillover and master level, with
    a name, an author and a description.

    It leaves out "spill_fade_in", "spill_tail_ms", "midi_channel" and
    "master_bypass", so recalling a preset never touches them.
*/
struct Preset
{
    /** Reads the current parameters into a new record named name. */
    static Preset capture (const juce::String& name, OrvelAudioProcessor& processor);

    /** Writes the record into the 67 parameters it covers. */
    void applyTo (OrvelAudioProcessor& processor) const;

    /** The one-line JSON text of a preset file. */
    juce::String toJson() const;

    /** Reads the members present in a JSON object text into preset.
        Returns false, leaving preset untouched, when the text is not an object.
    */
    static bool fromJson (const juce::String& text, Preset& preset);

    /** Replaces file with this preset; the old file stays whole when that fails. */
    bool saveToFile (const juce::File& file) const;

    /** Reads a preset file into preset; false when it is not a readable preset file. */
    static bool loadFromFile (const juce::File& file, Preset& preset);

    bool operator== (const Preset& other) const;
    bool operator!= (const Preset& other) const { return ! operator== (other); }

    juce::String name;
    juce::String author { "Kesta Effects" };
    juce::String description;
    int routing = 0;
    bool spillover = true;
    float masterLevel = 1.0f;
    EngineSettings engineA;
    EngineSettings engineB;
};

/** Makes the five factory presets in program-number order. */
std::vector<Preset> buildFactoryPresets();

/** The process-wide factory presets, built on first use and never changed. */
const std::vector<Preset>& getFactoryPresets();
