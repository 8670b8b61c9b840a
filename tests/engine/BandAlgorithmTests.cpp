#include "EngineTestSupport.h"
#include "engine/BandAlgorithm.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <memory>
#include <random>

namespace
{
constexpr float pi = 3.1415927f;

struct BandAlgorithmTest : ::testing::Test
{
    void SetUp() override
    {
        _mm_setcsr (_mm_getcsr() | 0x8040); // flush and treat denormals as zero, as the processor does
        algo = std::make_unique<BandAlgorithm>();
        algo->prepare (48000.0f);
    }

    /** A click in each line that the next call reads at the given delay, with silence after it. */
    void recordClick (int delay, float left, float right)
    {
        algo->channels[0].line.write (left);
        algo->channels[1].line.write (right);

        for (int n = 1; n < delay; ++n)
            for (auto& channel : algo->channels)
                channel.line.write (0.0f);
    }

    std::unique_ptr<BandAlgorithm> algo;
};
} // namespace

TEST_F (BandAlgorithmTest, CentreGainIsQTimesTheResonanceGain)
{
    struct Case
    {
        float centreX, depthX;
    };

    const float centre500 = std::log (5.0f) / std::log (50.0f); // 500 Hz

    for (const auto& c : { Case { centre500, 0.0f }, Case { centre500, 0.5f }, Case { centre500, 1.0f }, Case { 0.0f, 1.0f } })
    {
        SetUp();
        algo->setFeedback (0.0f);
        algo->setModRate (c.centreX);
        algo->setModDepth (c.depthX);

        const float f = 100.0f * std::pow (50.0f, c.centreX);
        const float q = 0.5f * std::pow (24.0f, c.depthX);

        // The sine goes in through idle and comes back out of the line 400 ms later.
        for (int n = 0; n < 48000; ++n)
        {
            const float s = std::sin (2.0f * pi * f * (float) n / 48000.0f);
            algo->idle (s, -s);
        }

        float peakL = 0.0f, peakR = 0.0f, l = 0.0f, r = 0.0f;

        for (int n = 0; n < 12000; ++n)
        {
            algo->process (0.0f, 0.0f, l, r);

            if (n >= 9000)
            {
                peakL = std::max (peakL, std::abs (l));
                peakR = std::max (peakR, std::abs (r));
            }
        }

        const float expected = q * std::sqrt (q);
        EXPECT_NEAR (peakL / expected, 1.0f, 0.03f) << "Q " << q << " at " << f << " Hz";
        EXPECT_NEAR (peakR / expected, 1.0f, 0.03f) << "Q " << q << " at " << f << " Hz";
    }
}

TEST_F (BandAlgorithmTest, SweptCentreIsHeldBetween20HzAndTheUpperCap)
{
    struct Case
    {
        float sampleRate, centre, sweepX, phase, expectedHz;
    };

    for (const auto& c : { Case { 48000.0f, 1000.0f, 0.0f, 0.75f, 1000.0f },
                           Case { 48000.0f, 1000.0f, 1.0f, 0.75f, 4000.0f }, // two octaves up at three quarters
                           Case { 48000.0f, 1000.0f, 1.0f, 0.25f, 250.0f }, // and down at a quarter
                           Case { 48000.0f, 1000.0f, 0.5f, 0.75f, 2000.0f },
                           Case { 44100.0f, 5000.0f, 1.0f, 0.75f, 0.45f * 44100.0f },
                           Case { 48000.0f, 50.0f, 1.0f, 0.25f, 20.0f } })
    {
        algo->prepare (c.sampleRate);
        algo->setSweep (c.sweepX);
        algo->centreFrequency = c.centre;

        // Land the sweep clock on the phase in the call that updates the coefficient.
        algo->sweepPhase = c.phase - 1.0f / algo->smoother.current;
        algo->coefficientCounter = 31;

        float l = 0.0f, r = 0.0f;
        algo->process (0.0f, 0.0f, l, r);
        EXPECT_NEAR (algo->svfCoefficient, 2.0f * std::sin (pi * c.expectedHz / c.sampleRate), 1.0e-4f) << c.centre << " Hz, sweep " << c.sweepX;
    }
}

TEST_F (BandAlgorithmTest, CoefficientUpdatesOnEvery32ndCall)
{
    algo->setModRate (1.0f);
    const float initial = 2.0f * std::sin (800.0f * pi / 48000.0f);
    float l = 0.0f, r = 0.0f;

    for (int n = 1; n < 32; ++n)
        algo->process (0.0f, 0.0f, l, r);

    EXPECT_FLOAT_EQ (algo->svfCoefficient, initial);
    algo->process (0.0f, 0.0f, l, r);
    EXPECT_NEAR (algo->svfCoefficient, 2.0f * std::sin (5000.0f * pi / 48000.0f), 1.0e-5f);
}

