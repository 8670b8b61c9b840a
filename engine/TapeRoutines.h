#pragma once

#include "Biquad.h"
#include "DelayLine.h"
#include "SettingCache.h"
#include "SineOscillator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// For the small per-sample steps the compiler's size heuristic would keep out of line.
#if defined(__GNUC__)
#define ORVEL_TAPE_INLINE __attribute__ ((always_inline)) inline
#else
#define ORVEL_TAPE_INLINE inline
#endif

/*
    The tape character shared by the one-head and the two-head tape algorithms:
    wow and flutter, head and tone filters, saturation and input fill.

    The templates work on an algorithm's own fields (both tape classes use the
    same field names), so each class keeps its state flat and in its own order.
*/

constexpr int numWowOscillators = 8;
constexpr int numFlutterOscillators = 9;

/** Relative levels of the wow bank, whose frequencies are 0.7413 Hz times 1..8. */
inline constexpr float wowAmplitudes[numWowOscillators] = { 1.0f, 0.463f, 0.27f, 0.168f, 0.106f, 0.0653f, 0.0384f, 0.0208f };

/** Relative levels of the flutter bank. */
inline constexpr float flutterAmplitudes[numFlutterOscillators] = { 1.0f, 0.8184f, 0.6027f, 0.5372f, 0.6515f, 0.2636f, 0.2154f, 0.1828f, 0.2001f };

/** pi times each flutter frequency (12.9956 Hz ... 24.5087 Hz), so a step is 2 sin (c / fs). */
inline constexpr float flutterStepProducts[numFlutterOscillators] = { 40.826881f, 45.484295f, 43.155746f, 47.813156f, 38.498333f, 79.325218f, 81.653763f, 86.311493f, 76.996353f };

/** e = exp (-1 / (seconds * fs)), the pole of a smoothed setting with that time constant. */
float smoothingCoefficient (float seconds, float sampleRate) noexcept;

/** One step of a smoothed setting toward its target. */
inline float smoothTowards (float smoothed, float target, float e) noexcept
{
    return (smoothed - target) * e + target;
}

/** The loop gain of a feedback setting in percent (0..110); 0 below about 4 %. */
inline float tapeFeedbackGain (float percent) noexcept
{
    return std::clamp (std::clamp (percent, 0.0f, 110.0f) * 0.00972f - 0.0403f, 0.0f, 1.1f);
}

/** Cut-off, resonance and make-up of the tone curve at one tone position (0 brightest .. 100 darkest). */
struct ToneCurvePoint
{
    float frequency;
    float q;
    float gainDecibels;
};

ToneCurvePoint toneCurvePoint (float tone) noexcept;

/** Starts both oscillator banks at golden-angle phases and computes their normalisers. */
void prepareTapeOscillators (SineOscillator (&wow)[numWowOscillators],
                             SineOscillator (&flutter)[numFlutterOscillators],
                             float& wowNormaliser,
                             float& flutterNormaliser,
                             float sampleRate) noexcept;

/** Clears a tape channel: its line, envelope, filters and feedback source. */
template <typename Channel>
void prepareTapeChannel (Channel& channel, float sampleRate) noexcept
{
    channel.line.clear();
    channel.envelope = 0.0f;
    channel.envelopeAttack = smoothingCoefficient (0.0005f, sampleRate);
    channel.envelopeRelease = smoothingCoefficient (0.05f, sampleRate);
    designLowPass (channel.headFilter, sampleRate, 15500.0f, 0.707f);
    channel.headFilter.reset();
    channel.toneFilter.reset();
    channel.lastOutput = 0.0f;
}

/**
    What a tape's drive and tone curves were last designed from, and what they gave.

    The curves follow smoothed settings every 32 samples; once a setting has
    settled its inputs repeat exactly, and the stored results stand in for the
    exp, log, pow, sin and cos of a redesign.
*/
struct TapeCurveCache
{
    bool hasDrive = false;
    float drive = 0.0f;
    float threshold = 0.0f, driveAmount = 0.0f, makeup = 1.0f;

    bool hasTone = false;
    float tone = 0.0f, rate = 0.0f;
    Biquad toneDesign;
    float toneGain = 1.0f;
};

