#include "EngineTestSupport.h"
#include "engine/BbdAlgorithm.h"
#include "engine/SoftClip.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr float twoPi = 6.2831855f;

float onePoleCoefficient (float hz, float fs) { return 1.0f - std::exp (-twoPi * hz / fs); }

class BbdAlgorithmTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _mm_setcsr (_mm_getcsr() | 0x8040); // as the processor runs the engine
        bbd = std::make_unique<BbdAlgorithm>();
    }

    /** Prepared at fs, with a settled delay of ms and everything that moves the head switched off. */
    void preparePlain (float fs, float ms)
    {
        bbd->prepare (fs);
        bbd->setFeedback (0.0f);
        bbd->setModDepth (0.0f);
        bbd->setModRate (0.0f);
        bbd->setTone (1.0f);
        bbd->setTime (ms, true);
        run (std::vector<float> ((size_t) (0.1f * fs), 0.0f), std::vector<float> ((size_t) (0.1f * fs), 0.0f));
    }

    void run (const std::vector<float>& inL, const std::vector<float>& inR)
    {
        outL.assign (inL.size(), 0.0f);
        outR.assign (inL.size(), 0.0f);

        for (size_t i = 0; i < inL.size(); ++i)
            bbd->process (inL[i], inR[i], outL[i], outR[i]);
    }

    std::unique_ptr<BbdAlgorithm> bbd;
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

