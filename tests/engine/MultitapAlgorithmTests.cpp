/*
 * Checks the multitap delay, which reads one line per channel at several fractions of the delay
 * time and sums the reads with a gain and a pan for each. Impulses show where the taps land and
 * how loud they are, and a search through the recorded line shows which tap feeds back. A last
 * test fills the rings with straight lines and compares a jump of the delay time with a double
 * precision model of the crossfade. The fixture sets the smoother directly, so the delay is a
 * known number of samples.
 */
#include "EngineTestSupport.h"
#include "engine/MultitapAlgorithm.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr float tapDelay = 1000.0f; // samples: every pattern's taps land on whole samples

struct MultitapAlgorithmTest : ::testing::Test
{
    void SetUp() override
    {
        _mm_setcsr (_mm_getcsr() | 0x8040); // flush and treat denormals as zero, as the processor does
        algo = std::make_unique<MultitapAlgorithm>();
        algo->prepare (48000.0f);
        // Has to follow prepare(), so that the delay set here is the one in force when a test
        // starts.
        algo->smoother.reset (tapDelay, 48000.0f);
    }

    // Impulse on both inputs at the first call; the responses, index = samples after the impulse.
    void impulse (int length, std::vector<float>& left, std::vector<float>& right)
    {
        left.assign ((size_t) length, 0.0f);
        right.assign ((size_t) length, 0.0f);

        for (int n = 0; n < length; ++n)
        {
            const float x = n == 0 ? 1.0f : 0.0f;
            algo->process (x, x, left[(size_t) n], right[(size_t) n]);
        }
    }

    std::unique_ptr<MultitapAlgorithm> algo;
};
} // namespace

TEST_F (MultitapAlgorithmTest, ImpulseTapsFollowThePatternWithPannedGains)
{
    struct Tap
    {
        int delay;
        float gain, pan;
    };

    // The delays are for the 1000 samples set in the fixture. The last pattern has two taps at the
    // same time, so their gains add up there.
    const Tap patterns[4][4] = {
        { { 250, 0.85f, -1.0f }, { 500, 0.85f, 1.0f }, { 750, 0.85f, -1.0f }, { 1000, 1.0f, 1.0f } },
        { { 250, 0.4f, -1.0f }, { 500, 0.6f, 0.5f }, { 750, 0.8f, -0.5f }, { 1000, 1.0f, 1.0f } },
        { { 333, 0.8f, -1.0f }, { 500, 0.7f, 1.0f }, { 833, 0.8f, -0.5f }, { 1000, 1.0f, 1.0f } },
        { { 333, 0.85f, -1.0f }, { 667, 0.85f, 1.0f }, { 1000, 1.0f, 0.0f }, { 1000, 1.0f, 0.0f } },
    };

    struct Case
    {
        int pattern, taps;
        float spread;
    };

    for (const auto& c : { Case { 0, 4, 1.0f }, Case { 1, 4, 1.0f }, Case { 2, 4, 0.5f }, Case { 3, 4, 1.0f }, Case { 3, 2, 0.0f }, Case { 1, 1, 1.0f } })
    {
        SetUp();
        algo->setFeedback (0.0f);
        algo->setPattern ((float) c.pattern / 3.0f);
        // Inverse of the setter's rounding: the count is round (3x) + 1, so 2 taps come from x =
        // 1/3.
        algo->setModRate ((float) (c.taps - 1) / 3.0f);
        algo->setModDepth (c.spread);

        std::vector<float> expectedL (1100, 0.0f), expectedR (1100, 0.0f);
        // Dividing by the root of the count keeps the summed power of unrelated taps the same
        // whatever their number.
        const float norm = 1.0f / std::sqrt ((float) c.taps);

        for (int i = 0; i < c.taps; ++i)
        {
            const auto& tap = patterns[c.pattern][i];
            // Panning only turns down the far side. Pattern 2's first tap at spread 0.5 has m =
            // -0.5, so with 4 taps the left gets 0.8 x 1 x 0.5 = 0.4 and the right 0.8 x 0.5 x 0.5
            // = 0.2.
            const float m = c.spread * tap.pan;
            expectedL[(size_t) tap.delay] += tap.gain * (m > 0.0f ? 1.0f - m : 1.0f) * norm;
            expectedR[(size_t) tap.delay] += tap.gain * (m < 0.0f ? 1.0f + m : 1.0f) * norm;
        }

        std::vector<float> left, right;
        impulse (1100, left, right);

        for (size_t n = 0; n < left.size(); ++n)
        {
            ASSERT_NEAR (left[n], expectedL[n], 1.0e-4f) << "pattern " << c.pattern << ", " << c.taps << " taps, left at " << n;
            ASSERT_NEAR (right[n], expectedR[n], 1.0e-4f) << "pattern " << c.pattern << ", " << c.taps << " taps, right at " << n;
        }
    }
}