/** Redesigns both channels' tone filters and sets the tone make-up gain. */
template <typename Tape>
void updateToneCurve (Tape& tape, float tone) noexcept
{
    auto& cache = tape.curveCache;

    if (! (cache.hasTone && sameBits (cache.tone, tone) && sameBits (cache.rate, tape.sampleRate)))
    {
        const auto point = toneCurvePoint (tone);
        designLowPass (cache.toneDesign, tape.sampleRate, point.frequency, point.q);
        cache.toneGain = std::pow (10.0f, point.gainDecibels / 20.0f);
        cache.tone = tone;
        cache.rate = tape.sampleRate;
        cache.hasTone = true;
    }

    // A redesign replaces the coefficients and keeps the state.
    for (auto& channel : tape.channels)
    {
        auto& filter = channel.toneFilter;
        filter.b0 = cache.toneDesign.b0;
        filter.b1 = cache.toneDesign.b1;
        filter.b2 = cache.toneDesign.b2;
        filter.a1 = cache.toneDesign.a1;
        filter.a2 = cache.toneDesign.a2;
    }

    tape.toneGain = cache.toneGain;
}

/** The saturation threshold, drive and make-up for a drive of 0..10. */
template <typename Tape>
void updateDriveCurve (Tape& tape, float drive) noexcept
{
    auto& cache = tape.curveCache;

    if (! (cache.hasDrive && sameBits (cache.drive, drive)))
    {
        const float a = std::clamp (drive, 0.0f, 10.0f);
        cache.threshold = std::pow (10.0f, (-3.0f - 0.65f * a) / 20.0f);
        cache.driveAmount = (std::exp (0.4013f * a) - 1.0f) * 0.0614f;
        cache.makeup = std::pow (10.0f, 0.2f * a / 20.0f);
        cache.drive = drive;
        cache.hasDrive = true;
    }

    tape.saturationThreshold = cache.threshold;
    tape.saturationDrive = cache.driveAmount;
    tape.saturationMakeup = cache.makeup;
}

/**
    The part of saturate above the knee's foot: blend weight, level normalisation and tanh.
    above and width are the envelope's distance from the foot and the knee's width.
*/
float saturateInKnee (float x, float envelope, float above, float width, float threshold, float drive, float makeup) noexcept;

/** Envelope-controlled tanh: levels well under the threshold pass untouched, louder ones are levelled and rounded. */
template <typename Tape, typename Channel>
float saturate (const Tape& tape, Channel& channel, float x) noexcept
{
    const float threshold = tape.saturationThreshold;

    const float level = std::abs (x);
    const float c = level > channel.envelope ? channel.envelopeAttack : channel.envelopeRelease;
    channel.envelope = (channel.envelope - level) * c + level;

    const float lo = 0.9f * threshold;
    const float hi = 1.02f * threshold;
    const float above = channel.envelope - lo;
    const float width = hi - lo;

    // Below the knee the weight is exactly 0, so the levelled, rounded branch cannot
    // change the result: x + 0 * (y - x) is x + 0 for any finite x. At or below the
    // knee's foot the clamped ratio is 0 or -0 whatever the division rounds to, so this
    // common case needs no division.
    if (above <= 0.0f && width > 0.0f && std::isfinite (x))
        return (x + 0.0f) * tape.saturationMakeup;

    return saturateInKnee (x, channel.envelope, above, width, threshold, tape.saturationDrive, tape.saturationMakeup);
}

/** The input pair with each side's fill of the other side mixed in. */
template <typename Tape>
void mixFills (const Tape& tape, float inL, float inR, float& left, float& right) noexcept
{
    left = inL + (inR - inL) * tape.fillLeft;
    right = inR + (inL - inR) * tape.fillRight;
}

