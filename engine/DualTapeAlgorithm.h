#pragma once

#include "SettingCache.h"
#include "TapeRoutines.h"

#include <cstdint>

/**
    Delay algorithm 3, "Dual Reelix": a tape echo with two playback heads.

    Head A records the left input and head B the right, each on its own line
    with its own time and its own feedback loop; the loops never cross. The
    tape character is the one-head tape's. Here the engine's tone setting is the
    saturation drive and its filter setting moves the tone curve. A head mix
    moves the output from head A alone through A left / B right to head B alone,
    and an output trim scales it (the core scales the dry signal by the same
    trim). The output is the wet signal only.
*/
class DualTapeAlgorithm
{
public:
    DualTapeAlgorithm() = default;
    DualTapeAlgorithm (const DualTapeAlgorithm&) = delete;
    DualTapeAlgorithm& operator= (const DualTapeAlgorithm&) = delete;

    void prepare (float sampleRate) noexcept;
    void setTimeA (float ms, bool jump) noexcept;
    void setTimeB (float ms, bool jump) noexcept;
    void setFeedback (float x) noexcept;
    void setFeedbackB (float x) noexcept;
    void setModRate (float x) noexcept;
    void setModDepth (float x) noexcept;
    void setTone (float x) noexcept;
    void setFilter (float x) noexcept;
    void setDelayMix (float x) noexcept;
    void setOutputTrim (float x) noexcept;

    void process (float inL, float inR, float& outL, float& outR) noexcept;
    /** The core passes timeMoves false while timeAtRest() holds, when the time step would change nothing. */
    template <bool timeMoves = true>
    void idle (float inL, float inR) noexcept
    {
        if constexpr (timeMoves)
        {
            smootherA.tick();
            smootherB.tick();
        }

        float left, right;
        fillInputs (*this, inL, inR, left, right);
        channels[0].line.write (left);
        channels[1].line.write (right);
    }

    /** idle, for when `tape`'s input fills matched this one's before `tape` filled this same input. */
    template <bool timeMoves = true, typename Tape>
    void idleFilledLike (const Tape& tape, float inL, float inR) noexcept
    {
        if constexpr (timeMoves)
        {
            smootherA.tick();
            smootherB.tick();
        }

        float left, right;
        fillInputsLike (*this, tape, inL, inR, left, right);
        channels[0].line.write (left);
        channels[1].line.write (right);
    }

    /** True when idle's time step would leave both smoothers as they are. */
    bool timeAtRest() const noexcept { return smootherA.tickChangesNothing() && smootherB.tickChangesNothing(); }

    /** The linear gain of an "output" setting: -24 dB at 0, unity at 2/3, +12 dB at 1. */
    static float outputTrimGain (float x) noexcept;

    struct Channel
    {
        DelayLine line;
        float envelope = 0.0f;
        float envelopeAttack = 0.0f;
        float envelopeRelease = 0.0f;
        Biquad headFilter;
        Biquad toneFilter;
        float lastOutput = 0.0f;
    };

    Channel channels[2]; // head A, head B
    float sampleRate = 48000.0f;
    DelayTimeSmoother smootherA, smootherB;
    float feedbackASmoothed = 38.5f, feedbackATarget = 38.5f;
    float feedbackBSmoothed = 38.5f, feedbackBTarget = 38.5f;
    float feedbackSmoothing = 0.0f;
    float headMixSmoothed = 0.5f, headMixTarget = 0.5f;
    float headMixSmoothing = 0.0f;
    float driveSmoothed = 0.0f, driveTarget = 0.0f;
    float driveSmoothing = 0.0f;
    float filterSmoothed = 35.0f, filterTarget = 35.0f;
    float filterSmoothing = 0.0f;
    float wowSmoothed = 0.0f, wowTarget = 0.0f;
    float flutterSmoothed = 0.0f, flutterTarget = 0.0f;
    float modSmoothing = 0.0f;
    float smoothedOutputTrim = 1.0f, outputTrimTarget = 1.0f;
    float trimSmoothing = 0.0f;
    float peakLeft = 0.0f, peakRight = 0.0f, peakDecay = 0.0f;
    float fillLeft = 0.0f, fillRight = 0.0f, fillSmoothing = 0.0f;
    float saturationThreshold = 0.0f, saturationDrive = 0.0f, saturationMakeup = 1.0f;
    float toneGain = 1.0f;
    int32_t curveUpdateCounter = 0;
    SineOscillator wowOscillators[numWowOscillators];
    SineOscillator flutterOscillators[numFlutterOscillators];
    float wowNormaliser = 0.0f, flutterNormaliser = 0.0f;

private:
    // Settings arrive every block, mostly unchanged: keep the trim's power.
    SettingCache outputTrimCache;

    TapeCurveCache curveCache;

    template <typename Tape>
    friend void updateToneCurve (Tape&, float) noexcept;
    template <typename Tape>
    friend void updateDriveCurve (Tape&, float) noexcept;
};
