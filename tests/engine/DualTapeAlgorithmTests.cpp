/*
 * Tests a tape delay with two heads, each with its own line, time and feedback, whose outputs are
 * blended by a head mix and scaled by an output trim. The fixture builds a new algorithm for each
 * test but does not prepare it, so a test calls prepare or preparePlain before processing. The run
 * helper replaces the stored outputs while the algorithm keeps its state, which lets a test settle
 * the settings with one run and measure with the next. Smoothed settings are compared with
 * formulas worked out in double.
 */
#include "EngineTestSupport.h"
#include "engine/DualTapeAlgorithm.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
class DualTapeAlgorithmTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _mm_setcsr (_mm_getcsr() | 0x8040); // as the processor runs the engine
        tape = std::make_unique<DualTapeAlgorithm>();
    }

    /** Both heads settled at their times, with feedback, drive, tone filter and modulation off. */
    void preparePlain (float fs, float msA, float msB)
    {
        // prepare puts the heads at 400 and 800 ms, so the wanted times have to be set after it.
        tape->prepare (fs);
        tape->setFeedback (0.0f);
        tape->setFeedbackB (0.0f);
        tape->setTone (0.0f);
        tape->setFilter (0.0f);
        tape->setModRate (0.0f);
        tape->setModDepth (0.0f);
        tape->setTimeA (msA, true);
        tape->setTimeB (msB, true);
        // Half a second of silence is about 33 time constants of a 15 ms smoothing and outlasts
        // the 40 ms crossfade of a time jump, so later runs start from settled values.
        run (std::vector<float> ((size_t) (0.5f * fs)), std::vector<float> ((size_t) (0.5f * fs)));
    }

    // The length comes from inL alone, so inR must be at least as long.
    void run (const std::vector<float>& inL, const std::vector<float>& inR)
    {
        outL.assign (inL.size(), 0.0f);
        outR.assign (inL.size(), 0.0f);

        for (size_t i = 0; i < inL.size(); ++i)
            tape->process (inL[i], inR[i], outL[i], outR[i]);
    }

    std::unique_ptr<DualTapeAlgorithm> tape;
    std::vector<float> outL, outR;
};

double energy (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;

    for (size_t i = from; i < to && i < x.size(); ++i)
        sum += (double) x[i] * x[i];

    return sum;
}
} // namespace

TEST (DualTapeOutputTrim, MapsMinus24ToPlus12Decibels)
{
    struct Case
    {
        float x, gain;
    };

    // The gain is -24 + 36 x decibels: x = 0.5 gives -6 dB or 0.501, and 2/3 gives unity. The last
    // two cases show inputs outside 0..1 being clamped.
    const Case cases[] = { { 0.0f, 0.0631f }, { 0.5f, 0.50119f }, { 2.0f / 3.0f, 1.0f }, { 1.0f, 3.9811f }, { -1.0f, 0.0631f }, { 4.0f, 3.9811f } };

    for (const auto& c : cases)
        EXPECT_NEAR (DualTapeAlgorithm::outputTrimGain (c.x), c.gain, 1.0e-4f * (1.0f + c.gain)) << c.x;
}

TEST_F (DualTapeAlgorithmTest, HeadMixAndTrimShapeTheTwoHeads)
{
    const float fs = 48000.0f;
    Biquad head;
    // A biquad answers a unit impulse with b0 as its first sample, so b0 alone predicts the output
    // at the moment the echo arrives.
    designLowPass (head, fs, 15500.0f, 0.707f);

    // Head A records the left input, head B the right; both at 100 ms, so one impulse shows both.
    const float a = head.b0 * 1.0f, b = head.b0 * -0.5f;

    struct Case
    {
        float mix, output, expectedL, expectedR;
    };

    const float trim = DualTapeAlgorithm::outputTrimGain (1.0f);
    // Left stays on head A up to mix 0.5 and then moves to B; right moves from A to B over the
    // lower half and stays there. At 0.25 the right side is halfway, 0.5 * (a + b), while the left
    // is still a.
    const Case cases[] = {
        { 0.0f, 2.0f / 3.0f, a, a },
        { 0.25f, 2.0f / 3.0f, a, 0.5f * (a + b) },
        { 0.5f, 2.0f / 3.0f, a, b },
        { 0.75f, 2.0f / 3.0f, 0.5f * (a + b), b },
        { 1.0f, 2.0f / 3.0f, b, b },
        { 0.5f, 1.0f, trim * a, trim * b },
        { 0.0f, 0.0f, 0.0631f * a, 0.0631f * a },
    };

    for (const auto& c : cases)
    {
        preparePlain (fs, 100.0f, 100.0f);
        tape->setDelayMix (c.mix);
        tape->setOutputTrim (c.output);
        run (std::vector<float> (24000), std::vector<float> (24000));

        std::vector<float> inL (4801), inR (4801);
        inL[0] = 1.0f;
        inR[0] = -0.5f;
        run (inL, inR);

        // 100 ms is exactly 4800 samples. A cubic read at a whole delay returns the stored sample
        // itself, so nothing may leak into the sample before.
        EXPECT_EQ (outL[4799], 0.0f);
        EXPECT_NEAR (outL[4800], c.expectedL, 2.0e-4f * std::abs (a)) << "mix " << c.mix << ", output " << c.output;
        EXPECT_NEAR (outR[4800], c.expectedR, 2.0e-4f * std::abs (a)) << "mix " << c.mix << ", output " << c.output;
    }
}

