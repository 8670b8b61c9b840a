/*
 * Checks the ring buffer, the smoother that moves its read delay, and the two readers that combine
 * them. The signals are chosen so that a read value reveals its position: after a rising count of
 * N writes, delay k must return N - k. The smoother takes a target through setTarget and moves on
 * by one sample per tick, either gliding its current tap or fading to a second one. readSmoothed
 * turns that state into one or two cubic reads, while readReverse works from a phase that the
 * caller owns and that must be kept between calls.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace orvel_test;

namespace
{
std::unique_ptr<DelayLine> makeLine() { return std::make_unique<DelayLine>(); }

// Starts with no fade running and the playing tap exactly at delay, so whatever moves afterwards
// comes from the test's own setTarget and tick calls.
DelayTimeSmoother restingSmoother (float delay)
{
    DelayTimeSmoother s;
    s.reset (delay, testRate);
    return s;
}
} // namespace

TEST (DelayLine, IntegerDelaysReadExactlyAcrossTheWrap)
{
    auto line = makeLine();
    // The count stays far below 2^24, so each value written is an exact float and the reads can be
    // compared for equality.
    const int total = DelayLine::length + 1000; // the ring wraps once during the writes

    for (int n = 0; n < total; ++n)
        line->write ((float) n);

    // Delay 1 is the newest sample. The last 1000 writes came after the wrap, so 1000 and 1001 lie
    // on either side of the seam. On a whole delay the cubic gives its neighbours zero weight and
    // returns the stored sample unchanged.
    for (int k : { 1, 2, 3, 999, 1000, 1001, 5000, 393000, 393212 })
        EXPECT_EQ (line->readCubic ((float) k), (float) (total - k)) << "delay " << k;
}

TEST (DelayLine, WritePositionReturnsToStartAfterOneFullRing)
{
    auto line = makeLine();

    line->write (1.0f);
    // The position steps down before the store, so the first write goes from 0 to the last slot of
    // the ring, and the write that completes the ring lands on slot 0.
    EXPECT_EQ (line->writePosition, (uint64_t) DelayLine::length - 1); // writes go downward

    for (int n = 1; n < DelayLine::length; ++n)
        line->write (0.0f);

    EXPECT_EQ (line->writePosition, 0u);
}

TEST (DelayLine, ReadDelayIsClampedToTheRing)
{
    auto line = makeLine();
    // Noise makes neighbouring samples differ, so a clamp that is off by one slot gives another
    // value. The ring is filled exactly once, which puts the sample at delay k at index length -
    // k.
    const auto values = noise (DelayLine::length, 7);

    for (float x : values)
        line->write (x);

    // Delays below 1 are held at 1, the newest sample, and those beyond the far end at 393212.
    EXPECT_EQ (line->readCubic (0.0f), line->readCubic (1.0f));
    EXPECT_EQ (line->readCubic (-20.0f), line->readCubic (1.0f));
    EXPECT_EQ (line->readCubic (1.0e7f), line->readCubic (393212.0f));
    EXPECT_EQ (line->readCubic (393212.0f), values[(size_t) DelayLine::length - 393212]);

    // No float reads outside the ring: NaN reads at the shortest delay, infinities at the bounds.
    const auto newest = values[(size_t) DelayLine::length - 1];
    // Comparisons with NaN are false, so the order of the comparisons inside a clamp decides
    // whether it lets NaN through. The read must still end at a valid index.
    EXPECT_EQ (line->readCubic (std::numeric_limits<float>::quiet_NaN()), newest);
    EXPECT_EQ (line->readCubic (-std::numeric_limits<float>::infinity()), newest);
    EXPECT_EQ (line->readCubic (std::numeric_limits<float>::infinity()), values[(size_t) DelayLine::length - 393212]);
}

TEST (DelayLine, FractionalReadsReproduceAQuadratic)
{
    // Catmull-Rom is exact on quadratics, so any tap in the wrong place shows at once.
    auto line = makeLine();
    const auto q = [] (float k)
    { return 0.02f * k * k - 0.3f * k + 1.0f; };
    const int count = 64;

    for (int j = 0; j < count; ++j)
        line->write (q ((float) (count - j))); // the sample k writes ago holds q (k)

    // A cubic read uses one sample on the near side and two on the far side of the whole delay.
    // 2.25 needs delays 1 to 4 and 61.9 needs 60 to 63, so all taps stay within the 64 values
    // written.
    for (float d : { 2.25f, 2.5f, 3.75f, 10.1f, 20.9f, 40.5f, 61.9f })
        EXPECT_NEAR (line->readCubic (d), q (d), 2.0e-4f) << "delay " << d;
}

TEST (DelayLine, ClearZeroesTheRingAndRewinds)
{
    auto line = makeLine();

    for (int n = 0; n < 100; ++n)
        line->write (1.0f);

    line->clear();
    EXPECT_EQ (line->writePosition, 0u);
    // Before the clear this delay held 1.0, since 100 ones had been written, so a rewind that left
    // the contents in place would show.
    EXPECT_EQ (line->readCubic (50.0f), 0.0f);
}

//==============================================================================
TEST (DelayTimeSmoother, JumpOfOnePercentOrMoreCrossfadesAndLessGlides)
{
    struct Case
    {
        float to;
        bool jump;
        bool crossfades;
    };

    const float from = 10000.0f;

    // The limit is relative to the delay in force and includes its bound: from 10000, a step of 90
    // glides and a step of 100 fades. Size alone is not enough, as the step to 20000 without the
    // flag has to glide.
    for (const auto& c : { Case { 10090.0f, true, false }, // 0.9 %
                           Case { 10100.0f, true, true }, // exactly 1 %
                           Case { 9899.0f, true, true }, // just over 1 % down
                           Case { 20000.0f, false, false }, // no jump flag: always glides
                           Case { 5000.0f, true, true } })
    {
        auto s = restingSmoother (from);
        s.setTarget (c.to, c.jump);
        s.tick();

        EXPECT_EQ (s.progress < 1.0f, c.crossfades) << "to " << c.to;
        EXPECT_EQ (s.target, c.to);

        if (! c.crossfades)
        {
            // At 48 kHz the step is about 0.00069, so a change of 90 moves the tap by roughly 0.06
            // samples. Floats near 10000 are about 0.001 apart, hence the tolerance.
            const double expected = from + (c.to - from) * glideStepFor (testRate);
            EXPECT_NEAR (s.current, expected, 1.0e-3) << "a glide moves the playing tap one step";
        }
    }
}

TEST (DelayTimeSmoother, CrossfadeIsEqualPowerAndEndsAfterFortyMilliseconds)
{
    auto s = restingSmoother (10000.0f);
    s.setTarget (20000.0f, true);

    int ticks = 0;

    while (s.progress < 1.0f && ticks < 10000)
    {
        // Saved before the tick because the last tick of the fade hands the incoming tap over to
        // current and puts the gains back to 1 and 0.
        const float nextBefore = s.next;
        s.tick();
        ++ticks;

        if (s.progress < 1.0f)
        {
            EXPECT_NEAR (s.oldGain * s.oldGain + s.newGain * s.newGain, 1.0f, 1.0e-5f);
            EXPECT_EQ (s.current, 10000.0f) << "the playing tap holds still during a crossfade";
        }
        else
        {
            EXPECT_EQ (s.current, nextBefore);
            EXPECT_EQ (s.oldGain, 1.0f);
            EXPECT_EQ (s.newGain, 0.0f);
        }
    }

    // 40 ms are 1920 ticks. Progress is a sum of rounded float steps, so it may reach 1 a tick
    // early or late.
    EXPECT_NEAR (ticks, (int) (0.04f * testRate), 1);
    EXPECT_EQ (s.current, 20000.0f);
}

TEST (DelayTimeSmoother, SecondJumpRetargetsOnlyAFreshCrossfade)
{
    {
        auto s = restingSmoother (10000.0f);
        s.setTarget (20000.0f, true);
        s.tick();
        s.tick();
        // So early in the fade the incoming tap is still nearly silent, and moving it at once
        // makes no audible jump. From the third sample on it has to stay where it is and glide.
        s.setTarget (30000.0f, true);
        EXPECT_EQ (s.next, 30000.0f) << "two samples in: the incoming tap moves";
    }
    {
        auto s = restingSmoother (10000.0f);
        s.setTarget (20000.0f, true);

        for (int i = 0; i < 3; ++i)
            s.tick();

        const float progress = s.progress;
        s.setTarget (30000.0f, true);
        EXPECT_EQ (s.next, 20000.0f) << "three samples in: the fade runs on";
        EXPECT_EQ (s.progress, progress);

        // The incoming tap glides toward the newest target, and the playing tap takes
        // its value at the end. A rate where 40 ms is 2048 samples sums progress exactly.
        constexpr float fs = 51200.0f;
        DelayTimeSmoother t;
        t.reset (1000.0f, fs);
        ModelSmoother model (1000.0, fs);

        model.setTarget (2000.0, true);

        t.setTarget (2000.0f, true);

        for (int tick = 1; tick <= 2048; ++tick)
        {
            // Three ticks have run by now, so this target arrives too late to move the incoming
            // tap at once.
            if (tick == 4)
            {
                t.setTarget (3000.0f, true);
                model.setTarget (3000.0, true);
            }

            t.tick();
            model.tick();
            ASSERT_EQ (t.progress < 1.0f, model.progress < 1.0) << "tick " << tick;
            ASSERT_NEAR (t.next, model.next, 0.01) << "tick " << tick;
            ASSERT_NEAR (t.current, model.current, 0.01) << "tick " << tick;
        }

        EXPECT_EQ (t.progress, 1.0f);
        // The tap glides on ticks 4 to 2047, which is 2044 steps, and tick 2048 hands it over
        // without another step. It ends near 2736, still well short of 3000.
        EXPECT_NEAR (t.current, 3000.0 - 1000.0 * std::pow (1.0 - glideStepFor (fs), 2047 - 3), 0.01)
            << "the last glided value of the incoming tap, not the target";
    }
}

TEST (DelayTimeSmoother, GlideFollowsAThirtyMillisecondOnePole)
{
    struct Case
    {
        float fs, from, to;
    };

    for (const auto& c : { Case { 44100.0f, 10000.0f, 20000.0f }, Case { 48000.0f, 20000.0f, 5000.0f }, Case { 96000.0f, 960.0f, 9600.0f } })
    {
        DelayTimeSmoother s;
        s.reset (c.from, c.fs);
        s.setTarget (c.to, false);
        const double pole = 1.0 - glideStepFor (c.fs);
        // Each float step rounds by up to half an ulp of the delay, and the glide forgets
        // an error at its own rate, so the difference stays below an ulp over the step.
        const double tolerance = 1.2e-7 * std::max (c.from, c.to) / glideStepFor (c.fs);

        // 0.2 s is more than six time constants, so the comparison covers both the steep start and
        // the flat end of the curve.
        for (int n = 1; n <= (int) (0.2f * c.fs); ++n)
        {
            s.tick();
            ASSERT_NEAR (s.current, c.to + (c.from - c.to) * std::pow (pole, n), tolerance) << c.fs << " Hz, tick " << n;
        }

        EXPECT_EQ (s.progress, 1.0f) << "no jump flag: never a crossfade";
    }
}

TEST (ReadSmoothed, MixesBothTapsDuringACrossfade)
{
    auto line = makeLine();

    for (int n = 0; n < 2000; ++n)
        line->write ((float) n);

    auto s = restingSmoother (100.0f);
    // Delay k reads 2000 - k here. The offset is added to the delay before the limit applies: 100
    // + 1 gives 1899, and 100 - 200 is held at 4 and gives 1996.
    EXPECT_EQ (readSmoothed (*line, s, 0.0f), 1900.0f);
    EXPECT_EQ (readSmoothed (*line, s, 1.0f), 1899.0f);
    EXPECT_EQ (readSmoothed (*line, s, -200.0f), 1996.0f) << "taps never come nearer than 4 samples";

    s.setTarget (200.0f, true);

    // A quarter of the 1920 ticks, so both taps have a clearly non-zero gain when they are read.
    for (int i = 0; i < 480; ++i)
        s.tick();

    const float expected = s.oldGain * line->readCubic (100.0f) + s.newGain * line->readCubic (s.next);
    EXPECT_FLOAT_EQ (readSmoothed (*line, s, 0.0f), expected);
}

TEST (ReadReverse, CycleLengthIsClampedAndPlaysBackwards)
{
    struct Case
    {
        float activeDelay, cycle;
    };

    // The phase advances by one over the cycle length, so a single call reveals that length. A
    // delay of 100 is raised to 480 and 300000 lowered to 196600. The upper bound is needed
    // because a head reaches back twice the cycle plus 4 samples: 393204 still fits the longest
    // delay of 393212.
    for (const auto& c : { Case { 100.0f, 480.0f }, Case { 1000.0f, 1000.0f }, Case { 300000.0f, 196600.0f } })
    {
        auto line = makeLine();
        float phase = 0.0f;
        readReverse (*line, phase, c.activeDelay, 0.0f);
        EXPECT_FLOAT_EQ (phase, 1.0f / c.cycle) << "active delay " << c.activeDelay;
    }

    // Two clicks, the older positive and the newer negative: a reversed read meets the
    // newer one first, the opposite order to a forward delay.
    auto line = makeLine();
    line->write (1.0f);

    for (int n = 0; n < 99; ++n)
        line->write (0.0f);

    line->write (-1.0f);

    for (int n = 0; n < 200; ++n)
        line->write (0.0f);

    float phase = 0.0f;
    int firstNegative = -1, firstPositive = -1;

    // The head reads about 2t + 4 samples back while the clicks age by one sample per step. The
    // negative click, 201 back at the start, is met near t = 197 and the positive one, 301 back,
    // near t = 297. Both fall within the first half of the 1000-sample cycle, before the head
    // turns round.
    for (int t = 0; t < 400; ++t)
    {
        const float y = readReverse (*line, phase, 1000.0f, 0.0f);
        // Written after the read, so the recorded clicks move one sample further away per step, as
        // they would in a running line.
        line->write (0.0f);

        if (y < -0.1f && firstNegative < 0)
            firstNegative = t;

        if (y > 0.1f && firstPositive < 0)
            firstPositive = t;
    }

    ASSERT_GE (firstNegative, 0);
    ASSERT_GE (firstPositive, 0);
    EXPECT_LT (firstNegative, firstPositive);
    EXPECT_NEAR (firstPositive - firstNegative, 100, 3) << "played back at normal speed";
}
