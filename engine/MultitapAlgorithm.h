#pragma once

#include "DelayLine.h"
#include "OnePole.h"
#include "SettingCache.h"

#include <cstdint>

/** One tap of a multitap pattern: a fraction of the delay time, a gain and a pan (-1 left, +1 right). */
struct MultitapTap
{
    float timeFactor;
    float gain;
    float pan;
};

/** The four rhythmic tap patterns: "EVEN", "CASCADE", "GALLOP" and "TRIPLET". */
inline constexpr MultitapTap MultitapPatternTable[4][4] = {
    { { 0.25f, 0.85f, -1.0f }, { 0.5f, 0.85f, 1.0f }, { 0.75f, 0.85f, -1.0f }, { 1.0f, 1.0f, 1.0f } },
    { { 0.25f, 0.4f, -1.0f }, { 0.5f, 0.6f, 0.5f }, { 0.75f, 0.8f, -0.5f }, { 1.0f, 1.0f, 1.0f } },
    { { 0.333f, 0.8f, -1.0f }, { 0.5f, 0.7f, 1.0f }, { 0.833f, 0.8f, -0.5f }, { 1.0f, 1.0f, 1.0f } },
    { { 0.333f, 0.85f, -1.0f }, { 0.667f, 0.85f, 1.0f }, { 1.0f, 1.0f, 0.0f }, { 1.0f, 1.0f, 0.0f } },
};

/**
    Delay algorithm 5, "Multitap": one to four panned taps per channel at
    rhythmic fractions of the delay time.

    The last tap in use feeds a mono, low-passed feedback signal into both
    lines, so the repeats recur at that tap's time. The output is normalised by
    the square root of the tap count and is the wet signal only. There is no
    ping-pong or reverse.
*/
class MultitapAlgorithm
{
public:
    MultitapAlgorithm() = default;
    MultitapAlgorithm (const MultitapAlgorithm&) = delete;
    MultitapAlgorithm& operator= (const MultitapAlgorithm&) = delete;

    void prepare (float sampleRate) noexcept;
    void setTime (float ms, bool jump) noexcept;
    void setFeedback (float x) noexcept;
    void setModRate (float x) noexcept;
    void setModDepth (float x) noexcept;
    void setTone (float x) noexcept;
    void setPattern (float x) noexcept;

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
        OnePole feedbackFilter; // only the left one runs: the feedback is mono
    };

    Channel channels[2];
    float sampleRate = 48000.0f;
    DelayTimeSmoother smoother;
    float feedback = 0.35f;
    float spread = 0.7f;
    int32_t tapCount = 4;
    uint8_t pattern = 0;

private:
    // Settings arrive every block, mostly unchanged: keep the tone's power and exponential.
    SettingCache toneCache;
};
