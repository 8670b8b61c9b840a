#pragma once

#include "DelayLine.h"
#include "OnePole.h"
#include "SettingCache.h"

#include <cstdint>

/**
    Delay algorithm 4, "Granular": up to four overlapping grains per channel.

    Each grain is a read head with a parabolic window that starts near the delay
    time, scattered at random by the spray, and moves through the line at a
    pitch-shifted speed (backwards when reverse is on). Grains keep the rate and
    length they started with, so parameter changes reach only new grains. The
    delay time glides but never crossfades: grains already blur a jump.

    The tone low-pass sits in the feedback path only. The output is the wet
    signal only.
*/
class GranularAlgorithm
{
public:
    static constexpr int maxGrains = 4;

    GranularAlgorithm() = default;
    GranularAlgorithm (const GranularAlgorithm&) = delete;
    GranularAlgorithm& operator= (const GranularAlgorithm&) = delete;

    void prepare (float sampleRate) noexcept;
    void setTime (float ms) noexcept;
    void setFeedback (float x) noexcept;
    void setModRate (float x) noexcept;
    void setModDepth (float x) noexcept;
    void setTone (float x) noexcept;
    void setPingPong (bool on) noexcept;
    void setReverse (bool on) noexcept;
    void setPitch (float x) noexcept;
    void setDensity (float x) noexcept;

    void process (float inL, float inR, float& outL, float& outR) noexcept;
    /** The core passes timeMoves false while timeAtRest() holds, when the time step would change nothing. */
    template <bool timeMoves = true>
    void idle (float inL, float inR) noexcept
    {
        if constexpr (timeMoves)
            currentDelay += (targetDelay - currentDelay) * glideCoefficient;

        channels[0].line.write (inL);
        channels[1].line.write (inR);
    }

    /** True when idle's glide step would leave currentDelay as it is. */
    bool timeAtRest() const noexcept { return sameBits (currentDelay + (targetDelay - currentDelay) * glideCoefficient, currentDelay); }

    struct Grain
    {
        float delay = 0.0f;
        float rate = 0.0f; // change of delay per sample: 1 - pitch ratio
        float phase = 0.0f;
        float phaseIncrement = 0.0f;
        bool active = false;
    };

    struct Channel
    {
        DelayLine line;
        OnePole feedbackFilter;
        uint32_t randomState = 0;
        Grain grains[maxGrains];
        int32_t stealIndex = 0;
        int32_t spawnCountdown = 0;
    };

    Channel channels[2];
    float sampleRate = 48000.0f;
    float targetDelay = 0.0f;
    float currentDelay = 0.0f;
    float glideCoefficient = 0.0f;
    float feedback = 0.35f;
    float grainSize = 0.0f;
    float spray = 0.25f;
    float pitchRatio = 1.0f;
    int32_t grainCount = 2;
    float grainGain = 0.70710677f;
    bool pingPong = false;
    bool reverse = false;

private:
    // Settings arrive every block, mostly unchanged: keep their powers and exponentials.
    SettingCache modRateCache, toneCache, pitchCache, densityCache;

    void startGrain (Channel& channel) noexcept;
    float renderGrains (Channel& channel, int32_t spawnInterval) noexcept;
};
