#pragma once

#include "DelayLine.h"
#include "OnePole.h"
#include "SettingCache.h"

/**
    Delay algorithm 7, "Lo-Fi": bit-depth and sample-rate reduction inside the
    feedback loop.

    Each channel's delayed signal is rounded to a coarse step and then held by a
    sample-and-hold running at a lower rate, so every repeat is degraded again.
    The two channels latch half a hold period apart. The tone low-pass sits in
    the feedback path only; the output is the wet signal only.
*/
class LofiAlgorithm
{
public:
    LofiAlgorithm() = default;
    LofiAlgorithm (const LofiAlgorithm&) = delete;
    LofiAlgorithm& operator= (const LofiAlgorithm&) = delete;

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

    struct Channel
    {
        DelayLine line;
        OnePole feedbackFilter;
        float heldSample = 0.0f;
        float holdPhase = 0.0f;
        float reversePhase = 0.0f;
    };

    Channel channels[2];
    float sampleRate = 48000.0f;
    DelayTimeSmoother smoother;
    float feedback = 0.4f;
    float quantStep = 0.0f;
    float quantScale = 0.0f;
    float holdIncrement = 1.0f;
    bool pingPong = false;
    bool reverse = false;

private:
    // Settings arrive every block, mostly unchanged: keep their powers and exponentials.
    SettingCache modRateCache, modDepthCache, toneCache;

    float crushChannel (Channel& channel, float activeDelay) noexcept;
};
