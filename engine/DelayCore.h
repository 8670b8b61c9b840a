#pragma once

#include "BandAlgorithm.h"
#include "BbdAlgorithm.h"
#include "DigitalAlgorithm.h"
#include "DualTapeAlgorithm.h"
#include "GranularAlgorithm.h"
#include "LofiAlgorithm.h"
#include "MultitapAlgorithm.h"
#include "OnePole.h"
#include "SettingCache.h"
#include "SubdivisionTable.h"
#include "SwellAlgorithm.h"
#include "TapeAlgorithm.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

/**
    The signal core of one delay line.

    It owns the nine algorithm objects by value and plays one of them; on an
    algorithm switch it crossfades to the new one and lets the old one ring out
    for the tail length. Around the playing algorithm it applies the low and high
    cut, ducking and the wet/dry mix, and it renders the tail of a line that was
    switched off. Every rendered sample gives each of the nine objects exactly
    one call, process or idle, in index order, so idle algorithms keep recent
    input in their rings.
*/
class DelayCore
{
public:
    static constexpr int numAlgorithms = 9;
    static constexpr uint8_t dualTapeIndex = 3;

    DelayCore() = default;
    DelayCore (const DelayCore&) = delete;
    DelayCore& operator= (const DelayCore&) = delete;

    void prepare (float sampleRate) noexcept;

    // Each setter takes its parameter's normalised value (0..1), a flag or an index.
    void setAlgorithm (uint8_t index) noexcept;
    void setTime (float x) noexcept;
    void setSubdivision (uint8_t index) noexcept;
    void setFeedback (float x) noexcept;
    void setModRate (float x) noexcept;
    void setModDepth (float x) noexcept;
    void setWet (float x) noexcept;
    void setDry (float x) noexcept;
    void setTone (float x) noexcept;
    void setLowCut (float x) noexcept;
    void setHighCut (float x) noexcept;
    void setTail (float x) noexcept;
    void setEnabled (bool shouldBeEnabled) noexcept;
    void setPingPong (float value) noexcept;
    void setReverse (float value) noexcept;
    void setDucking (float x) noexcept;
    void setPitch (float x) noexcept;
    void setDensity (float x) noexcept;
    void setPattern (float x) noexcept;
    void setSweep (float x) noexcept;
    void setSaturation (float x) noexcept;
    void setSubdivisionB (uint8_t index) noexcept;
    void setFeedbackB (float x) noexcept;
    void setDelayMix (float x) noexcept;
    void setFilter (float x) noexcept;
    void setOutputTrim (float x) noexcept;

    /** One sample of an enabled line: wet and dry mixed. */
    void processSample (float inL, float inR, float& outL, float& outR) noexcept;

    /** One sample of a switched-off line's tail, wet only; (0, 0) once the tail is over. */
    void processTail (float& outL, float& outR) noexcept;

    /** The factor the dry signal gets: the two-head tape's output trim scales it too. */
    float dryFactor() const noexcept
    {
        return enabled && currentAlgorithm == dualTapeIndex ? dryGain * dualTape.smoothedOutputTrim : dryGain;
    }

    DigitalAlgorithm digital;
    BbdAlgorithm bbd;
    TapeAlgorithm tape;
    DualTapeAlgorithm dualTape;
    GranularAlgorithm granular;
    MultitapAlgorithm multitap;
    BandAlgorithm band;
    LofiAlgorithm lofi;
    SwellAlgorithm swell;

    float duckEnvelope = 0.0f;
    float duckAttack = 0.0f;
    float duckRelease = 0.0f;
    float duckAmount = 0.0f;
    float sampleRate = 48000.0f;
    float wetGain = 0.5f;
    float dryGain = 1.0f;
    OnePole lowCutL, lowCutR;
    OnePole highCutL, highCutR;
    float timeMs = 400.0f;
    int32_t samplesSinceTimeChange = 0;
    int32_t timeJumpHoldoff = 0;
    uint8_t subdivision = 2;
    uint8_t subdivisionB = 3;
    float effectiveTimeA = 400.0f;
    float effectiveTimeB = 400.0f;
    uint8_t currentAlgorithm = 0;
    uint8_t previousAlgorithm = 0;
    float switchProgress = 1.0f;
    float switchIncrement = 0.0f;
    int32_t previousRingCountdown = 0;
    bool enabled = true;
    int32_t tailSamples = 0;
    int32_t tailCountdown = 0;

private:
    // Settings arrive every block, mostly unchanged: keep their powers and exponentials.
    SettingCache timeCache, lowCutCache, highCutCache;
    ForwardedSetting feedbackForwarded, modRateForwarded, modDepthForwarded, toneForwarded, pingPongForwarded, reverseForwarded;
    // The settings that only one algorithm takes: an unchanged one then leaves its object untouched.
    ForwardedSetting pitchForwarded, densityForwarded, patternForwarded, sweepForwarded, saturationForwarded;
    ForwardedSetting feedbackBForwarded, delayMixForwarded, filterForwarded, outputTrimForwarded;

