#pragma once

#include "TapeRoutines.h"

#include <cstdint>

/**
    Delay algorithm 2, "Reelix": a tape echo with one playback head.

    Slow wow and faster flutter oscillator banks move the head; the repeats pass
    a fixed 15.5 kHz head low-pass and a tone low-pass whose cut-off, resonance
    and gain follow one curve; what is recorded goes through an envelope-driven
    tanh saturation. A silent input side is filled from the other side before
    recording. The output is the wet signal only.
*/
class TapeAlgorithm
{
public:
    TapeAlgorithm() = default;
    TapeAlgorithm (const TapeAlgorithm&) = delete;
    TapeAlgorithm& operator= (const TapeAlgorithm&) = delete;

    void prepare (float sampleRate) noexcept;
    void setTime (float ms, bool jump) noexcept;
    void setFeedback (float x) noexcept;
    void setModRate (float x) noexcept;
    void setModDepth (float x) noexcept;
    void setTone (float x) noexcept;
    void setSaturation (float x) noexcept;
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

        float left, right;
        fillInputs (*this, inL, inR, left, right);
        channels[0].line.write (left);
        channels[1].line.write (right);
    }

    /** True when idle's time step would leave the smoother and activeDelay as they are. */
    bool timeAtRest() const noexcept { return smoother.tickChangesNothing() && sameBits (activeDelay, smoother.activeDelay()); }

    struct Channel
    {
        DelayLine line;
        float envelope = 0.0f;
        float envelopeAttack = 0.0f;
        float envelopeRelease = 0.0f;
        Biquad headFilter;
        Biquad toneFilter;
        float lastOutput = 0.0f;
        float reversePhase = 0.0f;
    };

    Channel channels[2];
    float sampleRate = 48000.0f;
    float activeDelay = 0.0f;
    DelayTimeSmoother smoother;
    float feedbackSmoothed = 38.5f, feedbackTarget = 38.5f;
    float feedbackSmoothing = 0.0f;
    float driveSmoothed = 0.0f, driveTarget = 0.0f;
    float driveSmoothing = 0.0f;
    float toneSmoothed = 35.0f, toneTarget = 35.0f;
    float toneSmoothing = 0.0f;
    float wowSmoothed = 0.0f, wowTarget = 0.0f;
    float flutterSmoothed = 0.0f, flutterTarget = 0.0f;
    float modSmoothing = 0.0f;
    float peakLeft = 0.0f, peakRight = 0.0f;
    float peakDecay = 0.0f;
    float fillLeft = 0.0f, fillRight = 0.0f;
    float fillSmoothing = 0.0f;
    float saturationThreshold = 0.0f, saturationDrive = 0.0f, saturationMakeup = 1.0f;
    float toneGain = 1.0f;
    int32_t curveUpdateCounter = 0;
    bool pingPong = false;
    bool reverse = false;
    SineOscillator wowOscillators[numWowOscillators];
    SineOscillator flutterOscillators[numFlutterOscillators];
    float wowNormaliser = 0.0f, flutterNormaliser = 0.0f;

private:
    TapeCurveCache curveCache;

    template <typename Tape>
    friend void updateToneCurve (Tape&, float) noexcept;
    template <typename Tape>
    friend void updateDriveCurve (Tape&, float) noexcept;
};
