/*
 * Checks the lo-fi delay by feeding it known signals and comparing both its outputs and its
 * internal state with simple models. A delayed sample is read from the ring, latched at a reduced
 * rate, rounded to a coarse step and held; the held value is the output and also feeds the line
 * again. Rounding is tested with a constant level, latching with a ramp, and feedback with steady
 * levels and a model of its filter. The rings are filled before the measured process() calls,
 * because the output is made of what was recorded earlier.
 */
#include "EngineTestSupport.h"
#include "engine/LofiAlgorithm.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
struct LofiAlgorithmTest : ::testing::Test
{
    // Some tests call this again for each case, so that nothing recorded or held in one case
    // carries over into the next.
    void SetUp() override
    {
        _mm_setcsr (_mm_getcsr() | 0x8040); // flush and treat denormals as zero, as the processor does
        algo = std::make_unique<LofiAlgorithm>();
        algo->prepare (48000.0f);
    }

    std::unique_ptr<LofiAlgorithm> algo;
};
} // namespace

TEST_F (LofiAlgorithmTest, QuantiserRoundsToTheNearestStepHalvesUp)
{
    struct Case
    {
        // bitsX stands for 16 - 12 x bitsX bits, with a step of 2^(1 - bits): 1 gives 4 bits and a
        // step of 0.125, 0.5 gives 10 bits and 1/512, 0 gives 16 bits and 1/32768.
        float bitsX, in, expected;
    };

    constexpr float fine = 1.0f / 32768.0f;

    for (const auto& c : { Case { 1.0f, 0.0625f, 0.125f }, // halfway goes up
                           Case { 1.0f, -0.0625f, 0.0f }, // also for negative values
                           Case { 1.0f, -0.1875f, -0.125f },
                           Case { 1.0f, 0.06f, 0.0f },
                           Case { 1.0f, -0.07f, -0.125f },
                           Case { 1.0f, 0.3f, 0.25f },
                           Case { 1.0f, 0.99f, 1.0f },
                           Case { 0.0f, 1.6f * fine, 2.0f * fine },
                           Case { 0.0f, -0.4f * fine, 0.0f },
                           Case { 0.5f, 0.3f, std::round (0.3f * 512.0f) / 512.0f } })
    {
        SetUp();
        algo->setFeedback (0.0f);
        algo->setModRate (c.bitsX);
        algo->setModDepth (0.0f);

        // With a constant in the line the moment of the latch does not matter; 20000 writes cover
        // a delay of 0.4 s, 19200 samples at 48 kHz.
        for (int n = 0; n < 20000; ++n)
            algo->idle (c.in, c.in);

        float l = 0.0f, r = 0.0f;
        algo->process (0.0f, 0.0f, l, r);
        EXPECT_FLOAT_EQ (l, c.expected) << c.in << " at bits " << 16.0f - 12.0f * c.bitsX;
        EXPECT_FLOAT_EQ (r, c.expected) << c.in;
    }
}