TEST_F (MultitapAlgorithmTest, MonoFeedbackComesFromTheLastTapInUse)
{
    struct Case
    {
        int pattern, taps, lastDelay;
    };

    for (const auto& c : { Case { 0, 1, 250 }, Case { 2, 1, 333 }, Case { 1, 2, 500 }, Case { 2, 3, 833 }, Case { 1, 3, 750 }, Case { 3, 3, 1000 }, Case { 0, 4, 1000 } })
    {
        SetUp();
        algo->setFeedback (0.5f);
        algo->setTone (1.0f);
        algo->setPattern ((float) c.pattern / 3.0f);
        algo->setModRate ((float) (c.taps - 1) / 3.0f);
        algo->setModDepth (1.0f); // full spread: the feedback takes the tap's raw reads, not its panned or scaled ones

        // A louder left than right impulse: the mono feedback, their mean, reaches both lines.
        float l = 0.0f, r = 0.0f;
        const int calls = 1200;

        for (int n = 0; n < calls; ++n)
            algo->process (n == 0 ? 1.0f : 0.0f, n == 0 ? 0.25f : 0.0f, l, r);

        // The sample written at call c (0-based) now sits calls - c writes back.
        int firstFeedback = -1;

        // Starts at call 1 because call 0 holds the impulse itself. The filter's tail and later
        // repeats follow the first feedback sample, so the search stops at the first hit.
        for (int call = 1; call < calls && firstFeedback < 0; ++call)
            if (std::abs (algo->channels[1].line.readCubic ((float) (calls - call))) > 1.0e-6f)
                firstFeedback = call;

        EXPECT_EQ (firstFeedback, c.lastDelay) << "pattern " << c.pattern << ", " << c.taps << " taps";

        // In order: the mean of the two impulses, the first response of the 20 kHz one-pole to it,
        // and the feedback gain, 1.05 x the setting of 0.5.
        const float expected = 0.5f * (1.0f + 0.25f) * (float) orvel_test::onePoleFor (20000.0, 48000.0) * 1.05f * 0.5f;
        const float back = (float) (calls - c.lastDelay);
        EXPECT_NEAR (algo->channels[0].line.readCubic (back), expected, 1.0e-5f);
        EXPECT_NEAR (algo->channels[1].line.readCubic (back), expected, 1.0e-5f);
    }
}

TEST_F (MultitapAlgorithmTest, SettersRoundToPatternAndTapCount)
{
    struct Case
    {
        float x;
        int pattern, taps;
    };

    // Values outside 0 to 1 are clamped. 0.16 x 3 = 0.48 rounds to 0 and 0.2 x 3 = 0.6 to 1, while
    // the halfway case 0.5 x 3 = 1.5 goes up to 2.
    for (const auto& c : { Case { -1.0f, 0, 1 }, Case { 0.16f, 0, 1 }, Case { 0.2f, 1, 2 }, Case { 0.5f, 2, 3 }, Case { 0.84f, 3, 4 }, Case { 2.0f, 3, 4 } })
    {
        algo->setPattern (c.x);
        algo->setModRate (c.x);
        EXPECT_EQ (algo->pattern, c.pattern) << c.x;
        EXPECT_EQ (algo->tapCount, c.taps) << c.x;
    }
}

TEST_F (MultitapAlgorithmTest, JumpCrossfadesEveryTapFromItsOldToItsNewPosition)
{
    // Straight lines in both rings: each tap reads current x t, and during the 40 ms crossfade
    // newGain x the read at next x t plus oldGain x the read at current x t. At this rate the
    // fade is 2048 samples, so its progress sums exactly.
    constexpr float fs = 51200.0f;
    algo->prepare (fs);
    algo->smoother.reset (1000.0f, fs);
    algo->setFeedback (0.0f);
    algo->setPattern (2.0f / 3.0f); // GALLOP: 0.333, 0.5, 0.833 and 1 of the delay
    algo->setModRate (1.0f);
    algo->setModDepth (0.0f);

    const orvel_test::Ramp left { -3.5, 7.0 / 6000.0 }, right { 3.0, -6.0 / 6000.0 };
    // Has to exceed the longest read, 2560 samples, with some room for the interpolator's
    // neighbouring points.
    constexpr int history = 2700;

    for (int k = -history; k < 0; ++k)
    {
        algo->channels[0].line.write (left.at (k));
        algo->channels[1].line.write (right.at (k));
    }

    algo->setTime (50.0f, true); // 2560 samples
    orvel_test::ModelSmoother model (1000.0, fs);
    model.setTarget (0.05 * fs, true);
    const float factors[] = { 0.333f, 0.5f, 0.833f, 1.0f }, gains[] = { 0.8f, 0.7f, 0.8f, 1.0f };

    // Runs past the 2048 samples of the fade, so the settled reads at the new position are checked
    // too.
    for (int n = 0; n < 2200; ++n)
    {
        float l, r;
        algo->process (left.at (n), right.at (n), l, r);
        model.tick();

        const auto expected = [&] (const orvel_test::Ramp& line)
        {
            // A straight line is reproduced exactly by cubic interpolation, so a fractional delay
            // such as 0.333 x 2560 = 852.48 needs no interpolator in the model.
            const auto read = [&] (double delay)
            { return line.valueAt (n - std::clamp (delay, 4.0, 393212.0)); };
            double sum = 0.0;

            for (int i = 0; i < 4; ++i)
            {
                const double t = factors[i];
                // The position is multiplied by the tap's factor before it is read, so all four
                // taps share one fade but jump by different distances.
                const double tap = model.progress < 1.0 ? model.newGain * read (model.next * t) + model.oldGain * read (model.current * t)
                                                        : read (model.current * t);
                sum += gains[i] * tap;
            }

            // The root of the four taps in use; spread is 0, so no pan gain enters.
            return sum / 2.0;
        };

        ASSERT_NEAR (l, expected (left), 1.0e-5) << "sample " << n;
        ASSERT_NEAR (r, expected (right), 1.0e-5) << "sample " << n;
    }
}
