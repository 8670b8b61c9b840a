#pragma once

#include "DelayLine.h"
#include "OnePole.h"
#include "SettingCache.h"

/**
    Delay algorithm 8, "Swell": a volume swell on what enters the delay.

    An envelope follower on each channel's input opens a gate when the input
    rises above a fixed threshold, and the gate opens slowly, so each new phrase
    fades into the lines. It shapes the new input only, never the feedback, so
    repeats already in the lines are untouched. The tone low-pass sits in the
    feedback path only; the output is the wet signal only.
*/
class SwellAlgorithm
{
public:
    SwellAlgorithm() = default;
    SwellAlgorithm (const SwellAlgorithm&) = delete;
    SwellAlgorithm& operator= (const SwellAlgorithm&) = delete;

    void prepare (float sampleRate) noexcept;
    void setTime (float ms, bool jump) noexcept;
    void setFeedback (float x) noexcept;
    void setModRate (float x) noexcept;
    void setModDepth (float x) noexcept;
    void setTone (float x) noexcept;
    void setPingPong (bool on) noexcept;
    void setReverse (bool on) noexcept;

    void process (float inL, float inR, float& outL, float& outR) noexcept;
    /** The core passes timeMoves false while timeAtRest() holds, when the time step would change nothing. */
    template <bool timeMoves = true>
    void idle (float inL, float inR) noexcept
    {
        idleSmootherAndRings<timeMoves> (smoother, channels[0].line, channels[1].line, inL, inR);
    }

    /** True when idle's time step would leave the smoother as it is. */
    bool timeAtRest() const noexcept { return smoother.tickChangesNothing(); }

    static constexpr float gateThreshold = 0.002f;

    struct Channel
    {
        DelayLine line;
        OnePole feedbackFilter;
        float envelope = 0.0f;
        float gate = 0.0f;
        float reversePhase = 0.0f;
    };

    Channel channels[2];
    float sampleRate = 48000.0f;
    DelayTimeSmoother smoother;
    float feedback = 0.4f;
    float envelopeAttack = 0.0f;
    float envelopeRelease = 0.0f;
    float swellAttack = 0.0f;
    float swellRelease = 0.0f;
    float depth = 1.0f;
    bool pingPong = false;
    bool reverse = false;

private:
    // Settings arrive every block, mostly unchanged: keep their powers and exponentials.
    SettingCache modRateCache, toneCache;

    float shapeInput (Channel& channel, float input) noexcept;
    float readChannel (Channel& channel, float activeDelay) noexcept;
};
