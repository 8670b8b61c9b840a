#pragma once

#include "DelayLine.h"
#include "OnePole.h"
#include "SettingCache.h"

#include <cstdint>

/**
    Delay algorithm 6, "Band": a resonant band-pass inside the feedback loop.

    Each repeat passes a two-integrator state-variable band-pass again, so the
    echoes narrow as they decay. The centre can sweep down and up by up to two
    octaves once per repeat. Writes into the lines pass the soft clipper, which
    holds a resonant loop with feedback above 1 to -1..1. The output is the wet
    signal only.
*/
class BandAlgorithm
{
public:
    BandAlgorithm() = default;
    BandAlgorithm (const BandAlgorithm&) = delete;
    BandAlgorithm& operator= (const BandAlgorithm&) = delete;

    void prepare (float sampleRate) noexcept;
    void setTime (float ms, bool jump) noexcept;
    void setFeedback (float x) noexcept;
    void setModRate (float x) noexcept;
    void setModDepth (float x) noexcept;
    void setTone (float x) noexcept;
    void setPingPong (bool on) noexcept;
    void setReverse (bool on) noexcept;
    void setSweep (float x) noexcept;

    void process (float inL, float inR, float& outL, float& outR) noexcept;
    /** The core passes timeMoves false while timeAtRest() holds, when the time step would change nothing. */
    template <bool timeMoves = true>
    void idle (float inL, float inR) noexcept
    {
        idleSmootherAndRings<timeMoves> (smoother, channels[0].line, channels[1].line, inL, inR);
    }

    /** True when idle's time step would leave the smoother as it is. */
    bool timeAtRest() const noexcept { return smoother.tickChangesNothing(); }

    /** The largest filter coefficient that stays stable at a damping, with a safety margin. */
    static float stableCoefficientLimit (float damping) noexcept;

    struct Channel
    {
        DelayLine line;
        float low = 0.0f;
        float band = 0.0f;
        OnePole feedbackFilter;
        float reversePhase = 0.0f;
    };

    Channel channels[2];
    float sampleRate = 48000.0f;
    DelayTimeSmoother smoother;
    float feedback = 0.4f;
    float centreFrequency = 800.0f;
    float damping = 0.25f;
    float sweepDepth = 0.0f;
    float sweepPhase = 0.0f;
    float resonanceGain = 1.0f;
    bool pingPong = false;
    bool reverse = false;
    int32_t coefficientCounter = 0;
    float svfCoefficient = 0.0f;
    float coefficientLimit = 0.0f; // follows damping; see stableCoefficientLimit

private:
    // Settings arrive every block, mostly unchanged: keep their powers and exponentials.
    SettingCache modRateCache, modDepthCache, toneCache;

    float filterChannel (Channel& channel, float activeDelay, float coefficient) noexcept;
};
