#pragma once

#include <array>
#include <string_view>

/**
    The IDs of every host parameter.

    Hosts automate by these IDs and saved states store values under them, so
    they never change. A delay line's parameter ID is its prefix followed by
    one of the line keys, e.g. "a_time" or "b_oct_feedback".
*/
namespace ParameterIds
{
inline constexpr const char* lineAPrefix = "a_";
inline constexpr const char* lineBPrefix = "b_";

// Keys of one delay line, in host order.
inline constexpr const char* enable = "enable";
inline constexpr const char* algo = "algo";
inline constexpr const char* time = "time";
inline constexpr const char* subdiv = "subdiv";
inline constexpr const char* feedback = "feedback";
inline constexpr const char* modRate = "mod_rate";
inline constexpr const char* modDepth = "mod_depth";
inline constexpr const char* wet = "wet";
inline constexpr const char* dry = "dry";
inline constexpr const char* tone = "tone";
inline constexpr const char* lowCut = "lowcut";
inline constexpr const char* highCut = "highcut";
inline constexpr const char* tail = "tail";
inline constexpr const char* pan = "pan";
inline constexpr const char* pingPong = "pingpong";
inline constexpr const char* reverse = "reverse";
inline constexpr const char* duck = "duck";
inline constexpr const char* pitch = "pitch";
inline constexpr const char* density = "density";
inline constexpr const char* pattern = "pattern";
inline constexpr const char* sweep = "sweep";
inline constexpr const char* saturation = "saturation";
inline constexpr const char* subdivB = "subdiv_b";
inline constexpr const char* feedbackB = "feedback_b";
inline constexpr const char* delayMix = "delay_mix";
inline constexpr const char* filter = "filter";
inline constexpr const char* output = "output";
inline constexpr const char* octEnable = "oct_enable";
inline constexpr const char* octMode = "oct_mode";
inline constexpr const char* octLevel = "oct_level";
inline constexpr const char* octDry = "oct_dry";
inline constexpr const char* octFeedback = "oct_feedback";

inline constexpr int numLineParameters = 32;

inline constexpr std::array<const char*, numLineParameters> lineKeys {
    enable,
    algo,
    time,
    subdiv,
    feedback,
    modRate,
    modDepth,
    wet,
    dry,
    tone,
    lowCut,
    highCut,
    tail,
    pan,
    pingPong,
    reverse,
    duck,
    pitch,
    density,
    pattern,
    sweep,
    saturation,
    subdivB,
    feedbackB,
    delayMix,
    filter,
    output,
    octEnable,
    octMode,
    octLevel,
    octDry,
    octFeedback
};

// Global parameters, in host order after both lines.
inline constexpr const char* routing = "routing";
inline constexpr const char* spillover = "spillover";
inline constexpr const char* spillFadeIn = "spill_fade_in";
inline constexpr const char* spillTailMs = "spill_tail_ms";
inline constexpr const char* midiChannel = "midi_channel";
inline constexpr const char* masterBypass = "master_bypass";
inline constexpr const char* masterLevel = "master_level";

inline constexpr int numGlobalParameters = 7;

inline constexpr std::array<const char*, numGlobalParameters> globalIds {
    routing,
    spillover,
    spillFadeIn,
    spillTailMs,
    midiChannel,
    masterBypass,
    masterLevel
};

/** The position of a global parameter's ID in globalIds. */
constexpr size_t globalIndex (std::string_view id)
{
    size_t i = 0;

    while (i < globalIds.size() && id != globalIds[i])
        ++i;

    return i;
}

inline constexpr int numParameters = 2 * numLineParameters + numGlobalParameters;
} // namespace ParameterIds
