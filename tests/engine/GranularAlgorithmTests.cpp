/*
 * Steps a granular delay one sample at a time and looks inside its grains: when they start, at
 * what delay, how they move and fade, and how their sum is fed back. The fixture supplies an
 * algorithm prepared at 48 kHz, and tests with several cases prepare it again to restart the grain
 * schedule. Signals are laid down beforehand with idle or by writing to a line, which starts no
 * grain, so process then begins with the first grain. Several checks rely on the left channel
 * starting on sample 1 and the right on sample 64.
 */
#include "EngineTestSupport.h"
#include "engine/GranularAlgorithm.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <memory>

namespace
{
using namespace orvel_test;

/** The grain window 4 p (1 - p), the grain's phase stepped as the float it is in the engine. */
double windowAt (int steps, float increment)
{
    float phase = 0.0f;

    for (int i = 0; i < steps; ++i)
        phase += increment;

    return 4.0 * phase * (1.0 - phase);
}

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

    // The default delay of 400 ms is 19200 samples. The first left grain draws r = 0.693 and so
    // starts at about 32507.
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
        // A phase increment of 1e-7 keeps a grain running for about ten million samples, so no
        // slot becomes free by itself during the test.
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

    // A grain started at the default size has an increment of 1 / 5760, about 1.7e-4, well above
    // the 1e-5 that separates it from the grains placed here.
    fillSlots();

    for (int expected : { 0, 1, 2, 3, 0, 1 })
    {
        startOne();
        EXPECT_TRUE (isFresh (expected)) << "steal should take slot " << expected;
        EXPECT_EQ (left.stealIndex, (expected + 1) % 4);
        // Marks the slot as old again but still busy; otherwise the second round over slots 0 and
        // 1 would see grains that were already fresh.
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
        // In the first case the wanted 960 samples are too short for a delay that shrinks by
        // 24000, so the start is raised to 24004. In the second, 384000 would grow past the
        // longest read, so the start is lowered by the 192000 samples of growth. The third grain
        // holds its delay and needs no correction.
        algo->prepare (c.sampleRate);
        algo->setModRate (1.0f);
        algo->setModDepth (0.0f);
        algo->setPitch (c.pitch);
        algo->setReverse (c.reverse);
        algo->setTime (c.timeMs);
        // Skips the glide, and has to follow setTime, which sets the target.
        algo->currentDelay = algo->targetDelay;
        processSilence (1);

        const auto& grain = algo->channels[0].grains[0];
        // The grain has already moved once by its rate during the processed sample; taking the
        // rate off again gives the delay it started from.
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

    // The ratio is 2^(2 * pitch - 1), so 0.75 gives the root of 2; reverse makes it negative.
    for (const auto& c : { Case { 0.5f, false, 1.0f }, Case { 1.0f, false, 2.0f }, Case { 0.0f, false, 0.5f }, Case { 0.5f, true, -1.0f }, Case { 0.75f, false, std::sqrt (2.0f) } })
    {
        algo->prepare (48000.0f);
        algo->setFeedback (0.0f);
        algo->setModDepth (0.0f);
        algo->setDensity (0.0f); // one grain at a time, gain 1
        // The size is 20 * 25^x ms, from 20 to 500; this x makes 25^x equal 6, hence 120 ms.
        algo->setModRate (std::log (6.0f) / std::log (25.0f)); // 120 ms
        algo->setPitch (c.pitch);
        algo->setReverse (c.reverse);

        // A ramp in the line: each read tells which past sample a grain is at.
        constexpr float slope = 1.0e-4f;
        // Over the half grain measured below, the delays stay between 16320 and 24960 samples.
        // With 40000 samples of ramp, the reads touch neither the zeros that process records
        // afterwards nor the time before the ramp.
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

            // The window is 0.75 here and 1 at the half. Dividing by it leaves the bare ramp
            // value, which tells the position read.
            if (k == quarter)
                firstValue = outL / window;

            if (k == half)
                windowPeak = window;
        }

        const float lastValue = outL / windowPeak;
        // Two positions 1440 output samples apart give the speed: at ratio 2 the grain has crossed
        // 2880 recorded samples.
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

    // The interval is the grain length over the number of grains, and the gain is one over the
    // root of that number. Full density means four: 960 / 4 = 240 samples at gain 0.5. Density 0.5
    // means three: 24000 / 3 = 8000 at 0.577. In the last case 10 samples are raised to 16.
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

            // The countdown falls until a start reloads it, so a rise marks the next grain, i
            // samples after the previous one.
            if (left.spawnCountdown > before)
                gap = i;
        }

        EXPECT_EQ (gap, c.interval) << "density " << c.density << " at " << c.sampleRate;
    }
}

