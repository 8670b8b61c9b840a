#pragma once

#include "DelayLine.h"
#include "SettingCache.h"

/**
    Delay algorithm 0, "Digital": a clean stereo delay with a modulated read.

    The tone low-pass sits inside the feedback loop only, so the first echo is
    unfiltered and each further pass is darkened once more. Ping-pong swaps the
    feedback between the channels; reverse reads through two windowed heads.
    The output is the wet signal only.
*/
class DigitalAlgorithm
{
public:
    DigitalAlgorithm() = default;
    DigitalAlgorithm (const DigitalAlgorithm&) = delete;
    DigitalAlgorithm& operator= (const DigitalAlgorithm&) = delete;

    void prepare (float sampleRate) noexcept;
    void setTime (float ms, bool jump) noexcept;
    void setFeedback (float x) noexcept;
    void setModRate (float x) noexcept;
    void setModDepth (float x) noexcept;
    void setTone (float x) noexcept;
    void setPingPong (bool on) noexcept;
    void setReverse (bool on) noexcept;

    void process (float inL, float inR, float& outL, float& outR) noexcept;
    /** Inline: every sample has several idle calls. The core passes timeMoves false while
        timeAtRest() holds, when the time step would change nothing. */
    template <bool timeMoves = true>
    void idle (float inL, float inR) noexcept
    {
        idleSmootherAndRings<timeMoves> (smoother, left.line, right.line, inL, inR);
    }

    /** True when idle's time step would leave the smoother as it is. */
    bool timeAtRest() const noexcept { return smoother.tickChangesNothing(); }

    struct Channel
    {
        DelayLine line;
        float toneState = 0.0f;
        float toneCoefficient = 0.0f;
        float lfoPhase = 0.0f;
        float reversePhase = 0.0f;
    };

    Channel left, right;
    float sampleRate = 48000.0f;
    DelayTimeSmoother smoother;
    float feedback = 0.35f;
    float modDepthSamples = 0.0f;
    float modRateIncrement = 0.0f;
    bool pingPong = false;
    bool reverse = false;

private:
    // Settings arrive every block, mostly unchanged: keep their powers and exponentials.
    SettingCache modRateCache, toneCache;

    float readChannel (Channel& channel, float activeDelay) noexcept;
};