TEST_F (BandAlgorithmTest, HighCentreWithLowDampingStaysFinite)
{
    struct Case
    {
        float sampleRate, centreX, depthX, sweepX;
    };

    // Settings whose coefficient would pass the filter's stability bound.
    for (const auto& c : { Case { 44100.0f, 1.0f, 1.0f, 0.0f }, // 5 kHz, Q 12: inside the bound
                           Case { 44100.0f, 1.0f, 0.0f, 1.0f }, // Q 0.5 swept to the cap
                           Case { 44100.0f, 1.0f, 1.0f, 1.0f },
                           Case { 48000.0f, 0.9f, 0.3f, 0.8f },
                           Case { 96000.0f, 1.0f, 0.0f, 1.0f } })
    {
        algo->prepare (c.sampleRate);
        algo->setFeedback (1.0f);
        algo->setModRate (c.centreX);
        algo->setModDepth (c.depthX);
        algo->setSweep (c.sweepX);
        algo->setTime (20.0f, true);

        std::mt19937 rng (7);
        std::uniform_real_distribution<float> noise (-4.0f, 4.0f);
        float l = 0.0f, r = 0.0f, peak = 0.0f;

        for (int n = 0; n < (int) (2.0f * c.sampleRate); ++n)
        {
            algo->process (noise (rng), noise (rng), l, r);
            peak = std::max ({ peak, std::abs (l), std::abs (r) });
        }

        ASSERT_TRUE (std::isfinite (peak)) << "centre " << c.centreX << ", depth " << c.depthX << ", sweep " << c.sweepX;
        EXPECT_LT (peak, 1000.0f);
        EXPECT_LT (std::abs (algo->channels[0].band), 1000.0f);
    }
}

TEST_F (BandAlgorithmTest, TinyFilterStatesAreFlushedToZero)
{
    algo->setFeedback (0.0f);

    for (auto& channel : algo->channels)
    {
        channel.band = 5.0e-25f;
        channel.low = -5.0e-25f;
    }

    float l = 1.0f, r = 1.0f;
    algo->process (0.0f, 0.0f, l, r);

    for (const auto& channel : algo->channels)
    {
        EXPECT_EQ (channel.band, 0.0f);
        EXPECT_EQ (channel.low, 0.0f);
    }

    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);
}

TEST_F (BandAlgorithmTest, SweepClockRunsOneCyclePerRepeatAndSetsTheCentreOnEvery32ndCall)
{
    // The clock steps 1 / D on every call, D the active delay (the incoming tap while a jump
    // crossfades); every 32nd call the centre becomes f 2^(4u (1 - |u|) depth), u = 2 phase - 1.
    constexpr float fs = 51200.0f; // 40 ms is 2048 samples, so the crossfade's progress sums exactly
    algo->prepare (fs);
    algo->smoother.reset (1000.0f, fs);
    algo->setModRate (0.6f);
    algo->setSweep (0.7f);

    const double centre = 100.0 * std::pow (50.0, 0.6), depth = 1.4;
    orvel_test::ModelSmoother model (1000.0, fs);
    float phase = 0.0f;

    for (int n = 1; n <= 6000; ++n)
    {
        if (n == 700)
        {
            algo->setTime (60.0f, true);
            model.setTarget (0.06 * fs, true);
        }

        float l, r;
        algo->process (0.0f, 0.0f, l, r);
        model.tick();
        orvel_test::advancePhase (phase, (float) (1.0 / model.activeDelay()));
        ASSERT_NEAR (algo->sweepPhase, phase, 1.0e-6) << "call " << n;

        if (n % 32 == 0)
        {
            const double f = std::clamp (centre * std::pow (2.0, orvel_test::parabolicSine (phase) * depth), 20.0, 0.45 * fs);
            ASSERT_NEAR (algo->svfCoefficient, 2.0 * std::sin (orvel_test::twoPi / 2.0 * f / fs), 2.0e-6) << "call " << n;
        }
    }
}