TEST_F (GranularAlgorithmTest, NewGrainsStartAtTheDelayAsItGlidesInsideProcess)
{
    // Without spray each new grain starts at the delay after this sample's 30 ms glide step.
    algo->setModDepth (0.0f);
    algo->setPitch (0.5f);
    algo->setDensity (1.0f);
    algo->setModRate (0.0f); // 20 ms grains, one every 240 samples
    algo->setTime (100.0f);

    const double step = glideStepFor (48000.0);
    double delay = 0.4 * 48000.0;
    int starts = 0;

    for (int n = 1; n <= 6000; ++n)
    {
        processSilence (1);
        // The model steps after process because a new grain uses the delay that already includes
        // this sample's glide step.
        delay += (0.1 * 48000.0 - delay) * step;

        for (const auto& grain : algo->channels[0].grains)
        {
            // A phase of exactly one increment identifies a grain started in this very sample. At
            // ratio 1 its delay has not moved since.
            if (grain.active && grain.phase == grain.phaseIncrement)
            {
                ++starts;
                // Half an ulp per float step, forgotten at the glide's rate.
                ASSERT_NEAR (grain.delay, delay, 1.2e-7 * 19200.0 * std::min ((double) n, 1.0 / step)) << "sample " << n;
            }
        }
    }

    // Starts fall on samples 1, 241 and so on up to 5761, which makes 6000 / 240 = 25.
    EXPECT_EQ (starts, 25);
}

TEST_F (GranularAlgorithmTest, OutputIsTheWindowedGrainTimesOneOverTheRootOfTheDensity)
{
    struct Case
    {
        float density;
        int grainCount;
    };

    for (const auto& c : { Case { 0.0f, 1 }, Case { 0.34f, 2 }, Case { 0.6f, 3 }, Case { 1.0f, 4 } })
    {
        algo->prepare (48000.0f);
        algo->setFeedback (0.0f);
        algo->setModDepth (0.0f);
        algo->setPitch (0.5f);
        algo->setModRate (1.0f); // 500 ms grains: the first plays alone for 6000 samples or more
        algo->setDensity (c.density);

        // A constant in each line makes the read position irrelevant, so the output shows just
        // window times gain.
        for (int n = 0; n < 40000; ++n)
            algo->idle (1.0f, -0.5f);

        const auto increment = (float) (1.0 / (0.5 * 48000.0));
        const double gain = 1.0 / std::sqrt ((double) c.grainCount);

        for (int k = 1; k <= 3000; ++k)
        {
            float l, r;
            algo->process (0.0f, 0.0f, l, r);
            ASSERT_NEAR (l, gain * windowAt (k, increment), 1.0e-6) << "density " << c.density << ", sample " << k;
            // The right grain is 63 samples younger: at k = 64 it has taken its first step, and
            // before that the side is silent.
            ASSERT_NEAR (r, k < 64 ? 0.0 : -0.5 * gain * windowAt (k - 63, increment), 1.0e-6) << "density " << c.density << ", sample " << k;
        }
    }
}

TEST_F (GranularAlgorithmTest, ReverseTurnsOnlyGrainsStartedAfterIt)
{
    algo->setModDepth (0.0f);
    algo->setPitch (0.5f); // ratio 1: rate 0 forwards, 2 reversed
    algo->setDensity (1.0f);
    algo->setModRate (0.0f); // a grain every 240 samples

    auto& grains = algo->channels[0].grains;
    processSilence (1);
    ASSERT_TRUE (grains[0].active);
    const float delay = grains[0].delay;

    algo->setReverse (true);
    // Grains last 960 samples, so the first is still running when the second starts 240 samples
    // later, and the second takes slot 1.
    processSilence (240);
    ASSERT_TRUE (grains[1].active);
    // The rate is the change of delay per sample, 1 minus the ratio: 1 - 1 = 0 forwards and 1 -
    // (-1) = 2 reversed.
    EXPECT_EQ (grains[0].rate, 0.0f);
    EXPECT_EQ (grains[0].delay, delay) << "the running grain keeps its course";
    EXPECT_EQ (grains[1].rate, 2.0f);

    algo->setReverse (false);
    processSilence (240);
    EXPECT_EQ (grains[1].rate, 2.0f);
    EXPECT_EQ (grains[2].rate, 0.0f);
}

TEST_F (GranularAlgorithmTest, PingPongSendsEachSidesFeedbackIntoTheOtherLine)
{
    // Only the right line holds sound. Its grain (from sample 64) feeds back through the
    // 20 kHz one-pole at 1.05: into the right line, or with ping-pong into the left one.
    for (const bool pingPong : { false, true })
    {
        algo->prepare (48000.0f);
        algo->setFeedback (1.0f);
        algo->setTone (1.0f);
        algo->setModDepth (0.0f);
        algo->setPitch (0.5f);
        algo->setDensity (0.0f);
        algo->setPingPong (pingPong);

        for (int n = 0; n < 40000; ++n)
            algo->channels[1].line.write (1.0f);

        const double c = onePoleFor (20000.0, 48000.0);
        const auto increment = (float) (1.0 / (0.12 * 48000.0)); // the default 120 ms grains
        double state = 0.0;

        // The grain reads 19200 samples back, so within 300 samples the recorded feedback cannot
        // come round and disturb the prediction.
        for (int k = 1; k <= 300; ++k)
        {
            processSilence (1);
            const double wet = k < 64 ? 0.0 : windowAt (k - 63, increment);
            // The one-pole moves by c, about 0.927 at 20 kHz, towards the wet signal before the
            // gain of 1.05 is applied.
            state += (wet - state) * c;
            const double fb = 1.05 * state;
            // A read at delay 1 returns the sample just recorded. The input is silent, so it holds
            // feedback alone, and the other line must stay at 0.
            ASSERT_NEAR (algo->channels[0].line.readCubic (1.0f), pingPong ? fb : 0.0, 1.0e-6) << "sample " << k;
            ASSERT_NEAR (algo->channels[1].line.readCubic (1.0f), pingPong ? 0.0 : fb, 1.0e-6) << "sample " << k;
        }
    }
}