    // Set once every algorithm's time step is found to change nothing; it stays true until a
    // time reaches the algorithms or a prepare, since process and idle only repeat that step.
    bool timesAtRest = false;

    // Set while the two-head tape idles with input fills bit-identical to the tape's, which
    // fills the same raw input first, idle or playing: the fills then stay identical, and the
    // two-head tape copies the tape's fill step instead of repeating it.
    bool fillsInStep = false;

    void renderAlgorithms (float inL, float inR, float& outL, float& outR) noexcept;
    /** renderAlgorithms while a switch fades or the previous algorithm rings out. */
    void renderSwitch (float inL, float inR, float& outL, float& outR) noexcept;
    /** Every 16 samples: prefetch the write heads and look for times and fills at rest. */
    void lookAround (bool steady) noexcept;
    void updateDelayTimes (bool jump) noexcept;
    void prefetchWriteHeads() noexcept;
    bool allTimesAtRest() const noexcept;

    /** One sample with only the algorithm `playing` processed and the other eight idle;
        with timesMove false the idle ones skip their time step, which would change nothing. */
    template <int playing, bool timesMove>
    void renderPlaying (float inL, float inR, float& outL, float& outR) noexcept;

    template <bool timesMove>
    void renderCurrent (int current, float inL, float inR, float& outL, float& outR) noexcept;
};

// Inline: both run for each line on every sample; what they call stays out of line.
inline void DelayCore::renderAlgorithms (float inL, float inR, float& outL, float& outR) noexcept
{
    float wL = 0.0f, wR = 0.0f;

    // Most of the time one algorithm plays and eight idle, with no switch fade and no
    // ring-out: then the clocks have nothing to count and each algorithm has its own pass.
    if (switchProgress < 1.0f || (previousRingCountdown > 0 && previousAlgorithm != currentAlgorithm)
        || currentAlgorithm >= numAlgorithms)
    {
        renderSwitch (inL, inR, wL, wR);
    }
    else
    {
        previousRingCountdown = 0;

        if (samplesSinceTimeChange < timeJumpHoldoff)
            ++samplesSinceTimeChange;

        // All the lines write once per rendered sample, so their heads move together.
        if ((digital.left.line.writePosition & 15) == 0)
            lookAround (true);

        if (timesAtRest)
            renderCurrent<false> (currentAlgorithm, inL, inR, wL, wR);
        else
            renderCurrent<true> (currentAlgorithm, inL, inR, wL, wR);
    }

    // The two-head tape has its own filter section, so the core's cuts stay out of its way.
    if (currentAlgorithm != dualTapeIndex)
    {
        wL = highCutL.process (wL - lowCutL.process (wL));
        wR = highCutR.process (wR - lowCutR.process (wR));
    }

    outL = wL;
    outR = wR;
}

inline void DelayCore::processSample (float inL, float inR, float& outL, float& outR) noexcept
{
    float wL, wR;
    renderAlgorithms (inL, inR, wL, wR);

    float dry = dryGain;
    float duck = 1.0f;

    if (enabled && currentAlgorithm == dualTapeIndex)
    {
        dry = dryGain * dualTape.smoothedOutputTrim;
    }
    else if (currentAlgorithm <= 2 && duckAmount > 0.0f)
    {
        const float level = std::abs (inL) + std::abs (inR);
        duckEnvelope += (level - duckEnvelope) * (level > duckEnvelope ? duckAttack : duckRelease);
        duck = 1.0f - duckAmount * std::clamp (2.5f * duckEnvelope, 0.0f, 1.0f);
    }

    outL = wL * wetGain * duck + dry * inL;
    outR = wR * wetGain * duck + dry * inR;
}