TEST_F (BandAlgorithmTest, FilterCoefficientIsHeldBelowTheStabilityLimitOfItsDamping)
{
    // The two-integrator loop is stable while F < sqrt (d^2 + 4) - d, d = 1 / Q; the filter
    // keeps 5 % below that. A click reaching the empty filter gives band = F at once, so the
    // first output, F sqrt (Q), shows the coefficient in use.
    struct Case
    {
        float fs, centreX, qX, sweepX;
    };

    for (const auto& c : { Case { 48000.0f, 1.0f, 0.0f, 1.0f },
                           Case { 48000.0f, 1.0f, 0.5f, 1.0f },
                           Case { 48000.0f, 1.0f, 1.0f, 1.0f },
                           Case { 44100.0f, 1.0f, 1.0f, 1.0f },
                           Case { 96000.0f, 1.0f, 0.0f, 1.0f },
                           Case { 96000.0f, 1.0f, 1.0f, 1.0f },
                           Case { 48000.0f, 0.5f, 0.0f, 0.0f } })
    {
        algo->prepare (c.fs);
        algo->setFeedback (0.0f);
        algo->setModRate (c.centreX);
        algo->setModDepth (c.qX);
        algo->setSweep (c.sweepX);

        constexpr float delay = 960.0f;
        algo->smoother.reset (delay, c.fs);
        algo->sweepPhase = 0.75f - 1.0f / delay; // three quarters, the top of the sweep, when the coefficient updates
        algo->coefficientCounter = 31;

        recordClick ((int) delay, 1.0f, -0.5f);

        float l, r;
        algo->process (0.0f, 0.0f, l, r);

        const double q = 0.5 * std::pow (24.0, c.qX), d = 1.0 / q;
        const double f = std::min (100.0 * std::pow (50.0, c.centreX) * std::pow (2.0, 2.0 * c.sweepX), 0.45 * c.fs);
        const double limit = 0.95 * (std::sqrt (d * d + 4.0) - d);
        const double coefficient = std::min (2.0 * std::sin (orvel_test::twoPi / 2.0 * f / c.fs), limit);
        EXPECT_NEAR (l, coefficient * std::sqrt (q), 1.0e-5) << c.fs << " Hz, Q " << q << ", sweep " << c.sweepX;
        EXPECT_NEAR (r, -0.5 * coefficient * std::sqrt (q), 1.0e-5) << c.fs << " Hz, Q " << q << ", sweep " << c.sweepX;
    }
}

TEST_F (BandAlgorithmTest, FeedbackIsTheBandOutputThroughTheToneFilterIntoTheClipper)
{
    // A click rings the band-pass; each output y goes through the tone one-pole (2 kHz x 10^x)
    // times 1.05 x feedback and into the line through the clipper, its own or with ping-pong
    // the other side's.
    struct Case
    {
        float feedback, tone;
        bool pingPong;
    };

    for (const auto& c : { Case { 1.0f, 0.0f, false }, Case { 0.6f, 1.0f, false }, Case { 0.8f, 0.5f, true } })
    {
        algo->prepare (48000.0f);
        algo->setFeedback (c.feedback);
        algo->setTone (c.tone);
        algo->setPingPong (c.pingPong);
        algo->setModDepth (1.0f); // Q 12, so the band rings loudly

        constexpr int delay = 960;
        algo->smoother.reset ((float) delay, 48000.0f);
        recordClick (delay, 2.0f, -1.0f);

        const double F = 2.0 * std::sin (orvel_test::twoPi / 2.0 * 800.0 / 48000.0), q = 12.0; // 800 Hz until the 32nd call
        const double toneCoefficient = orvel_test::onePoleFor (2000.0 * std::pow (10.0, c.tone), 48000.0);
        const auto clip = [] (double v)
        { return v < -3.0 ? -1.0 : v > 3.0 ? 1.0
                                           : v * (v * v + 27.0) / (9.0 * v * v + 27.0); };
        double low[2] {}, band[2] {}, tone[2] {};

        for (int n = 0; n < 31; ++n)
        {
            float out[2];
            algo->process (0.0f, 0.0f, out[0], out[1]);
            double fb[2];

            for (int i = 0; i < 2; ++i)
            {
                const double x = n == 0 ? (i == 0 ? 2.0 : -1.0) : 0.0;
                band[i] += F * (x - low[i] - band[i] / q);
                low[i] += F * band[i];
                const double y = band[i] * std::sqrt (q);
                ASSERT_NEAR (out[i], y, 1.0e-5) << "side " << i << ", sample " << n;
                tone[i] += (y - tone[i]) * toneCoefficient;
                fb[i] = tone[i] * 1.05 * c.feedback;
            }

            for (int i = 0; i < 2; ++i)
                ASSERT_NEAR (algo->channels[(size_t) i].line.readCubic (1.0f), clip (fb[c.pingPong ? 1 - i : i]), 1.0e-5) << "side " << i << ", sample " << n;
        }
    }
}