TEST_F (DualTapeAlgorithmTest, EachHeadRecirculatesOnlyItsOwnFeedback)
{
    const float fs = 48000.0f;
    preparePlain (fs, 100.0f, 125.0f);
    tape->setFeedback (0.0f);
    // Full feedback is 110 percent, which the tape curve turns into a gain of 110 * 0.00972 -
    // 0.0403 = 1.029, enough to keep the repeats going.
    tape->setFeedbackB (1.0f);
    tape->setDelayMix (0.5f); // head A left, head B right

    const size_t dA = 4800, dB = 6000;
    std::vector<float> inL (6 * dB), inR (6 * dB);
    inL[0] = inR[0] = 0.5f;
    run (inL, inR);

    // Head A: one repeat, then nothing; head B: repeat after repeat.
    EXPECT_GT (energy (outL, dA, dA + 100), 0.01);
    // Had head A recorded B's first repeat from sample 6000, it would come out at 10800, inside
    // this range. The 400 samples skipped let A's own repeat ring out.
    EXPECT_LT (energy (outL, dA + 400, inL.size()), 1.0e-12);

    for (size_t k = 1; k <= 5; ++k)
        EXPECT_GT (energy (outR, k * dB, k * dB + 100), 0.01) << "repeat " << k;

    EXPECT_LT (energy (outR, dB + 400, 2 * dB), 1.0e-12);
}

TEST_F (DualTapeAlgorithmTest, SettersMapTheirTargets)
{
    tape->prepare (48000.0f);

    for (float x : { -1.0f, 0.0f, 0.3f, 1.0f, 2.0f })
    {
        const float c = std::clamp (x, 0.0f, 1.0f);
        tape->setFeedback (x);
        tape->setFeedbackB (x);
        tape->setModRate (x);
        tape->setModDepth (x);
        tape->setTone (x);
        tape->setFilter (x);
        tape->setDelayMix (x);
        EXPECT_FLOAT_EQ (tape->feedbackATarget, 110.0f * c);
        EXPECT_FLOAT_EQ (tape->feedbackBTarget, 110.0f * c);
        EXPECT_FLOAT_EQ (tape->wowTarget, 10.0f * c);
        EXPECT_FLOAT_EQ (tape->flutterTarget, 10.0f * c);
        EXPECT_FLOAT_EQ (tape->driveTarget, 10.0f * c); // the tone knob drives the saturation here
        EXPECT_FLOAT_EQ (tape->filterTarget, 100.0f * c); // 0 brightest
        EXPECT_FLOAT_EQ (tape->headMixTarget, c);
    }
}