TEST_F (LofiAlgorithmTest, HoldLatchesAtTheReducedRateWithChannelsHalfAPeriodApart)
{
    struct Case
    {
        float sampleRate, rateX;
        int firstLeft, firstRight;
        double meanInterval;
    };

    // The reduced rate is 48000 / 24^rateX Hz: rateX 1 gives 2000 Hz, one latch per 24 samples at
    // 48 kHz. At 44100 Hz and rateX 0 it exceeds the sample rate, so the hold latches on each
    // sample.
    for (const auto& c : { Case { 48000.0f, 0.0f, 1, 1, 1.0 },
                           Case { 44100.0f, 0.0f, 1, 1, 1.0 },
                           Case { 96000.0f, 0.0f, 2, 1, 2.0 },
                           Case { 48000.0f, 1.0f, 24, 12, 24.0 },
                           Case { 192000.0f, 0.5f, 20, 10, 192000.0 / (48000.0 / std::sqrt (24.0)) } })
    {
        algo->prepare (c.sampleRate);
        algo->setFeedback (0.0f);
        algo->setModRate (0.0f);
        algo->setModDepth (c.rateX);

        // A ramp in the line, so every latch picks up a new value.
        const int delay = (int) (0.4f * c.sampleRate);

        for (int n = 0; n < delay + 10; ++n)
            algo->idle (1.0e-3f * (float) n, 1.0e-3f * (float) n);

        std::vector<int> latchesL, latchesR;
        float lastL = algo->channels[0].heldSample, lastR = algo->channels[1].heldSample;
        // Fewer calls than the shortest delay, 17640 samples at 44.1 kHz, so the zeros written
        // here are not read back as part of the ramp.
        const int calls = 4800;

        for (int k = 1; k <= calls; ++k)
        {
            float l = 0.0f, r = 0.0f;
            algo->process (0.0f, 0.0f, l, r);

            if (l != lastL)
                latchesL.push_back (k);

            if (r != lastR)
                latchesR.push_back (k);

            lastL = l;
            lastR = r;
        }

        ASSERT_GE (latchesL.size(), 2u);
        ASSERT_GE (latchesR.size(), 2u);
        EXPECT_NEAR (latchesL.front(), c.firstLeft, 1) << c.sampleRate << " Hz, rate " << c.rateX;
        EXPECT_NEAR (latchesR.front(), c.firstRight, 1) << c.sampleRate << " Hz, rate " << c.rateX;

        // n latches enclose n - 1 intervals. The mean also suits a fractional interval such as
        // 19.6 samples, where single gaps are 19 or 20.
        const double meanL = (double) (latchesL.back() - latchesL.front()) / (double) (latchesL.size() - 1);
        EXPECT_NEAR (meanL, c.meanInterval, 0.01 * c.meanInterval) << c.sampleRate << " Hz, rate " << c.rateX;
    }
}

TEST_F (LofiAlgorithmTest, FeedbackCarriesTheHeldQuantisedSample)
{
    // Steady levels in both rings. The feedback one-pole (20 kHz) follows the held sample, the
    // output: 0 until the first latch, then the read quantised to the nearest step. Each line
    // records 1.05 x that filter's state, its own side's or with ping-pong the other's.
    struct Case
    {
        float bitsX, rateX, left, right;
        bool pingPong;
    };

    for (const auto& c : { Case { 1.0f, 0.0f, 0.3f, -0.2f, false },
                           Case { 1.0f, 0.0f, 0.3f, -0.2f, true },
                           Case { 0.5f, 0.0f, 0.3001f, 0.7f, false },
                           Case { 1.0f, 1.0f, 0.3f, -0.2f, false },
                           Case { 0.9f, 0.6f, -0.45f, 0.1f, true } })
    {
        SetUp();
        algo->setFeedback (1.0f);
        algo->setTone (1.0f);
        algo->setModRate (c.bitsX);
        algo->setModDepth (c.rateX);
        algo->setPingPong (c.pingPong);

        for (int n = 0; n < 20000; ++n)
        {
            algo->channels[0].line.write (c.left);
            algo->channels[1].line.write (c.right);
        }

        const double step = std::pow (2.0, -(15.0 - 12.0 * c.bitsX));
        const double coefficient = orvel_test::onePoleFor (20000.0, 48000.0);
        double state[2] {};
        const double levels[2] = { c.left, c.right };

        for (int n = 1; n <= 500; ++n)
        {
            float out[2];
            algo->process (0.0f, 0.0f, out[0], out[1]);

            for (int i = 0; i < 2; ++i)
            {
                const double quantised = std::floor (levels[i] / step + 0.5) * step;
                // A step that is no power of two carries float pow's rounding, about 3e-7 of it.
                ASSERT_TRUE (out[i] == 0.0f || std::abs (out[i] - quantised) < 1.0e-6 * std::abs (quantised))
                    << out[i] << " vs " << quantised << ", side " << i << ", sample " << n;
                // Follows the actual output, not the ideal one, so the rounding tolerated above
                // does not build up in the model.
                state[i] += (out[i] - state[i]) * coefficient;
            }

            // Runs after both states are updated, because with ping-pong each side records the
            // other side's filter.
            for (int i = 0; i < 2; ++i)
            {
                const double fb = 1.05 * state[c.pingPong ? 1 - i : i];
                ASSERT_NEAR (algo->channels[(size_t) i].line.readCubic (1.0f), fb, 1.0e-6) << "side " << i << ", sample " << n;
            }
        }

        // Without a latch the output and the model would both stay at 0 and the checks above would
        // pass on silence.
        EXPECT_NE (algo->channels[0].heldSample, 0.0f);
    }
}
