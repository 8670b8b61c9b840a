#pragma once

#include <cstdint>

/**
    The settings of one delay line, pushed by the processor once per block.

    Floats are normalised 0..1; flags and indices are already converted from
    the parameters' plain values. The defaults only show on a record that was
    never pushed.
*/
struct EngineParams
{
    int32_t algo = 0;
    float time = 0.3f;
    int32_t subdiv = 2;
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
    bool enable = true;
    bool pingpong = false;
    bool reverse = false;
    float duck = 0.0f;
    float pitch = 0.5f;
    float density = 0.25f;
    float pattern = 0.0f;
    float sweep = 0.5f;
    float saturation = 0.3f;
    int32_t subdiv_b = 3;
    float feedback_b = 0.35f;
    float delay_mix = 0.5f;
    float filter = 0.5f;
    float output = 0.667f;
    bool oct_enable = false;
    int32_t oct_mode = 1;
    float oct_level = 0.5f;
    float oct_dry = 1.0f;
    float oct_feedback = 0.0f;
};