/** Feeds a silent side from the other one, so a one-sided input still fills both tapes. */
template <typename Tape>
void fillInputs (Tape& tape, float inL, float inR, float& left, float& right) noexcept
{
    const float levelL = std::abs (inL);
    const float levelR = std::abs (inR);
    tape.peakLeft = levelL > tape.peakLeft ? levelL : tape.peakLeft * tape.peakDecay;
    tape.peakRight = levelR > tape.peakRight ? levelR : tape.peakRight * tape.peakDecay;

    constexpr float silence = 0.0001f;
    const float leftTarget = tape.peakLeft < silence && tape.peakRight >= silence ? 1.0f : 0.0f;
    const float rightTarget = tape.peakRight < silence && tape.peakLeft >= silence ? 1.0f : 0.0f;

    tape.fillLeft = smoothTowards (tape.fillLeft, leftTarget, tape.fillSmoothing);
    tape.fillRight = smoothTowards (tape.fillRight, rightTarget, tape.fillSmoothing);

    mixFills (tape, inL, inR, left, right);
}

/** Whether two tapes' fill states match bit for bit: fillInputs on the same input then keeps them matching. */
template <typename Tape, typename Source>
bool fillsMatch (const Tape& tape, const Source& source) noexcept
{
    return sameBits (tape.peakLeft, source.peakLeft) && sameBits (tape.peakRight, source.peakRight)
           && sameBits (tape.peakDecay, source.peakDecay) && sameBits (tape.fillLeft, source.fillLeft)
           && sameBits (tape.fillRight, source.fillRight) && sameBits (tape.fillSmoothing, source.fillSmoothing);
}

/** fillInputs for a tape whose fills matched `source`'s before `source` ran fillInputs on this
    same input: the same steps would give the same values, so they are copied. */
template <typename Tape, typename Source>
void fillInputsLike (Tape& tape, const Source& source, float inL, float inR, float& left, float& right) noexcept
{
    tape.peakLeft = source.peakLeft;
    tape.peakRight = source.peakRight;
    tape.fillLeft = source.fillLeft;
    tape.fillRight = source.fillRight;
    mixFills (tape, inL, inR, left, right);
}

#if defined(__SSE2__)
/**
    Ticks four neighbouring oscillators in SSE2 lanes, each with the scalar tick's
    operations in its order, and returns their new sines in the lane order 0, 2, 1, 3.
*/
inline __m128 tickFourOscillators (SineOscillator* oscillators) noexcept
{
    static_assert (sizeof (SineOscillator) == 3 * sizeof (float), "an oscillator is sine, cosine, step");

    // Four oscillators are 12 floats, s0 c0 t0 s1 c1 t1 s2 c2 t2 s3 c3 t3, so 8-byte loads
    // and stores move pairs without lane shuffles; the order 0, 2, 1, 3 lets one shuffle
    // pick each of sine, cosine and step.
    auto* f = reinterpret_cast<float*> (oscillators);
    const auto pairs = [f] (int first, int second)
    {
        return _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (f + first)),
                             reinterpret_cast<const __m64*> (f + second));
    };

    const auto sc02 = pairs (0, 6); // s0 c0 s2 c2
    const auto sc13 = pairs (3, 9); // s1 c1 s3 c3
    const auto steps02 = pairs (2, 8); // t0 s1 t2 s3
    const auto steps13 = pairs (4, 10); // c1 t1 c3 t3
    auto sine = _mm_shuffle_ps (sc02, sc13, _MM_SHUFFLE (2, 0, 2, 0)); // s0 s2 s1 s3
    auto cosine = _mm_shuffle_ps (sc02, sc13, _MM_SHUFFLE (3, 1, 3, 1)); // c0 c2 c1 c3
    const auto step = _mm_shuffle_ps (steps02, steps13, _MM_SHUFFLE (3, 1, 2, 0)); // t0 t2 t1 t3

    sine = _mm_add_ps (sine, _mm_mul_ps (step, cosine));
    cosine = _mm_sub_ps (cosine, _mm_mul_ps (step, sine));

    const auto low = _mm_unpacklo_ps (sine, cosine); // s0 c0 s2 c2
    const auto high = _mm_unpackhi_ps (sine, cosine); // s1 c1 s3 c3
    _mm_storel_pi (reinterpret_cast<__m64*> (f), low);
    _mm_storeh_pi (reinterpret_cast<__m64*> (f + 6), low);
    _mm_storel_pi (reinterpret_cast<__m64*> (f + 3), high);
    _mm_storeh_pi (reinterpret_cast<__m64*> (f + 9), high);

    return sine;
}