TEST (SoftClip, FollowsThePadeCurveAndHoldsBeyondThree)
{
    struct Case
    {
        float x, expected;
    };

    const Case cases[] = {
        { 0.0f, 0.0f },
        { 0.5f, 0.5f * 27.25f / 29.25f },
        { 1.0f, 28.0f / 36.0f },
        { -1.0f, -28.0f / 36.0f },
        { 2.0f, 2.0f * 31.0f / 63.0f },
        { 3.0f, 1.0f },
        { -3.0f, -1.0f },
        { 3.0001f, 1.0f },
        { 50.0f, 1.0f },
        { -1.0e6f, -1.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (softClip (c.x), c.expected, 1.0e-6f) << "x = " << c.x;

    // Monotonic, odd and within +-1 over the whole curve (to float rounding near +-3).
    float previous = softClip (-4.0f);

    for (float x = -4.0f; x <= 4.0f; x += 0.001f)
    {
        const float y = softClip (x);
        EXPECT_GE (y, previous - 1.0e-6f) << x;
        EXPECT_LE (std::abs (y), 1.0f + 1.0e-6f) << x;
        EXPECT_FLOAT_EQ (softClip (-x), -y) << x;
        previous = y;
    }
}

TEST (BbdClockCutoff, FallsWithTheDelayAndKeepsWithinToneAndFloor)
{
    struct Case
    {
        float seconds, toneHz, expected;
    };

    const Case cases[] = {
        { 0.02f, 12000.0f, 12000.0f }, // formula gives about 50.9 kHz: the tone rules
        { 0.02f, 1500.0f, 1500.0f },
        { 0.4f, 12000.0f, 4096.0f / (0.4001f * 4.0f) }, // about 2559 Hz
        { 1.0f, 12000.0f, 4096.0f / (1.0001f * 4.0f) }, // about 1024 Hz
        { 1.0f, 900.5f, 900.5f },
        { 1.2f, 12000.0f, 900.0f }, // below the floor
        { 2.0f, 12000.0f, 900.0f }, // about 512 Hz, raised to the floor whatever the tone
        { 2.0f, 1500.0f, 900.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (BbdAlgorithm::clockCutoff (c.seconds, c.toneHz), c.expected, 0.01f) << c.seconds << " s, tone " << c.toneHz;
}

TEST_F (BbdAlgorithmTest, SettersMapAndClampTheirValues)
{
    bbd->prepare (48000.0f);

    struct Case
    {
        float x, feedback, toneHz, depthSamples, rateHz;
    };

    const Case cases[] = {
        { 0.0f, 0.0f, 1500.0f, 0.0f, 0.05f },
        { 0.5f, 0.525f, 1500.0f * std::sqrt (8.0f), 240.0f, 0.05f * std::sqrt (160.0f) },
        { 1.0f, 1.05f, 12000.0f, 480.0f, 8.0f },
        { -2.0f, 0.0f, 1500.0f, 0.0f, 0.05f },
        { 7.0f, 1.05f, 12000.0f, 480.0f, 8.0f },
    };

    for (const auto& c : cases)
    {
        bbd->setFeedback (c.x);
        bbd->setTone (c.x);
        bbd->setModDepth (c.x);
        bbd->setModRate (c.x);
        EXPECT_NEAR (bbd->feedback, c.feedback, 1.0e-6f) << c.x;
        EXPECT_NEAR (bbd->toneHz, c.toneHz, 0.05f) << c.x;
        EXPECT_NEAR (bbd->modDepthSamples, c.depthSamples, 1.0e-3f) << c.x;
        EXPECT_NEAR (bbd->modRateStep * 48000.0f, c.rateHz, 1.0e-4f) << c.x;
    }
}

TEST_F (BbdAlgorithmTest, ToneReachesTheClockFilterAtOnceAndATimeChangeOnThe32ndSample)
{
    const float fs = 48000.0f;
    bbd->prepare (fs);
    const auto coefficient = [this]
    { return bbd->channels[0].clockFilter.coefficient; };

    // At the prepared 400 ms the delay, not the 9 kHz tone, sets the cut-off.
    const float at400ms = onePoleCoefficient (4096.0f / (0.4001f * 4.0f), fs);
    EXPECT_NEAR (coefficient(), at400ms, 1.0e-6f);

    bbd->setTone (0.0f);
    EXPECT_NEAR (coefficient(), onePoleCoefficient (1500.0f, fs), 1.0e-6f);
    bbd->setTone (1.0f);
    EXPECT_NEAR (coefficient(), at400ms, 1.0e-6f);

    // The jump makes the 20 ms head active on the first tick; the filter follows on the 32nd sample.
    bbd->setTime (20.0f, true);

    for (int i = 1; i <= 32; ++i)
    {
        float l = 0.0f, r = 0.0f;
        bbd->process (0.0f, 0.0f, l, r);

        if (i < 32)
            ASSERT_FLOAT_EQ (coefficient(), at400ms) << "sample " << i;
    }

    EXPECT_NEAR (coefficient(), onePoleCoefficient (12000.0f, fs), 1.0e-6f);
    EXPECT_FLOAT_EQ (bbd->channels[1].clockFilter.coefficient, coefficient());

    // Idle calls do not advance the counter.
    bbd->setTime (2000.0f, true);

    for (int i = 0; i < 100; ++i)
        bbd->idle (0.0f, 0.0f);

    EXPECT_NEAR (coefficient(), onePoleCoefficient (12000.0f, fs), 1.0e-6f);
}

TEST_F (BbdAlgorithmTest, AnImpulseArrivesExactlyAtTheDelayThroughTheFilters)
{
    const float fs = 44100.0f;
    preparePlain (fs, 250.0f);
    const auto d = (size_t) std::lround (0.25f * fs);

    std::vector<float> inL (d + 10, 0.0f), inR (d + 10, 0.0f);
    inL[0] = 1.0f;
    inR[0] = -0.5f;
    run (inL, inR);

    for (size_t i = 0; i < d; ++i)
        ASSERT_EQ (outL[i], 0.0f) << i;

    // Recorded: soft clip of the 9 kHz input filter's first step; played: clock filter, then soft clip.
    const float inputCoefficient = onePoleCoefficient (9000.0f, fs);
    const float clockCoefficient = bbd->channels[0].clockFilter.coefficient;
    EXPECT_NEAR (clockCoefficient, onePoleCoefficient (4096.0f / (0.2501f * 4.0f), fs), 1.0e-6f);
    EXPECT_NEAR (outL[d], softClip (softClip (inputCoefficient) * clockCoefficient), 1.0e-6f);
    EXPECT_NEAR (outR[d], softClip (softClip (-0.5f * inputCoefficient) * clockCoefficient), 1.0e-6f);
}

TEST_F (BbdAlgorithmTest, PingPongAlternatesSidesOnEveryRepeat)
{
    const float fs = 48000.0f;
    preparePlain (fs, 100.0f);
    bbd->setFeedback (0.9f);
    bbd->setPingPong (true);

    const auto d = (size_t) (0.1f * fs);
    std::vector<float> inL (5 * d, 0.0f), inR (5 * d, 0.0f);
    inL[0] = 1.0f;
    run (inL, inR);

    // Repeat k sits in [k d, (k + 1) d): odd repeats on the left, even ones on the right.
    for (size_t k = 1; k <= 4; ++k)
    {
        const double left = energy (outL, k * d, (k + 1) * d);
        const double right = energy (outR, k * d, (k + 1) * d);
        const bool onLeft = k % 2 == 1;
        EXPECT_GT (onLeft ? left : right, 1.0e-4) << "repeat " << k;
        EXPECT_LT (onLeft ? right : left, 1.0e-9 * (onLeft ? left : right)) << "repeat " << k;
    }

    // Without ping-pong the left signal stays on the left.
    preparePlain (fs, 100.0f);
    bbd->setFeedback (0.9f);
    run (inL, inR);
    EXPECT_GT (energy (outL, 2 * d, 3 * d), 1.0e-5);
    EXPECT_EQ (energy (outR, 0, 5 * d), 0.0);
}

TEST_F (BbdAlgorithmTest, FullFeedbackStaysWithinTheClipper)
{
    const float fs = 48000.0f;
    preparePlain (fs, 20.0f);
    bbd->setFeedback (1.0f);
    bbd->setTone (1.0f);
    bbd->setModDepth (1.0f);
    bbd->setModRate (1.0f);

    uint32_t seed = 1;
    std::vector<float> inL (fs * 2), inR (fs * 2);

    for (size_t i = 0; i < inL.size(); ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        inL[i] = i < inL.size() / 2 ? 3.0f * ((float) (int32_t) seed * 4.656613e-10f) : 0.0f;
        inR[i] = -inL[i];
    }

    run (inL, inR);

    // 1.05 loop gain: the repeats build up and keep sounding after the input stops.
    EXPECT_GT (energy (outL, inL.size() - 4800, inL.size()), 1.0);

    for (size_t i = 0; i < inL.size(); ++i)
    {
        ASSERT_LE (std::abs (outL[i]), 1.0f + 1.0e-6f) << i;
        ASSERT_LE (std::abs (outR[i]), 1.0f + 1.0e-6f) << i;
    }

    for (const auto& channel : bbd->channels)
        for (float x : channel.line.buffer)
            ASSERT_LE (std::abs (x), 1.0f + 1.0e-6f);
}

namespace
{
using orvel_test::advancePhase;
using orvel_test::ModelLine;
using orvel_test::noise;
using orvel_test::onePoleFor;
using orvel_test::parabolicSine;

/** The bucket-brigade delay written out in double, at a fixed delay of D samples. */
struct BbdModel
{
    struct Channel
    {
        ModelLine line;
        double input = 0.0, feedback = 0.0, clock = 0.0;
        float lfoPhase = 0.0f, reversePhase = 0.0f;
    };

    double fs, delay, feedbackGain, depth, toneHz, clockCoefficient;
    float rateStep;
    bool pingPong, reverse;
    int counter = 0;
    Channel channels[2];

    static double clip (double x) { return x < -3.0 ? -1.0 : x > 3.0 ? 1.0
                                                                     : x * (x * x + 27.0) / (27.0 + 9.0 * x * x); }

    /** 4096 / ((t + 0.0001) * 4) Hz, at least 900 and at most the tone's limit. */
    void updateClock (double activeDelay)
    {
        const double fc = 4096.0 / ((activeDelay / fs + 0.0001) * 4.0);
        clockCoefficient = onePoleFor (fc < 900.0 ? 900.0 : std::min (toneHz, fc), fs);
    }

    void process (double inL, double inR, double& outL, double& outR)
    {
        if (++counter >= 32)
        {
            counter = 0;
            updateClock (delay);
        }

        const double in[2] = { inL, inR };
        double filtered[2], wet[2], feedbackSignal[2];

        for (int i = 0; i < 2; ++i)
        {
            auto& c = channels[i];
            c.input += (in[i] - c.input) * onePoleFor (9000.0, fs);
            const double position = std::clamp (delay + parabolicSine (advancePhase (c.lfoPhase, rateStep)) * depth, 4.0, 393212.0);
            const double offset = position - delay;
            const double y = reverse ? c.line.readReverse (c.reversePhase, delay, offset) : c.line.readCubic (std::clamp (delay + offset, 4.0, 393212.0));
            c.clock += (y - c.clock) * clockCoefficient;
            wet[i] = clip (c.clock);
            c.feedback += (wet[i] - c.feedback) * onePoleFor (3200.0, fs);
            feedbackSignal[i] = c.feedback * feedbackGain;
            filtered[i] = c.input;
        }

        channels[0].line.write (clip (filtered[0] + feedbackSignal[pingPong ? 1 : 0]));
        channels[1].line.write (clip (filtered[1] + feedbackSignal[pingPong ? 0 : 1]));
        outL = wet[0];
        outR = wet[1];
    }
};
} // namespace

TEST_F (BbdAlgorithmTest, LoudModulatedRepeatsMatchTheBucketBrigadeWrittenOut)
{
    // A loud burst on both sides through every stage: 9 kHz input filter, the head swept by
    // quarter-cycle-apart parabolic LFOs, the clock low-pass, the clipper, and feedback taken
    // after the clipper through 3.2 kHz, then clipped again on the way into the line.
    struct Case
    {
        float fs, delay, feedback, rate, depth, tone;
        bool pingPong, reverse;
    };

    for (const auto& c : { Case { 48000.0f, 960.0f, 0.9f, 1.0f, 0.5f, 1.0f, false, false },
                           Case { 48000.0f, 960.0f, 0.8f, 0.8f, 1.0f, 0.3f, true, false },
                           Case { 44100.0f, 2000.0f, 0.7f, 1.0f, 0.3f, 0.6f, false, true },
                           Case { 48000.0f, 60000.0f, 0.5f, 0.0f, 0.0f, 1.0f, true, false } })
    {
        bbd->prepare (c.fs);
        bbd->smoother.reset (c.delay, c.fs);
        bbd->setFeedback (c.feedback);
        bbd->setModRate (c.rate);
        bbd->setModDepth (c.depth);
        bbd->setTone (c.tone);
        bbd->setPingPong (c.pingPong);
        bbd->setReverse (c.reverse);

        BbdModel model { c.fs, c.delay, 1.05 * c.feedback, c.depth * 10.0 * 0.001 * c.fs, 1500.0 * std::pow (8.0, c.tone), 0.0, (float) (0.05 * std::pow (160.0, c.rate) / c.fs), c.pingPong, c.reverse, 0, {} };
        model.channels[1].lfoPhase = 0.25f;
        model.updateClock (0.4 * c.fs); // the clock filter follows the delay from prepare until the 32nd sample

        const int length = std::min (4 * (int) c.delay, 12000);
        const auto burstL = noise (400, 3, 1.5f), burstR = noise (400, 4, 1.5f);

        for (int n = 0; n < length; ++n)
        {
            const float inL = n < 400 ? burstL[(size_t) n] : 0.0f, inR = n < 400 ? burstR[(size_t) n] : 0.0f;
            float l, r;
            double wantL, wantR;
            bbd->process (inL, inR, l, r);
            model.process (inL, inR, wantL, wantR);
            // The engine's read positions are floats of some thousand samples (ulp 2.4e-4) on
            // full-band noise, which bounds the difference to a few 1e-4.
            ASSERT_NEAR (l, wantL, 5.0e-4) << c.fs << " Hz, delay " << c.delay << ", sample " << n;
            ASSERT_NEAR (r, wantR, 5.0e-4) << c.fs << " Hz, delay " << c.delay << ", sample " << n;
        }
    }
}

TEST_F (BbdAlgorithmTest, IdleRecordsItsInputThroughTheNineKilohertzFilter)
{
    const float fs = 48000.0f;
    bbd->prepare (fs);
    const double c = onePoleFor (9000.0, fs);
    double state = 0.0;

    for (int n = 0; n < 50; ++n)
    {
        const float x = n == 0 ? 1.0f : n < 20 ? 0.0f
                                               : -0.5f;
        bbd->idle (x, -x);
        state += (x - state) * c;
        ASSERT_NEAR (bbd->channels[0].line.readCubic (1.0f), state, 1.0e-6) << "sample " << n;
        ASSERT_NEAR (bbd->channels[1].line.readCubic (1.0f), -state, 1.0e-6) << "sample " << n;
    }
}
