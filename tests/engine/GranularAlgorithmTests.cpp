#include "engine/GranularAlgorithm.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <memory>

namespace
{
struct GranularAlgorithmTest : ::testing::Test
{
    void SetUp() override
    {
        _mm_setcsr (_mm_getcsr() | 0x8040); // flush and treat denormals as zero, as the processor does
        algo = std::make_unique<GranularAlgorithm>();
        algo->prepare (48000.0f);
    }

    void processSilence (int samples)
    {
        float l = 0.0f, r = 0.0f;

        for (int i = 0; i < samples; ++i)
            algo->process (0.0f, 0.0f, l, r);
    }

    std::unique_ptr<GranularAlgorithm> algo;
};
} // namespace

TEST_F (GranularAlgorithmTest, FirstGrainStartsFollowEachChannelsSeed)
{
    algo->setModDepth (1.0f); // full spray: start = delay * (1 + r)
    algo->setPitch (0.5f); // ratio 1: grains hold their delay

    const float delay = 0.4f * 48000.0f;
    auto& left = algo->channels[0];
    auto& right = algo->channels[1];

    processSilence (1);
    ASSERT_TRUE (left.grains[0].active);
    EXPECT_NEAR (left.grains[0].delay, delay * (1.0f + 0.69305968f), 0.05f);
    EXPECT_FALSE (right.grains[0].active) << "the right channel starts 63 samples later";

    processSilence (62);
    EXPECT_FALSE (right.grains[0].active);
    processSilence (1);
    ASSERT_TRUE (right.grains[0].active);
    EXPECT_NEAR (right.grains[0].delay, delay * (1.0f + 0.12141785f), 0.05f);

    // Default size 120 ms with two grains per length: the next start is 2880 samples on.
    processSilence (2880 - 64);
    EXPECT_FALSE (left.grains[1].active);
    processSilence (1);
    ASSERT_TRUE (left.grains[1].active);
    EXPECT_NEAR (left.grains[1].delay, delay * (1.0f - 0.37167638f), 0.05f);

    processSilence (63);
    ASSERT_TRUE (right.grains[1].active);
    EXPECT_NEAR (right.grains[1].delay, delay * (1.0f - 0.47911653f), 0.05f);
}

TEST_F (GranularAlgorithmTest, BusySlotsAreStolenInTurnAndFreeSlotsFirst)
{
    auto& left = algo->channels[0];

    const auto fillSlots = [&]
    {
        for (auto& grain : left.grains)
            grain = { 1000.0f, 0.0f, 0.0f, 1.0e-7f, true };
    };

    const auto startOne = [&]
    {
        left.spawnCountdown = 1;
        processSilence (1);
    };

    // A fresh grain is recognisable by the increment of the current size.
    const auto isFresh = [&] (int slot)
    { return left.grains[slot].phaseIncrement > 1.0e-5f; };

    fillSlots();

    for (int expected : { 0, 1, 2, 3, 0, 1 })
    {
        startOne();
        EXPECT_TRUE (isFresh (expected)) << "steal should take slot " << expected;
        EXPECT_EQ (left.stealIndex, (expected + 1) % 4);
        left.grains[expected].phaseIncrement = 1.0e-7f;
    }

    left.grains[3].active = false;
    startOne();
    EXPECT_TRUE (isFresh (3));
    EXPECT_EQ (left.stealIndex, 2) << "a free slot leaves the steal position alone";
}

