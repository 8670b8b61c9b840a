/*
 * Checks the tape delay engine against reference numbers, closed formulas and small
 * double-precision models. The free routines come first on their own: feedback gain, tone curve,
 * low-pass design, biquad and oscillator. The engine tests then call prepare to get a known state,
 * apply setters or write the tape's fields directly, and step sample by sample through process,
 * idle or a single stage such as fillInputs, saturate or tapeModulation. State carries over from
 * one call to the next, so loops that reuse a tape prepare it again or reset the field they depend
 * on.
 */
#include "EngineTestSupport.h"
#include "engine/DualTapeAlgorithm.h"
#include "engine/TapeAlgorithm.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{
using namespace orvel_test;

/** |H| of a biquad at frequency f. */
float magnitudeAt (const Biquad& b, float f, float fs)
{
    // z is the one-sample delay e^(-jw), so b1 and a1 go with z, b2 and a2 with its square. At f =
    // 0 it is 1. The coefficients are taken as already divided by a0, hence the bare 1.0 in the
    // denominator.
    const auto z = std::polar (1.0, -2.0 * 3.141592653589793 * f / fs);
    const auto num = (double) b.b0 + (double) b.b1 * z + (double) b.b2 * z * z;
    const auto den = 1.0 + (double) b.a1 * z + (double) b.a2 * z * z;
    return (float) std::abs (num / den);
}

class TapeAlgorithmTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 0x8000 flushes denormal results to zero and 0x0040 reads denormal inputs as zero. The OR
        // keeps the rounding and exception bits. The register belongs to the thread, so the
        // setting outlives this test.
        _mm_setcsr (_mm_getcsr() | 0x8040); // as the processor runs the engine
        tape = std::make_unique<TapeAlgorithm>();
    }

    // Runs the tape only for its effect on the state: both outputs are dropped. With the default
    // silent input it gives the smoothed settings time to settle.
    void process (size_t samples, float inL = 0.0f, float inR = 0.0f)
    {
        for (size_t i = 0; i < samples; ++i)
        {
            float l = 0.0f, r = 0.0f;
            tape->process (inL, inR, l, r);
        }
    }

    std::unique_ptr<TapeAlgorithm> tape;
};
} // namespace

