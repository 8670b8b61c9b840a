#pragma once

#include "DelayLine.h"

/**
    Delay algorithm 1, "BBD".

    Placeholder until the algorithm is built: a plain delay with the common
    interface, so the core can already call it on every sample.
*/
class BbdAlgorithm
{
public:
    void prepare (float sampleRate) noexcept;
    void setTime (float ms, bool jump) noexcept;
    void setFeedback (float x) noexcept;
    void setModRate (float x) noexcept;
    void setModDepth (float x) noexcept;
    void setTone (float x) noexcept;
    void setPingPong (bool on) noexcept;
    void setReverse (bool on) noexcept;

    void process (float inL, float inR, float& outL, float& outR) noexcept;
    void idle (float inL, float inR) noexcept;

    struct Channel
    {
        DelayLine line;
    };

    Channel left, right;
    float sampleRate = 48000.0f;
    DelayTimeSmoother smoother;
};