TEST_F (DualTapeAlgorithmTest, TrimAndCurvesMoveOnlyWhileProcessing)
{
    tape->prepare (48000.0f);
    tape->setOutputTrim (1.0f);
    tape->setTone (1.0f);
    tape->setFilter (1.0f);

    for (int i = 0; i < 1000; ++i)
        tape->idle (0.2f, -0.2f);

    // The core reads this trim for the dry signal: it waits where it was until the algorithm plays.
    EXPECT_EQ (tape->smoothedOutputTrim, 1.0f);
    EXPECT_EQ (tape->saturationDrive, 0.0f);

    const float toneB0 = tape->channels[1].toneFilter.b0;

    // The saturation and tone curves are refreshed on the 32nd processed sample; the 31 before it
    // must leave them untouched.
    for (int i = 1; i <= 32; ++i)
    {
        float l = 0.0f, r = 0.0f;
        tape->process (0.0f, 0.0f, l, r);

        if (i < 32)
        {
            ASSERT_EQ (tape->saturationDrive, 0.0f) << i;
            ASSERT_EQ (tape->channels[1].toneFilter.b0, toneB0) << i;
        }
    }

    EXPECT_GT (tape->smoothedOutputTrim, 1.0f);
    // The curve uses the smoothed drive at this moment. The target of 10 would already give about
    // 3.33.
    EXPECT_NEAR (tape->saturationDrive, (std::exp (0.4013f * tape->driveSmoothed) - 1.0f) * 0.0614f, 1.0e-6f);
    EXPECT_NE (tape->channels[1].toneFilter.b0, toneB0);

    // About 15 ms to the target.
    for (int i = 0; i < 48000; ++i)
    {
        float l = 0.0f, r = 0.0f;
        tape->process (0.0f, 0.0f, l, r);
    }

    EXPECT_NEAR (tape->smoothedOutputTrim, DualTapeAlgorithm::outputTrimGain (1.0f), 1.0e-4f);
}

TEST_F (DualTapeAlgorithmTest, HeadsGlideFromFourHundredAndEightHundredMilliseconds)
{
    for (const float fs : { 44100.0f, 48000.0f })
    {
        tape->prepare (fs);
        tape->setTimeA (100.0f, false);
        tape->setTimeB (300.0f, false);
        orvel_test::ModelSmoother a (0.4 * fs, fs), b (0.8 * fs, fs);
        a.setTarget (0.1 * fs, false);
        b.setTarget (0.3 * fs, false);

        // At 48 kHz, 2000 samples cover about three quarters of the glide: head A has come from
        // 19200 to roughly 8390 on its way to 4800. The comparison therefore tests the movement,
        // not just the end point.
        for (int n = 1; n <= 2000; ++n)
        {
            float l, r;
            tape->process (0.0f, 0.0f, l, r);
            a.tick();
            b.tick();
            // Float glide steps round by up to half an ulp and are forgotten at the glide's rate.
            const double tolerance = 1.2e-7 * 0.8 * fs / orvel_test::glideStepFor (fs);
            ASSERT_NEAR (tape->smootherA.current, a.current, tolerance) << fs << " Hz, sample " << n;
            ASSERT_NEAR (tape->smootherB.current, b.current, tolerance) << fs << " Hz, sample " << n;
        }
    }
}

TEST_F (DualTapeAlgorithmTest, EachHeadRecordsItsOwnOutputWithItsOwnSmoothedGain)
{
    // Head A records GA x its own last output + left, head B GB x its own + right, each G the
    // tape gain curve of that head's percent gliding from 38.5 with 15 ms.
    const float fs = 48000.0f;
    tape->prepare (fs);
    tape->setFeedback (0.5f);
    tape->setFeedbackB (1.0f);
    const double pole = orvel_test::poleFor (0.015, fs);
    double percentA = 38.5, percentB = 38.5;

    for (int n = 1; n <= 300; ++n)
    {
        // Overwriting the last outputs before each sample makes the recorded feedback a known
        // value, independent of what the heads really read.
        tape->channels[0].lastOutput = 1.0f;
        tape->channels[1].lastOutput = -0.5f;
        float l, r;
        tape->process (0.01f, 0.02f, l, r);

        percentA = (percentA - 55.0) * pole + 55.0;
        percentB = (percentB - 110.0) * pole + 110.0;
        // Below about 4.1 percent the line would go negative and is held at 0. The starting 38.5
        // percent gives 0.334, so the first sample head A records is about 0.344.
        const auto gain = [] (double percent)
        { return std::clamp (percent * 0.00972 - 0.0403, 0.0, 1.1); };
        const double tolerance = 1.0e-6 + 1.2e-7 * n * 71.5 * 0.00972; // the float pole's rounding, times n
        ASSERT_NEAR (tape->channels[0].line.readCubic (1.0f), gain (percentA) + 0.01, tolerance) << "sample " << n;
        ASSERT_NEAR (tape->channels[1].line.readCubic (1.0f), gain (percentB) * -0.5 + 0.02, tolerance) << "sample " << n;
    }
}