// The gain is 0.00972 p - 0.0403, held at 0 from below: 4 % would give -0.0014 and so reads 0,
// while 10 % gives 0.0569. The percent itself stops at 110, because 500 % yields 1.029, the gain
// of 110 %, and not some higher ceiling.
TEST (TapeRoutines, FeedbackGainCurve)
{
    struct Case
    {
        float percent, gain;
    };

    const Case cases[] = {
        { -10.0f, 0.0f },
        { 0.0f, 0.0f },
        { 4.0f, 0.0f },
        { 10.0f, 0.0569f },
        { 38.5f, 0.334f },
        { 55.0f, 0.4943f },
        { 110.0f, 1.029f },
        { 500.0f, 1.029f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (tapeFeedbackGain (c.percent), c.gain, 5.0e-4f) << c.percent << " %";
}

// Between the table points at 0, 50 and 100 the frequency moves geometrically while Q and gain
// move linearly. At 25 that is sqrt (20000 x 3350) = 8185 Hz, Q (0.707 + 0.308) / 2 = 0.5075 and
// 1.07 / 2 = 0.535 dB. Positions outside 0 to 100 take the end values.
TEST (TapeRoutines, ToneCurveMeetsItsTablePoints)
{
    struct Case
    {
        float tone, frequency, q, gainDecibels;
    };

    const Case cases[] = {
        { 0.0f, 20000.0f, 0.707f, 0.0f },
        { 25.0f, 8185.0f, 0.5075f, 0.535f },
        { 35.0f, 5726.0f, 0.4277f, 0.749f },
        { 50.0f, 3350.0f, 0.308f, 1.07f },
        { 75.0f, 1229.0f, 0.382f, 1.95f },
        { 100.0f, 451.0f, 0.456f, 2.83f },
        { -5.0f, 20000.0f, 0.707f, 0.0f },
        { 180.0f, 451.0f, 0.456f, 2.83f },
    };

    for (const auto& c : cases)
    {
        const auto point = toneCurvePoint (c.tone);
        EXPECT_NEAR (point.frequency, c.frequency, 0.001f * c.frequency) << "tone " << c.tone;
        EXPECT_NEAR (point.q, c.q, 0.001f) << "tone " << c.tone;
        EXPECT_NEAR (point.gainDecibels, c.gainDecibels, 0.005f) << "tone " << c.tone;
    }

    // Both segments meet at 50 without a step.
    const auto below = toneCurvePoint (49.999f), above = toneCurvePoint (50.001f);
    // The two positions are 0.002 apart, and the curve falls by roughly 120 to 134 Hz per unit
    // here, so about 0.25 Hz of difference is its own slope. A step between the segments would
    // have to be under 1 Hz to pass.
    EXPECT_NEAR (below.frequency, above.frequency, 1.0f);
    EXPECT_NEAR (below.q, above.q, 1.0e-4f);
}

TEST (TapeRoutines, LowPassDesignHasUnityDcGainAndQAtTheCutoff)
{
    const float fs = 48000.0f;

    struct Case
    {
        float frequency, q;
    };

    for (const auto& c : { Case { 15500.0f, 0.707f }, Case { 451.0f, 0.456f }, Case { 1000.0f, 2.0f }, Case { 20000.0f, 0.1f } })
    {
        Biquad b;
        designLowPass (b, fs, c.frequency, c.q);
        // At DC z is 1, so the gain is the plain ratio of the coefficient sums. At the cutoff a
        // low-pass of this form has a gain equal to its Q: 0.707 at 15500 Hz, but 2 for the case
        // with Q 2.
        EXPECT_NEAR ((b.b0 + b.b1 + b.b2) / (1.0f + b.a1 + b.a2), 1.0f, 1.0e-3f) << c.frequency;
        EXPECT_NEAR (magnitudeAt (b, c.frequency, fs), c.q, 0.01f * c.q) << c.frequency << " Hz, Q " << c.q;
    }

    // Out-of-range designs equal the design at the limit.
    struct Clamped
    {
        float frequency, q, limitFrequency, limitQ;
    };

    // The limits are 10 Hz to 0.45 fs (21600 Hz at 48 kHz) for the frequency and 0.1 to 4 for Q.
    // Each case exceeds one limit only, so a missing clamp can be told from the failing entry.
    for (const auto& c : { Clamped { 40000.0f, 0.707f, 0.45f * fs, 0.707f }, Clamped { 2.0f, 0.707f, 10.0f, 0.707f }, Clamped { 1000.0f, 0.01f, 1000.0f, 0.1f }, Clamped { 1000.0f, 20.0f, 1000.0f, 4.0f } })
    {
        Biquad b, limit;
        designLowPass (b, fs, c.frequency, c.q);
        designLowPass (limit, fs, c.limitFrequency, c.limitQ);
        // Exact equality is fair here: once the arguments are clamped, both designs compute from
        // the same numbers.
        EXPECT_EQ (b.b0, limit.b0) << c.frequency << " Hz, Q " << c.q;
        EXPECT_EQ (b.a1, limit.a1) << c.frequency << " Hz, Q " << c.q;
        EXPECT_EQ (b.a2, limit.a2) << c.frequency << " Hz, Q " << c.q;
    }

    // A redesign keeps the running state.
    Biquad b;
    designLowPass (b, fs, 1000.0f, 0.707f);
    // One non-zero sample loads both states first. With zero states the comparison below would
    // also hold for a redesign that cleared them.
    b.process (1.0f);
    const float z1 = b.z1, z2 = b.z2;
    designLowPass (b, fs, 5000.0f, 0.5f);
    EXPECT_EQ (b.z1, z1);
    EXPECT_EQ (b.z2, z2);
}

TEST (TapeRoutines, BiquadFlushesVanishingStates)
{
    Biquad b;
    designLowPass (b, 48000.0f, 1000.0f, 0.707f);
    // The tiny input leaves states of roughly 1e-22, just above the 1e-24 limit checked below, so
    // the decay has to cross it. That limit lies far above the smallest normal float, about
    // 1.2e-38, so the zeros come from the filter and not from the processor's denormal mode.
    b.process (1.0e-20f);

    // The loop ends as soon as both states are exactly zero. The 20000 steps only bound it, and a
    // state that never gets there is caught by the two checks after it.
    for (int i = 0; i < 20000 && (b.z1 != 0.0f || b.z2 != 0.0f); ++i)
    {
        b.process (0.0f);
        ASSERT_TRUE (b.z1 == 0.0f || std::abs (b.z1) >= 1.0e-24f);
        ASSERT_TRUE (b.z2 == 0.0f || std::abs (b.z2) >= 1.0e-24f);
    }

    EXPECT_EQ (b.z1, 0.0f);
    EXPECT_EQ (b.z2, 0.0f);
}

TEST (TapeRoutines, SineOscillatorKeepsItsFrequencyAndAmplitude)
{
    const float fs = 48000.0f, f = 1000.0f;
    // Starts at sine 0 and cosine 1. The step 2 sin (pi f / fs), here 0.1308, makes the rotation
    // hit f exactly; the simpler 2 pi f / fs would run slightly off pitch.
    SineOscillator osc { 0.0f, 1.0f, 2.0f * std::sin (3.14159265f * f / fs) };

    int crossings = 0;
    float peak = 0.0f, previous = 0.0f;
    const int seconds = 20;

    for (int i = 0; i < seconds * (int) fs; ++i)
    {
        osc.tick();

        // A sine wave changes sign twice a period, so 1000 Hz over 20 s should give 40000 changes.
        // Zero counts as positive, which keeps a sample that lands on it from being counted twice.
        if ((previous < 0.0f) != (osc.sine < 0.0f))
            ++crossings;

        // Only the last second is measured, so that amplitude gained or lost through rounding over
        // the first 19 s shows. The rotation's own peak is about 1.002, well within the tolerance.
        if (i > (seconds - 1) * (int) fs)
            peak = std::max (peak, std::abs (osc.sine));

        previous = osc.sine;
    }

    EXPECT_NEAR (crossings, 2 * (int) f * seconds, 2);
    EXPECT_NEAR (peak, 1.0f, 0.01f);
}

TEST_F (TapeAlgorithmTest, DriveCurveAndSaturationLevels)
{
    tape->prepare (48000.0f);

    struct Curve
    {
        float drive, threshold, k, makeup;
    };

    // Threshold and make-up are decibel laws: at drive 5 they are -3 - 0.65 x 5 = -6.25 dB, or
    // 0.48697, and 0.2 x 5 = 1 dB, or 1.12202. Drive 15 repeats the row of 10 because the curve
    // stops there.
    const Curve curves[] = {
        { 0.0f, 0.70795f, 0.0f, 1.0f },
        { 5.0f, 0.48697f, 0.39524f, 1.12202f },
        { 10.0f, 0.33497f, 3.3347f, 1.25893f },
        { 15.0f, 0.33497f, 3.3347f, 1.25893f },
    };

    for (const auto& c : curves)
    {
        updateDriveCurve (*tape, c.drive);
        EXPECT_NEAR (tape->saturationThreshold, c.threshold, 1.0e-4f) << c.drive;
        EXPECT_NEAR (tape->saturationDrive, c.k, 1.0e-3f) << c.drive;
        EXPECT_NEAR (tape->saturationMakeup, c.makeup, 1.0e-4f) << c.drive;
    }

    // A steady level well under the threshold only gets the make-up; a loud one is levelled to the threshold, then rounded.
    struct Level
    {
        float drive, x;
    };

    for (const auto& c : { Level { 10.0f, 0.1f }, Level { 10.0f, 2.0f }, Level { 0.0f, 0.5f }, Level { 0.0f, 3.0f }, Level { 5.0f, -1.5f } })
    {
        updateDriveCurve (*tape, c.drive);
        auto& channel = tape->channels[0];
        // The cases share one channel. A leftover envelope from a loud case would still be
        // decaying when a quiet one starts.
        channel.envelope = 0.0f;
        float y = 0.0f;

        // One second is 20 times the envelope's 50 ms fall, so the last output belongs to a
        // settled level.
        for (int i = 0; i < 48000; ++i)
            y = saturate (*tape, channel, c.x);

        const float t = tape->saturationThreshold, k = tape->saturationDrive, m = tape->saturationMakeup;
        float expected = c.x * m;

        // Above 1.02 times the threshold the levelled signal has fully replaced the dry one. At
        // drive 10 an input of 2 is brought to 0.33497, rounded to tanh (3.3347 x 0.33497) /
        // 3.3347 = 0.2419 and leaves at 0.3045. With k = 0 the quotient would be 0 / 0; its limit
        // is the threshold itself.
        if (std::abs (c.x) > 1.02f * t)
            expected = (k > 0.00001f ? std::tanh (k * std::copysign (t, c.x)) / k : std::copysign (t, c.x)) * m;

        EXPECT_NEAR (y, expected, 1.0e-4f) << "drive " << c.drive << ", x " << c.x;
    }
}

TEST_F (TapeAlgorithmTest, OneSidedInputFillsTheSilentSide)
{
    const float fs = 48000.0f;
    tape->prepare (fs);
    float left = 0.0f, right = 0.0f;

    // 2400 samples are one 50 ms time constant, so the right fill reaches about 0.632 and the
    // right side 0.316.
    for (int i = 0; i < (int) (0.05f * fs); ++i)
        fillInputs (*tape, 0.5f, 0.0f, left, right);

    // One time constant: the right fill is at 1 - 1/e and the right side carries as much of the left.
    EXPECT_NEAR (tape->fillRight, 1.0f - std::exp (-1.0f), 0.002f);
    EXPECT_EQ (tape->fillLeft, 0.0f);
    EXPECT_NEAR (right, 0.5f * tape->fillRight, 1.0e-6f);
    EXPECT_EQ (left, 0.5f);

    // Another ten time constants leave a remainder of about e^-11, so the silent side ends up at
    // practically the full left level.
    for (int i = 0; i < (int) (0.5f * fs); ++i)
        fillInputs (*tape, 0.5f, 0.0f, left, right);

    EXPECT_NEAR (right, 0.5f, 1.0e-3f);

    // The right input returns: its peak counts at once and the fill falls back with the same time constant.
    for (int i = 0; i < (int) (0.05f * fs); ++i)
        fillInputs (*tape, 0.5f, 0.25f, left, right);

    EXPECT_NEAR (tape->fillRight, std::exp (-1.0f), 0.002f);

    // Both sides silent: nothing is filled.
    tape->prepare (fs);

    for (int i = 0; i < 1000; ++i)
        fillInputs (*tape, 0.0f, 0.0f, left, right);

    EXPECT_EQ (tape->fillLeft + tape->fillRight, 0.0f);
}

TEST_F (TapeAlgorithmTest, SettersMapTheirTargets)
{
    tape->prepare (48000.0f);

    // The values -1 and 3 lie outside the knob range and must act as 0 and 1. At 0.25 the targets
    // are 27.5 % feedback, 2.5 for wow, flutter and drive, and tone position 75.
    for (float x : { -1.0f, 0.0f, 0.25f, 1.0f, 3.0f })
    {
        const float c = std::clamp (x, 0.0f, 1.0f);
        tape->setFeedback (x);
        tape->setModRate (x);
        tape->setModDepth (x);
        tape->setTone (x);
        tape->setSaturation (x);
        EXPECT_FLOAT_EQ (tape->feedbackTarget, 110.0f * c);
        EXPECT_FLOAT_EQ (tape->wowTarget, 10.0f * c);
        EXPECT_FLOAT_EQ (tape->flutterTarget, 10.0f * c);
        EXPECT_FLOAT_EQ (tape->toneTarget, 100.0f * (1.0f - c)); // the top of the knob is the brightest
        EXPECT_FLOAT_EQ (tape->driveTarget, 10.0f * c);
    }
}

TEST_F (TapeAlgorithmTest, ImpulseArrivesExactlyAtTheDelayThroughTheHeadFilter)
{
    struct Case
    {
        float fs, ms, tone;
    };

    // Tone 1 is the brightest position, where the tone filter is skipped; 0.5 puts it at position 50.
    for (const auto& c : { Case { 44100.0f, 250.0f, 1.0f }, Case { 48000.0f, 100.0f, 0.5f }, Case { 96000.0f, 1250.0f, 0.5f }, Case { 48000.0f, 100.0f, 0.995f } }) // position 0.5: dark enough to filter
    {
        tape->prepare (c.fs);
        tape->setFeedback (0.0f);
        tape->setSaturation (0.0f);
        tape->setModRate (0.0f);
        tape->setModDepth (0.0f);
        tape->setTone (c.tone);
        tape->setTime (c.ms, true);
        // Half a second of silence lets the smoothed settings arrive: the tone, with its 20 ms,
        // passes 25 time constants. The impulse then meets fixed coefficients and, at zero
        // feedback, comes out only once.
        process ((size_t) (0.5f * c.fs));

        const auto d = (size_t) std::lround (c.ms * 0.001f * c.fs);
        // The smoother must sit on a whole number of samples, for example 0.25 s x 44100 = 11025.
        // A fractional position would interpolate between neighbours and smear the impulse.
        ASSERT_EQ (tape->smoother.current, (float) d);

        Biquad head, tone;
        designLowPass (head, c.fs, 15500.0f, 0.707f);
        // The reference is designed from the position the tape has really reached, not from the
        // knob, so a tiny rest of the glide cannot cause a mismatch.
        const auto point = toneCurvePoint (tape->toneSmoothed);
        designLowPass (tone, c.fs, point.frequency, point.q);
        const bool toneOn = c.tone < 1.0f;
        const float toneGain = std::pow (10.0f, point.gainDecibels / 20.0f);

        for (size_t i = 0; i < d + 200; ++i)
        {
            const float x = i == 0 ? 0.8f : 0.0f;
            float l = 0.0f, r = 0.0f;
            tape->process (x, x, l, r);

            float expected = 0.0f;

            if (i >= d)
            {
                // The model filter first runs at sample d, since before that its input and output
                // are zero. It then gets the impulse once and zeros after it, so 200 samples of
                // the filters' ringing are compared as well.
                expected = head.process (i == d ? 0.8f : 0.0f);

                if (toneOn)
                    expected = tone.process (expected) * toneGain;
            }

            ASSERT_NEAR (l, expected, 1.0e-6f) << c.fs << " Hz, sample " << i;
            ASSERT_EQ (r, l);
        }
    }
}

TEST_F (TapeAlgorithmTest, CurvesRefreshOnThe32ndProcessedSample)
{
    tape->prepare (48000.0f);
    tape->setSaturation (1.0f);
    tape->setTone (0.0f);

    for (int i = 0; i < 100; ++i)
        tape->idle (0.1f, 0.1f); // idle moves neither the smoothed values nor the counter

    const float threshold = tape->saturationThreshold, toneB0 = tape->channels[0].toneFilter.b0;

    // Checks after every single sample that the first 31 leave the curves alone. An idle call that
    // had advanced the counter would make the refresh come early and fail here.
    for (int i = 1; i <= 32; ++i)
    {
        process (1);

        if (i < 32)
        {
            ASSERT_EQ (tape->saturationDrive, 0.0f) << i;
            ASSERT_EQ (tape->channels[0].toneFilter.b0, toneB0) << i;
        }
    }

    // The curves follow the smoothed values of the 32nd sample.
    const float drive = tape->driveSmoothed, position = tape->toneSmoothed;
    EXPECT_GT (drive, 0.0f);
    // After 32 samples with 20 ms the drive is 10 (1 - exp (-32 / 960)) = 0.328, which gives a k
    // of about 0.0086. The smoothed values are read after the call, so this also fixes the order:
    // glide first, then refresh.
    EXPECT_NEAR (tape->saturationDrive, (std::exp (0.4013f * drive) - 1.0f) * 0.0614f, 1.0e-6f);
    EXPECT_LT (tape->saturationThreshold, threshold);

    Biquad reference;
    const auto point = toneCurvePoint (position);
    designLowPass (reference, 48000.0f, point.frequency, point.q);
    // One coefficient is taken from each channel, which shows that the refresh reaches both
    // filters.
    EXPECT_FLOAT_EQ (tape->channels[0].toneFilter.b0, reference.b0);
    EXPECT_FLOAT_EQ (tape->channels[1].toneFilter.a1, reference.a1);
}

TEST_F (TapeAlgorithmTest, ModulationMovesTheHeadByItsRmsDepth)
{
    const float fs = 48000.0f;
    tape->prepare (fs);

    // Right after prepare nothing moves the head.
    EXPECT_EQ (tapeModulation (*tape), 0.0f);

    struct Case
    {
        float wow, flutter, rmsMs;
    };

    // Each bank is normalised to an RMS of 1 before its depth.
    for (const auto& c : { Case { 10.0f, 0.0f, 1.2484f }, Case { 0.0f, 10.0f, 0.04123f }, Case { 5.0f, 0.0f, 0.6242f } })
    {
        tape->prepare (fs);
        // Writing the smoothed depths directly skips their glide, so the full depth counts from
        // the first sample. They stay put because tapeModulation is called alone, without process.
        tape->wowSmoothed = c.wow;
        tape->flutterSmoothed = c.flutter;
        double sum = 0.0;
        const int n = (int) (60.0f * fs); // many periods of the 0.74 Hz wow fundamental

        for (int i = 0; i < n; ++i)
        {
            const double m = tapeModulation (*tape);
            sum += m * m;
        }

        // The head offset is in samples, 48 per millisecond here, so wow at 10 means about 60
        // samples RMS. Half the depth gives half the movement. The 3 % allow for the run not
        // ending on a whole period.
        EXPECT_NEAR (std::sqrt (sum / n) / (0.001 * fs), c.rmsMs, 0.03 * c.rmsMs) << c.wow << " / " << c.flutter;
    }
}

// Only a change from off to on resets the window phases. If a repeated true did so too, a host
// that pushes its settings with each block would keep restarting the reversed windows.
TEST_F (TapeAlgorithmTest, ReverseSwitchOnRestartsTheWindowsOnlyOnce)
{
    tape->prepare (48000.0f);
    tape->setReverse (true);
    process (1000);
    const float phase = tape->channels[0].reversePhase;
    EXPECT_GT (phase, 0.0f);

    tape->setReverse (true); // pushed again with the next block
    EXPECT_EQ (tape->channels[0].reversePhase, phase);

    tape->setReverse (false);
    tape->setReverse (true);
    EXPECT_EQ (tape->channels[0].reversePhase, 0.0f);
    EXPECT_EQ (tape->channels[1].reversePhase, 0.0f);
}

TEST_F (TapeAlgorithmTest, RecordsTheSmoothedFeedbackGainOfItsOwnOrTheCrossedSide)
{
    // Each recorded sample is G x lastOutput + input, G = clamp (0.00972 p - 0.0403, 0, 1.1) of the
    // feedback percent p as it glides from 38.5 toward 110 with 15 ms. Ping-pong takes the other side's.
    const float fs = 48000.0f;

    for (const bool pingPong : { false, true })
    {
        tape->prepare (fs);
        tape->setFeedback (1.0f);
        tape->setPingPong (pingPong);
        const double pole = poleFor (0.015, fs);
        double percent = 38.5;

        for (int n = 1; n <= 300; ++n)
        {
            // The previous outputs are forced before each call, so the recorded value depends only
            // on the gain and the input and not on what the heads play. Different values on the
            // two sides show which one was fed back.
            tape->channels[0].lastOutput = 1.0f;
            tape->channels[1].lastOutput = -0.5f;
            process (1, 0.01f, 0.02f);

            // The glide moves before the gain is taken. At n = 1 the percent is 38.6 and the gain
            // 0.3349, so the left side records 0.3449, or -0.1574 with ping-pong.
            percent = (percent - 110.0) * pole + 110.0;
            const double gain = std::clamp (percent * 0.00972 - 0.0403, 0.0, 1.1);
            // The float pole carries exp's rounding (about 1e-7), which the glide multiplies by n.
            const double tolerance = 1.0e-6 + 1.2e-7 * n * 71.5 * 0.00972;
            ASSERT_NEAR (tape->channels[0].line.readCubic (1.0f), gain * (pingPong ? -0.5 : 1.0) + 0.01, tolerance) << "sample " << n;
            ASSERT_NEAR (tape->channels[1].line.readCubic (1.0f), gain * (pingPong ? 1.0 : -0.5) + 0.02, tolerance) << "sample " << n;
        }
    }
}

// Runs each typed test once per tape kind. It relies on both classes offering the same names:
// prepare, process, idle, channels and the fill and peak fields.
template <typename Tape>
class BothTapes : public ::testing::Test
{
protected:
    void SetUp() override { _mm_setcsr (_mm_getcsr() | 0x8040); }

    std::unique_ptr<Tape> tape = std::make_unique<Tape>();
};

using TapeKinds = ::testing::Types<TapeAlgorithm, DualTapeAlgorithm>;
TYPED_TEST_SUITE (BothTapes, TapeKinds);

TYPED_TEST (BothTapes, WithoutDriveTheRecordedSignalIsUntouchedUpToFour)
{
    // No saturation stage at drive 0, however loud and long the input; only the +-4 bound.
    auto& tape = *this->tape;

    for (const float x : { 0.9f, -2.5f, 3.99f, 4.5f, -9.0f })
    {
        tape.prepare (48000.0f);
        float l, r;

        // The exact match needs the heads to be silent for the whole run: at the prepared 38.5 %
        // feedback, played sound would be added to the record with a gain of 0.334.
        for (int n = 0; n < 500; ++n)
            tape.process (x, -x, l, r);

        EXPECT_EQ (tape.channels[0].line.readCubic (1.0f), std::clamp (x, -4.0f, 4.0f)) << x;
        EXPECT_EQ (tape.channels[1].line.readCubic (1.0f), std::clamp (-x, -4.0f, 4.0f)) << x;
        // The saturation moves the envelope whenever it runs on a non-zero input, so an exact 0
        // proves that it was skipped and did not just happen to return its input.
        EXPECT_EQ (tape.channels[0].envelope, 0.0f);
    }
}

TYPED_TEST (BothTapes, IdleFillsTheSilentSideBeforeWriting)
{
    // The right fill rises toward 1 with 50 ms from the first sample on, so the sample
    // idled m-th holds 0.5 (1 - exp (-m / (0.05 fs))).
    auto& tape = *this->tape;
    const float fs = 48000.0f;
    tape.prepare (fs);
    const int count = 4800;

    for (int n = 0; n < count; ++n)
        tape.idle (0.5f, 0.0f);

    for (const int age : { 1, 100, 2400, 4799 })
    {
        // Age 1 is the newest sample, so it was idled as number 4800 and age 4799 as number 2.
        // Number 2 holds only about 0.0004 on the right, number 2401 already 0.316.
        const int m = count - age + 1;
        const double rest = std::pow (poleFor (0.05, fs), m);
        EXPECT_EQ (tape.channels[0].line.readCubic ((float) age), 0.5f);
        // The float pole carries exp's rounding (about 1e-7), which m steps multiply by m.
        EXPECT_NEAR (tape.channels[1].line.readCubic ((float) age), 0.5 * (1.0 - rest), 1.0e-6 + 0.5 * rest * m * 1.2e-7) << "age " << age;
    }
}

TYPED_TEST (BothTapes, SilentSidesPeakDecaysWithThreeHundredMillisecondsBeforeItIsFilled)
{
    // The base class depends on the template parameter, so its member is found only through this.
    auto& tape = *this->tape;
    const double fs = 48000.0;
    tape.prepare ((float) fs);
    float left, right;

    // Both sides play first, which raises the right peak to 0.5. Without it the right side would
    // count as silent from the start.
    for (int n = 0; n < 10; ++n)
        fillInputs (tape, 0.5f, 0.5f, left, right);

    // The right peak decays from 0.5 and passes 0.0001 after 0.3 s x ln (5000).
    const int silentAfter = (int) std::ceil (0.3 * fs * std::log (0.5 / 0.0001));

    for (int n = 1; n <= silentAfter + 200; ++n)
    {
        fillInputs (tape, 0.5f, 0.0f, left, right);

        if (n % 1000 == 0)
        {
            ASSERT_NEAR (tape.peakRight, 0.5 * std::pow (poleFor (0.3, fs), n), 1.2e-7 * n * 0.5 * std::pow (poleFor (0.3, fs), n) + 1.0e-9) << n;
        }

        // 14400 x ln (5000) gives 122648 samples. A hundred samples earlier the peak is still just
        // above 0.0001, so the fill must not have begun; the 200 samples after that point leave
        // room for the float pole's error.
        if (n == silentAfter - 100)
        {
            EXPECT_EQ (tape.fillRight, 0.0f) << "still counted as playing";
        }
    }

    EXPECT_GT (tape.fillRight, 0.0f) << "silent at last, so filled from the left";
}

TEST_F (TapeAlgorithmTest, HeadPlaysOneSampleBehindTheRecordedOneForwardsAndInReverse)
{
    // Straight lines on both sides, played through the 15.5 kHz head filter alone (no feedback,
    // brightest tone, no wow or flutter): forward at the delay, reversed by two windowed heads
    // 2 q h + 1 + 4 samples behind the sample just recorded.
    struct Case
    {
        float delay;
        bool reverse;
    };

    const float fs = 48000.0f;

    for (const auto& c : { Case { 960.0f, false }, Case { 960.0f, true }, Case { 300.0f, true }, Case { 1500.0f, true } })
    {
        tape->prepare (fs);
        tape->smoother.reset (c.delay, fs);
        // Target and smoothed value are set together so that nothing glides: feedback is off and
        // the tone filter skipped from sample 0.
        tape->feedbackTarget = tape->feedbackSmoothed = 0.0f;
        tape->toneTarget = tape->toneSmoothed = 0.0f;
        tape->setReverse (c.reverse);

        // The lines run in opposite directions with different slopes, so swapped sides or a wrong
        // read distance change the value.
        const Ramp ramps[2] = { { -3.0, 6.0 / 8000.0 }, { 3.0, -5.0 / 8000.0 } };
        ModelLine lines[2];
        constexpr int history = 3500;

        for (int k = -history; k < 0; ++k)
            for (int i = 0; i < 2; ++i)
            {
                // The history goes straight into the delay lines, past process, so neither the
                // smoothers nor the +-4 bound touch it. Without it the first reads would find the
                // cleared line instead of the ramp.
                tape->channels[i].line.write (ramps[i].at (k));
                lines[i].write (ramps[i].at (k));
            }

        // The head filter in double: the cookbook low-pass at 15.5 kHz, Q 0.707.
        const double w0 = twoPi * 15500.0 / fs, alpha = std::sin (w0) / (2.0 * 0.707), a0 = 1.0 + alpha;
        const double b0 = (1.0 - std::cos (w0)) / 2.0 / a0, b1 = (1.0 - std::cos (w0)) / a0, a1 = -2.0 * std::cos (w0) / a0, a2 = (1.0 - alpha) / a0;
        double z1[2] {}, z2[2] {};
        float phases[2] {};

        for (int n = 0; n < 3000; ++n)
        {
            float out[2];
            tape->process (ramps[0].at (n), ramps[1].at (n), out[0], out[1]);

            for (int i = 0; i < 2; ++i)
            {
                lines[i].write (ramps[i].at (n));
                // Distance 1 is the sample just written, so delay + 1 lands on ramp position n -
                // delay: -960 at n = 0 with a delay of 960. For the reversed read nothing else in
                // this loop moves phases[i]; readReverse advances it.
                const double x = c.reverse ? lines[i].readReverse (phases[i], c.delay, 1.0) : lines[i].readCubic (c.delay + 1.0);
                const double y = b0 * x + z1[i];
                // z1 takes z2 before z2 is renewed. Swapping the two lines would shorten the
                // filter's memory by a sample. The low-pass has b2 = b0, which is why b0 appears
                // again below.
                z1[i] = b1 * x - a1 * y + z2[i];
                z2[i] = b0 * x - a2 * y;
                ASSERT_NEAR (out[i], y, 2.0e-5) << "delay " << c.delay << (c.reverse ? " reversed" : "") << ", side " << i << ", sample " << n;
            }
        }
    }
}

TEST_F (TapeAlgorithmTest, SaturationFollowsItsEnvelopeThroughTheBlend)
{
    // Loud, then just around the threshold T while the envelope (0.5 ms up, 50 ms down) falls
    // through the blend from 0.9 T to 1.02 T, then quiet: written out with the drive curve's
    // T = 10^((-3 - 0.65 a) / 20), k = (exp (0.4013 a) - 1) 0.0614 and m = 10^(0.2 a / 20).
    const double fs = 48000.0, a = 5.0;
    tape->prepare ((float) fs);
    updateDriveCurve (*tape, (float) a);
    auto& channel = tape->channels[0];

    const double t = std::pow (10.0, (-3.0 - 0.65 * a) / 20.0), k = (std::exp (0.4013 * a) - 1.0) * 0.0614, m = std::pow (10.0, 0.2 * a / 20.0);
    const double up = poleFor (0.0005, fs), down = poleFor (0.05, fs);
    double envelope = 0.0;
    int blended = 0;

    for (int n = 0; n < 12500; ++n)
    {
        // The 300 loud samples are over 12 attack constants. At 0.46 the envelope needs about 6000
        // samples to fall below 1.02 T = 0.4967 and then settles inside the blend, since 0.9 T is
        // 0.4383. The negative end checks that the sign survives.
        const double x = n < 300 ? 0.9 : n < 12000 ? 0.46
                                                   : -0.2;
        const float y = saturate (*tape, channel, (float) x);

        // The envelope moves before it is used. After the first loud sample it is only 0.037, so
        // that sample passes unlevelled and just gets the make-up: 0.9 x 1.122 = 1.01.
        envelope = (envelope - std::abs (x)) * (std::abs (x) > envelope ? up : down) + std::abs (x);
        const double s = std::clamp ((envelope - 0.9 * t) / (1.02 * t - 0.9 * t), 0.0, 1.0), w = (3.0 - 2.0 * s) * s * s;
        // The gain T / envelope applies only above T. Below it the factor is 1, which also avoids
        // dividing by the envelope while it is zero.
        const double levelled = std::tanh (k * (envelope > t ? t / envelope : 1.0) * x) / k;
        const double expected = (x + w * (levelled - x)) * m;
        // Counts the samples with a real mix of both signals. Without this the comparison could
        // pass while the envelope only ever sat on one side of the blend.
        blended += w > 0.05 && w < 0.95 ? 1 : 0;
        ASSERT_NEAR (y, expected, 2.0e-5) << "sample " << n;
    }

    EXPECT_GT (blended, 100) << "the envelope passed through the blend";
}

/** One smoothed setting of a tape: it glides from its prepared value to its target with time constant tau. */
template <typename Tape>
struct Glide
{
    // A pointer to member, so one check can read different fields of either tape class.
    float Tape::*field;
    double from, to, seconds;
};

// Feeds silence and compares each listed field with the closed form of an exponential glide after
// every sample. The setters must have been called before, right after prepare, because n counts
// from the start of the glide. The array is taken by reference so that its length is deduced.
template <typename Tape, size_t count>
void expectGlides (Tape& tape, const Glide<Tape> (&glides)[count], double fs)
{
    for (int n = 1; n <= 3000; ++n)
    {
        float l, r;
        tape.process (0.0f, 0.0f, l, r);

        for (const auto& g : glides)
        {
            // What is left of the way after n steps. For the feedback from 38.5 to 110 with 15 ms
            // at 48 kHz, n = 720 leaves 36.8 %, so the field should read 83.7.
            const double rest = std::pow (poleFor (g.seconds, fs), n);
            // The float pole carries exp's rounding, about 1e-7, which n steps multiply by n.
            ASSERT_NEAR (tape.*g.field, g.to + (g.from - g.to) * rest, 1.0e-5 * g.to + 1.2e-7 * n * rest * std::abs (g.from - g.to))
                << g.seconds << " s glide to " << g.to << ", sample " << n;
        }
    }
}

TEST_F (TapeAlgorithmTest, SmoothedSettingsGlideWithTheirTimeConstants)
{
    const double fs = 48000.0;
    tape->prepare ((float) fs);
    tape->setFeedback (1.0f);
    tape->setSaturation (0.6f);
    tape->setTone (0.0f);
    tape->setModRate (1.0f);
    tape->setModDepth (0.5f);

    const Glide<TapeAlgorithm> glides[] = {
        { &TapeAlgorithm::feedbackSmoothed, 38.5, 110.0, 0.015 },
        { &TapeAlgorithm::driveSmoothed, 0.0, 6.0, 0.02 },
        { &TapeAlgorithm::toneSmoothed, 35.0, 100.0, 0.02 },
        { &TapeAlgorithm::wowSmoothed, 0.0, 10.0, 0.03 },
        { &TapeAlgorithm::flutterSmoothed, 0.0, 5.0, 0.03 },
    };

    expectGlides (*tape, glides, fs);
}

// On this tape setTone feeds the drive, so 0.5 aims at 5, and setFilter sets the filter position
// without inverting it, so 1 aims at 100. The two feedbacks get different targets to keep them
// apart, and a full trim means 12 dB, a factor of about 3.98.
TEST (DualTapeGlides, SmoothedSettingsGlideWithTheirTimeConstants)
{
    const double fs = 44100.0;
    auto tape = std::make_unique<DualTapeAlgorithm>();
    tape->prepare ((float) fs);
    tape->setFeedback (0.2f);
    tape->setFeedbackB (1.0f);
    tape->setDelayMix (1.0f);
    tape->setTone (0.5f);
    tape->setFilter (1.0f);
    tape->setModRate (1.0f);
    tape->setModDepth (0.3f);
    tape->setOutputTrim (1.0f);

    const Glide<DualTapeAlgorithm> glides[] = {
        { &DualTapeAlgorithm::feedbackASmoothed, 38.5, 22.0, 0.015 },
        { &DualTapeAlgorithm::feedbackBSmoothed, 38.5, 110.0, 0.015 },
        { &DualTapeAlgorithm::headMixSmoothed, 0.5, 1.0, 0.015 },
        { &DualTapeAlgorithm::driveSmoothed, 0.0, 5.0, 0.02 },
        { &DualTapeAlgorithm::filterSmoothed, 35.0, 100.0, 0.02 },
        { &DualTapeAlgorithm::wowSmoothed, 0.0, 10.0, 0.03 },
        { &DualTapeAlgorithm::flutterSmoothed, 0.0, 3.0, 0.03 },
        { &DualTapeAlgorithm::smoothedOutputTrim, 1.0, std::pow (10.0, 12.0 / 20.0), 0.015 },
    };

    expectGlides (*tape, glides, fs);
}

TEST_F (TapeAlgorithmTest, WowAndFlutterBanksStartAtGoldenAnglePhasesAndRunAtTheirRates)
{
    // The seventeen oscillators written out in double: wow 0.7413 Hz x 1..8, then flutter from
    // its pi f products, each started 2 pi x 0.618034 further round, ticked as sine += step x cosine,
    // cosine -= step x sine, and summed with the banks' amplitudes and normalisers.
    const double wowAmplitude[8] = { 1, 0.463, 0.27, 0.168, 0.106, 0.0653, 0.0384, 0.0208 };
    const double flutterAmplitude[9] = { 1, 0.8184, 0.6027, 0.5372, 0.6515, 0.2636, 0.2154, 0.1828, 0.2001 };
    const double flutterProduct[9] = { 40.826881, 45.484295, 43.155746, 47.813156, 38.498333, 79.325218, 81.653763, 86.311493, 76.996353 };

    for (const double fs : { 44100.0, 96000.0 })
    {
        tape->prepare ((float) fs);
        tape->wowSmoothed = 7.0f;
        tape->flutterSmoothed = 10.0f;

        struct Oscillator
        {
            double sine, cosine, step, amplitude;
        };

        std::vector<Oscillator> wow, flutter;
        // theta runs on across both banks, so the wow loop has to come before the flutter loop:
        // the first flutter oscillator starts at the ninth angle.
        double theta = 0.0, wowPower = 0.0, flutterPower = 0.0;

        const auto start = [&theta] (double step, double amplitude)
        {
            const Oscillator o { std::sin (theta), std::cos (theta), step, amplitude };

            // 3.883222 is 2 pi x 0.618034. One subtraction is enough since each step is shorter
            // than a turn: the angles go 0, 3.883, then 7.766 - 6.283 = 1.483.
            if ((theta += 3.883222) >= twoPi)
                theta -= twoPi;

            return o;
        };

        for (int i = 0; i < 8; ++i)
        {
            // The power of a sine is half its squared amplitude, so the root of the sum is the
            // bank's RMS, about 0.816 for wow. Dividing by it later brings each bank to an RMS of
            // 1.
            wow.push_back (start (2.0 * std::sin (0.7413 * (i + 1) * twoPi / 2.0 / fs), wowAmplitude[i]));
            wowPower += 0.5 * wowAmplitude[i] * wowAmplitude[i];
        }

        for (int j = 0; j < 9; ++j)
        {
            // The table already holds pi times the frequency, so only fs is divided out; 40.83
            // stands for about 13 Hz.
            flutter.push_back (start (2.0 * std::sin (flutterProduct[j] / fs), flutterAmplitude[j]));
            flutterPower += 0.5 * flutterAmplitude[j] * flutterAmplitude[j];
        }

        const auto tickAndSum = [] (std::vector<Oscillator>& bank)
        {
            double sum = 0.0;

            for (auto& o : bank)
            {
                // The cosine must use the sine just updated. With the old sine the amplitude would
                // grow at each step.
                o.sine += o.step * o.cosine;
                o.cosine -= o.step * o.sine;
                sum += o.amplitude * o.sine;
            }

            return sum;
        };

        for (int n = 1; n <= (int) (2.0 * fs); ++n)
        {
            const double w = tickAndSum (wow) / std::sqrt (wowPower), f = tickAndSum (flutter) / std::sqrt (flutterPower);
            // A depth of 10 is full scale, so flutter counts in full and wow at 7 with 0.7. The
            // sum is in milliseconds, and 0.001 fs turns it into samples.
            const double expected = (f * 0.04123 * 1.0 + w * 1.2484 * 0.7) * 0.001 * fs;
            // The float rotation drifts by rounding over the run: a few thousandths of a sample.
            ASSERT_NEAR (tapeModulation (*tape), expected, 0.01) << fs << " Hz, sample " << n;
        }
    }
}