/** Lane i of a four-float register, without a copy. */
template <int lane>
float laneOf (__m128 v) noexcept
{
    return _mm_cvtss_f32 (_mm_castsi128_ps (_mm_shuffle_epi32 (_mm_castps_si128 (v), _MM_SHUFFLE (lane, lane, lane, lane))));
}
#endif

/** Ticks every oscillator of a bank and adds amplitude x sine to sum, in bank order. */
template <size_t count>
void tickBank (SineOscillator (&oscillators)[count], const float (&amplitudes)[count], float& sum) noexcept
{
    for (size_t i = 0; i < count; ++i)
    {
        oscillators[i].tick();
        sum += amplitudes[i] * oscillators[i].sine;
    }
}

/** Ticks both oscillator banks and returns the head movement in samples. */
template <typename Tape>
ORVEL_TAPE_INLINE float tapeModulation (Tape& tape) noexcept
{
    float wow = 0.0f;
    float flutter = 0.0f;

#if defined(__SSE2__)
    static_assert (numWowOscillators == 8 && numFlutterOscillators == 9, "two groups of four in each bank, one flutter left over");

    // Lane 0 sums the wow bank and lane 1 the flutter bank, each one product at a time in
    // bank order, as the scalar sums do; the upper two lanes are spare.
    auto sums = _mm_setzero_ps();

    for (int i = 0; i < 8; i += 4)
    {
        const auto a = wowAmplitudes + i;
        const auto b = flutterAmplitudes + i;
        const auto w = _mm_mul_ps (_mm_setr_ps (a[0], a[2], a[1], a[3]), tickFourOscillators (tape.wowOscillators + i));
        const auto f = _mm_mul_ps (_mm_setr_ps (b[0], b[2], b[1], b[3]), tickFourOscillators (tape.flutterOscillators + i));

        const auto first = _mm_unpacklo_ps (w, f); // w0 f0 w2 f2
        const auto second = _mm_unpackhi_ps (w, f); // w1 f1 w3 f3
        sums = _mm_add_ps (sums, first);
        sums = _mm_add_ps (sums, second);
        sums = _mm_add_ps (sums, _mm_movehl_ps (first, first));
        sums = _mm_add_ps (sums, _mm_movehl_ps (second, second));
    }

    wow = _mm_cvtss_f32 (sums);
    flutter = laneOf<1> (sums);

    auto& last = tape.flutterOscillators[8];
    last.tick();
    flutter += flutterAmplitudes[8] * last.sine;
#else
    tickBank (tape.wowOscillators, wowAmplitudes, wow);
    tickBank (tape.flutterOscillators, flutterAmplitudes, flutter);
#endif

    // At full depth the wow has an RMS of 1.2484 ms and the flutter one of 0.04123 ms.
    return (flutter * tape.flutterNormaliser * 0.04123f * (tape.flutterSmoothed * 0.1f)
            + wow * tape.wowNormaliser * 1.2484f * (tape.wowSmoothed * 0.1f))
           * 0.001f * tape.sampleRate;
}

/** Saturates (while the drive is on) and records one sample into a channel's line. */
template <typename Tape, typename Channel>
ORVEL_TAPE_INLINE void recordTape (const Tape& tape, Channel& channel, float x) noexcept
{
    if (tape.driveSmoothed >= 0.0001f)
        x = saturate (tape, channel, x);

    // Without drive nothing else limits a loop gain above 1; this bound leaves normal levels alone.
    channel.line.write (std::clamp (x, -4.0f, 4.0f));
}

/** The head and tone filters on a played-back sample, which also becomes the channel's feedback source. */
template <typename Tape, typename Channel>
float playbackTape (const Tape& tape, Channel& channel, float y, float tonePosition) noexcept
{
    y = channel.headFilter.process (y);

    // At the brightest position the tone filter is flat, so it is skipped.
    if (tonePosition > 0.001f)
        y = channel.toneFilter.process (y) * tape.toneGain;

    channel.lastOutput = y;
    return y;
}
