#pragma once

/**
    The octave/shimmer stage in front of a delay line.

    Placeholder until the stage is built: it passes its input through.
*/
class OctaveShifter
{
public:
    void reset (float sampleRate) noexcept;
    void clearFeedback() noexcept;
    void process (float inL, float inR, float feedback, float& outL, float& outR) noexcept;

    float sampleRate = 48000.0f;
    bool enabled = false;
    int octaveUp = 1;
    float level = 1.0f;
    float dryLevel = 0.5f;
    float feedbackGain = 0.0f;
};