TEST_F (GranularAlgorithmTest, GrainStartsStayInsideTheLineForTheirWholeLife)
{
    struct Case
    {
        float sampleRate;
        float pitch;
        bool reverse;
        float timeMs;
        float expectedStart;
    };

    // "mod_rate" 1: grains of 500 ms. Up an octave the delay shrinks by one size over
    // the grain's life; reversed at ratio 1 it grows by two sizes.
    for (const auto& c : { Case { 48000.0f, 1.0f, false, 20.0f, 4.0f + 24000.0f },
                           Case { 192000.0f, 0.5f, true, 2000.0f, DelayLine::maxReadDelay - 2.0f * 96000.0f },
                           Case { 48000.0f, 0.5f, false, 20.0f, 960.0f } })
    {
        algo->prepare (c.sampleRate);
        algo->setModRate (1.0f);
        algo->setModDepth (0.0f);
        algo->setPitch (c.pitch);
        algo->setReverse (c.reverse);
        algo->setTime (c.timeMs);
        algo->currentDelay = algo->targetDelay;
        processSilence (1);

        const auto& grain = algo->channels[0].grains[0];
        EXPECT_NEAR (grain.delay - grain.rate, c.expectedStart, 0.5f) << "pitch " << c.pitch << " at " << c.sampleRate;
    }
}

TEST_F (GranularAlgorithmTest, GrainsReadThroughTheWindowAtThePitchRatio)
{
    struct Case
    {
        float pitch;
        bool reverse;
        float ratio;
    };

    const float size = 0.12f * 48000.0f;

    for (const auto& c : { Case { 0.5f, false, 1.0f }, Case { 1.0f, false, 2.0f }, Case { 0.0f, false, 0.5f }, Case { 0.5f, true, -1.0f }, Case { 0.75f, false, std::sqrt (2.0f) } })
    {
        algo->prepare (48000.0f);
        algo->setFeedback (0.0f);
        algo->setModDepth (0.0f);
        algo->setDensity (0.0f); // one grain at a time, gain 1
        algo->setModRate (std::log (6.0f) / std::log (25.0f)); // 120 ms
        algo->setPitch (c.pitch);
        algo->setReverse (c.reverse);

        // A ramp in the line: each read tells which past sample a grain is at.
        constexpr float slope = 1.0e-4f;
        for (int n = 0; n < 40000; ++n)
            algo->idle (slope * (float) n, slope * (float) n);

        float outL = 0.0f, outR = 0.0f;
        float firstValue = 0.0f, windowPeak = 0.0f;
        const int quarter = (int) (size / 4.0f), half = (int) (size / 2.0f);

        for (int k = 1; k <= half; ++k)
        {
            outL = outR = 0.0f;
            algo->process (0.0f, 0.0f, outL, outR);
            const float p = (float) k / size;
            const float window = 4.0f * p * (1.0f - p);

            if (k == quarter)
                firstValue = outL / window;

            if (k == half)
                windowPeak = window;
        }

        const float lastValue = outL / windowPeak;
        EXPECT_NEAR ((lastValue - firstValue) / ((float) (half - quarter) * slope), c.ratio, 2.0e-3f) << "pitch " << c.pitch << (c.reverse ? " reversed" : "");
    }
}

TEST_F (GranularAlgorithmTest, DensityAndSizeSetTheSpawnInterval)
{
    struct Case
    {
        float density;
        float sizeX;
        float sampleRate;
        int interval;
        float gain;
    };

    for (const auto& c : { Case { 0.0f, 0.0f, 48000.0f, 960, 1.0f },
                           Case { 1.0f, 0.0f, 48000.0f, 240, 0.5f },
                           Case { 0.5f, 1.0f, 48000.0f, 8000, 0.57735026f },
                           Case { 1.0f, 0.0f, 2000.0f, 16, 0.5f } }) // 40 samples / 4 is below the floor
    {
        algo->prepare (c.sampleRate);
        algo->setDensity (c.density);
        algo->setModRate (c.sizeX);
        EXPECT_FLOAT_EQ (algo->grainGain, c.gain);

        auto& left = algo->channels[0];
        processSilence (1); // first start
        int gap = 0;

        for (int i = 1; i <= 20000 && gap == 0; ++i)
        {
            const int before = left.spawnCountdown;
            processSilence (1);

            if (left.spawnCountdown > before)
                gap = i;
        }

        EXPECT_EQ (gap, c.interval) << "density " << c.density << " at " << c.sampleRate;
    }
}
