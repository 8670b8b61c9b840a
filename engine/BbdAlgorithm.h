#pragma once

#include "DelayLine.h"
#include "OnePole.h"
#include "SettingCache.h"

#include <cstdint>

/**
    Delay algorithm 1, "BBD": a bucket-brigade delay.

    The input is low-passed at 9 kHz before it enters the line, the read head is
    swept by a parabolic-sine LFO, and the read signal passes a clock low-pass
    whose cut-off falls as the delay gets longer (a longer delay means a slower
    clock), then a soft clipper. The feedback path is darkened by a further
    3.2 kHz low-pass, and everything recorded is soft-clipped, so the loop stays
    within +-1 even above unity feedback. The output is the wet signal only.
*/
class BbdAlgorithm
{
public:
    BbdAlgorithm() = default;
    BbdAlgorithm (const BbdAlgorithm&) = delete;
    BbdAlgorithm& operator= (const BbdAlgorithm&) = delete;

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
        if constexpr (timeMoves)
        {
            smoother.tick();
            activeDelay = smoother.activeDelay();
        }

        channels[0].line.write (channels[0].inputFilter.process (inL));
        channels[1].line.write (channels[1].inputFilter.process (inR));
    }

    /** True when idle's time step would leave the smoother and activeDelay as they are. */
    bool timeAtRest() const noexcept { return smoother.tickChangesNothing() && sameBits (activeDelay, smoother.activeDelay()); }

    /** The clock low-pass cut-off for a delay, capped by the tone setting and never below 900 Hz. */
    static float clockCutoff (float delaySeconds, float toneHz) noexcept;

    struct Channel
    {
        DelayLine line;
        OnePole inputFilter;
        OnePole feedbackFilter;
        OnePole clockFilter;
        float lfoPhase = 0.0f;
        float reversePhase = 0.0f;
    };

    Channel channels[2];
    float sampleRate = 48000.0f;
    float activeDelay = 0.0f;
    DelayTimeSmoother smoother;
    float feedback = 0.4f;
    float modDepthSamples = 0.0f;
    float modRateStep = 0.0f;
    float toneHz = 9000.0f;
    int32_t clockUpdateCounter = 0;
    bool pingPong = false;
    bool reverse = false;

private:
    // Settings arrive every block, mostly unchanged: keep their powers and exponentials.
    SettingCache modRateCache, toneCache, clockCache;

    void updateClockFilter() noexcept;
    float readChannel (Channel& channel) noexcept;
};
