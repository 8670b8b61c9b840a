#pragma once

#include "DelayEngine.h"

#include <cstdint>

/**
    The whole stereo signal path: Delay A and Delay B in parallel or in series,
    each with its own equal-power pan, then master level and bypass.

    Under bypass with spillover on, the tails of lines that were switched off
    keep sounding over the dry signal. The object holds every delay buffer of
    the effect (about 54 MiB): create it once, on the heap or as a member of an
    owner that lives there, and never copy it.
*/
class DualDelayEngine
{
public:
    DualDelayEngine() = default;
    DualDelayEngine (const DualDelayEngine&) = delete;
    DualDelayEngine& operator= (const DualDelayEngine&) = delete;

    void prepare (float sampleRate) noexcept;

    /** The two times are accepted for the host's sake; the engine has no use for them. */
    void setSpillover (bool enabled, float fadeInMs, float tailDrainMs) noexcept;

    void processSample (float inL, float inR, float& outL, float& outR) noexcept;

    /** Equal-power pan gains, unity on both sides at the centre. */
    static float panGainLeft (float pan) noexcept;
    static float panGainRight (float pan) noexcept;

    float sampleRate = 48000.0f;
    int32_t seriesRouting = 0;
    bool masterBypass = false;
    float masterLevel = 1.0f;
    bool spilloverEnabled = true;
    DelayEngine engineA;
    DelayEngine engineB;
    float smoothedPanA = 0.5f;
    float smoothedPanB = 0.5f;

private:
    /** Pan gains, recomputed only when the smoothed pan has moved: a settled glide stops changing. */
    struct PanGains
    {
        void update (float newPan) noexcept
        {
            if (! (newPan == pan))
                recompute (newPan);
        }

        void recompute (float newPan) noexcept;

        float pan = -1.0f;
        float left = 0.0f;
        float right = 0.0f;
    };

    void processBypassed (float inL, float inR, float& outL, float& outR) noexcept;

    PanGains gainsA, gainsB;
};
