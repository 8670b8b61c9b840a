/*
 * Checks how two delay lines are combined into one stereo output: pan gains, parallel and series
 * routing, the master level, and what bypass freezes or lets ring on. The tests that need an
 * engine get it from preparedDual, push samples through it, then compare outputs or inner state.
 * Parameters handed to preparedDual are in place before prepare, while later changes go through
 * setParameters. Where the expected output has no simple formula, a second engine with the same
 * history supplies it, so the two must be driven alike.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace orvel_test;

namespace
{
/** Both lines audible, so anything that should stay still would show. */
EngineParams busyDigital()
{
    auto p = plainDigital();
    p.time = timeFor (30.0f);
    p.feedback = 0.6f;
    p.mod_depth = 0.3f;
    p.dry = 1.0f;
    p.wet = 0.5f;
    // In samples a tail lasts tail * 10 * rate, so 0.05 at 48 kHz is 24000, half a second.
    p.tail = 0.05f;
    return p;
}

void run (DualDelayEngine& e, const std::vector<float>& input)
{
    float l, r;

    for (float x : input)
        e.processSample (x, -x, l, r);
}
} // namespace

TEST (DualDelayEngine, PanGainsAreEqualPowerAndUnityAtTheCentre)
{
    struct Case
    {
        float pan, left, right;
    };

    // The gains are scaled so that the centre gives 1 on both sides and a hard side gives the root
    // of 2, which keeps the sum of squares at 2 instead of 1.
    for (const auto& c : { Case { 0.0f, 1.4142135f, 0.0f }, Case { 0.5f, 1.0f, 1.0f }, Case { 1.0f, 0.0f, 1.4142135f } })
    {
        EXPECT_NEAR (DualDelayEngine::panGainLeft (c.pan), c.left, 1.0e-6f) << c.pan;
        EXPECT_NEAR (DualDelayEngine::panGainRight (c.pan), c.right, 1.0e-6f) << c.pan;
    }

    for (float pan = 0.0f; pan <= 1.0f; pan += 0.125f)
    {
        const float gl = DualDelayEngine::panGainLeft (pan), gr = DualDelayEngine::panGainRight (pan);
        EXPECT_NEAR (gl * gl + gr * gr, 2.0f, 1.0e-5f) << pan;
    }
}

TEST (DualDelayEngine, BypassWithoutSpilloverIsBitExactAndFreezesBothLines)
{
    auto e = preparedDual (busyDigital(), busyDigital());
    run (*e, noise (20000, 1));

    e->masterBypass = true;
    e->setSpillover (false, 0.0f, 0.0f);
    auto b = busyDigital();
    b.enable = false; // a line switched off during bypass: its tail must not run either
    e->engineB.setParameters (b);

    const auto positionA = e->engineA.core.digital.left.line.writePosition;
    const auto smootherA = e->engineA.core.digital.smoother.current;
    const auto countdownB = e->engineB.core.tailCountdown;
    const auto panA = e->smoothedPanA;
    auto input = noise (5000, 2);
    // Negative zero equals +0.0 in a float comparison but has other bits. Adding a silent tail of
    // +0.0 would turn it positive, and the bit checks below would show it.
    input[3] = -0.0f;

    for (float x : input)
    {
        float l, r;
        e->processSample (x, 0.5f * x, l, r);
        ASSERT_EQ (bitsOf (l), bitsOf (x));
        ASSERT_EQ (bitsOf (r), bitsOf (0.5f * x));
    }

    EXPECT_EQ (e->engineA.core.digital.left.line.writePosition, positionA);
    EXPECT_EQ (e->engineA.core.digital.smoother.current, smootherA);
    EXPECT_EQ (e->engineB.core.tailCountdown, countdownB);
    EXPECT_EQ (e->smoothedPanA, panA);
}

TEST (DualDelayEngine, BypassWithSpilloverPlaysOnlyTheTailsOfSwitchedOffLines)
{
    struct Case
    {
        bool offA, offB;
    };

    for (const auto& c : { Case { true, false }, Case { false, true }, Case { true, true } })
    {
        // Twins: one is bypassed, the other's tails are rendered by hand for the expected output.
        auto a = busyDigital();
        // Pans off centre and a master level of 2 make any use of them during bypass visible in
        // the output.
        a.pan = 0.0f;
        auto b = busyDigital();
        b.pan = 0.8f;
        b.tail = 0.03f;
        auto bypassed = preparedDual (a, b);
        auto twin = preparedDual (a, b);

        for (auto* e : { bypassed.get(), twin.get() })
        {
            e->masterLevel = 2.0f;
            run (*e, noise (20000, 4));
            e->masterBypass = true;
        }

        const auto input = noise (2000, 5);

        // The twin does not get these samples. The later comparison still holds because lines that
        // are on stand still during bypass, so both engines keep the same state.
        for (float x : input) // both lines on: the input alone
        {
            float l, r;
            bypassed->processSample (x, x, l, r);
            ASSERT_EQ (l, x);
            ASSERT_EQ (r, x);
        }

        a.enable = ! c.offA;
        b.enable = ! c.offB;

        for (auto* e : { bypassed.get(), twin.get() })
        {
            e->engineA.setParameters (a);
            e->engineB.setParameters (b);
        }

        // Switching a line off loads its countdown, about 24000 samples for A and 14400 for B; a
        // line left on stays at 0. The unequal lengths show that each tail ends on its own.
        const int tailA = bypassed->engineA.core.tailCountdown, tailB = bypassed->engineB.core.tailCountdown;
        ASSERT_EQ (tailA, c.offA ? (int) (0.05f * 10.0f * testRate) : 0);
        ASSERT_EQ (tailB, c.offB ? (int) (0.03f * 10.0f * testRate) : 0);

        float tailPeak = 0.0f;
        const auto positionB = bypassed->engineB.core.digital.left.line.writePosition;

        for (int n = 0; n < std::max (tailA, tailB) + 100; ++n)
        {
            const float x = input[(size_t) n % input.size()];
            float l, r, aL = 0.0f, aR = 0.0f, bL = 0.0f, bR = 0.0f;
            bypassed->processSample (x, -x, l, r);

            if (twin->engineA.core.tailCountdown > 0)
                twin->engineA.core.processTail (aL, aR);

            if (twin->engineB.core.tailCountdown > 0)
                twin->engineB.core.processTail (bL, bR);

            // Neither panned (A's pan is hard left) nor scaled by the master level.
            ASSERT_EQ (l, (aL + x) + bL) << "sample " << n;
            // The brackets matter for exact equality: float addition rounds at each step, so A's
            // tail joins the input first and B's comes last.
            ASSERT_EQ (r, (aR + -x) + bR) << "sample " << n;
            // Guards against a pass with silent tails. It watches the right side, which A's
            // hard-left pan would have muted.
            tailPeak = std::max ({ tailPeak, std::abs (aR), std::abs (bR) });
        }

        EXPECT_GT (tailPeak, 0.01f);
        EXPECT_EQ (bypassed->engineA.core.tailCountdown, 0);
        EXPECT_EQ (bypassed->engineB.core.tailCountdown, 0);

        if (! c.offB)
        {
            EXPECT_EQ (bypassed->engineB.core.digital.left.line.writePosition, positionB) << "a line still on stays frozen";
        }
    }
}

TEST (DualDelayEngine, ParallelDryPathsAddUp)
{
    // Each line's output carries its own dry part, and a switched-off line passes its
    // input at unity whatever "dry" is: either way the dry signal arrives twice.
    for (const bool bEnabled : { true, false })
    {
        auto a = busyDigital();
        a.wet = 0.0f;
        auto b = a;

        if (! bEnabled)
        {
            // With dry 0.2 applied the sum would be 1.2 x, and an audible wet path would add
            // echoes; passing at unity gives 2 x.
            b.enable = false;
            b.tail = 0.0f;
            b.dry = 0.2f;
            b.wet = 1.0f;
        }

        auto e = preparedDual (a, b);
        const auto input = noise (10000, 6);

        for (float x : input)
        {
            float l, r;
            e->processSample (x, -0.5f * x, l, r);
            ASSERT_NEAR (l, 2.0f * x, 1.0e-6f) << bEnabled;
            ASSERT_NEAR (r, 2.0f * -0.5f * x, 1.0e-6f) << bEnabled;
        }
    }
}

TEST (DualDelayEngine, SeriesAppliesThePanOfABetweenTheLines)
{
    auto a = busyDigital();
    a.wet = 0.0f;
    a.pan = 0.0f;
    auto b = a;
    b.pan = 0.5f;
    auto e = preparedDual (a, b);
    e->seriesRouting = 1;
    // This has to follow prepare, which leaves the smoothed pan at 0.5. Gliding from there would
    // give a fading right side, not the exact 0 asserted below.
    e->smoothedPanA = 0.0f; // skip the glide

    const auto input = noise (5000, 7);

    for (float x : input)
    {
        float l, r;
        e->processSample (x, x, l, r);
        ASSERT_EQ (r, 0.0f);
        ASSERT_NEAR (l, 1.4142135f * x, 2.0e-6f);
    }
}

TEST (DualDelayEngine, MasterLevelScalesEverythingButBypass)
{
    struct Case
    {
        int series;
        float level;
    };

    for (const auto& c : { Case { 0, 0.0f }, Case { 0, 0.5f }, Case { 0, 2.0f }, Case { 1, 0.5f }, Case { 1, 2.0f } })
    {
        const float level = c.level;
        auto reference = preparedDual (busyDigital(), busyDigital());
        auto scaled = preparedDual (busyDigital(), busyDigital());
        reference->seriesRouting = scaled->seriesRouting = c.series;
        scaled->masterLevel = level;
        const auto input = noise (c.series != 0 ? 8000 : 20000, 8);

        // The ratio must hold from the first sample and through the repeats. A level of 2 applied
        // inside the feedback loop would, for example, scale the second repeat by 4.
        for (float x : input)
        {
            float l1, r1, l2, r2;
            reference->processSample (x, -x, l1, r1);
            scaled->processSample (x, -x, l2, r2);
            ASSERT_NEAR (l2, level * l1, 1.0e-6f) << (c.series != 0 ? "series" : "parallel");
            ASSERT_NEAR (r2, level * r1, 1.0e-6f) << (c.series != 0 ? "series" : "parallel");
        }

        scaled->masterBypass = true;
        float l, r;
        scaled->processSample (0.3f, 0.4f, l, r);
        EXPECT_EQ (l, 0.3f);
        EXPECT_EQ (r, 0.4f);
    }
}

TEST (DualDelayEngine, PanGlidesWithATwoHundredSampleTimeConstant)
{
    auto a = busyDigital();
    a.pan = 1.0f;
    auto e = preparedDual (a, busyDigital());
    EXPECT_EQ (e->smoothedPanA, 0.5f);

    run (*e, std::vector<float> (200, 0.0f));
    // Each sample closes 0.5 % of the remaining distance: 1 - 0.995^200 is 0.633, so the pan is
    // near 0.8165 on its way from 0.5 to 1.
    EXPECT_NEAR ((e->smoothedPanA - 0.5f) / 0.5f, 1.0 - std::pow (1.0 - 0.005, 200), 1.0e-5); // about 63 %
    EXPECT_EQ (e->smoothedPanB, 0.5f);
}

TEST (DualDelayEngine, SettingsPushedDuringBypassWaitForProcessingToResume)
{
    auto e = preparedDual (busyDigital(), busyDigital());
    run (*e, noise (10000, 9)); // past the time-change holdoff

    e->masterBypass = true;
    auto a = busyDigital();
    a.algo = 1;
    a.time = timeFor (300.0f);
    e->engineA.setParameters (a);
    EXPECT_EQ (e->engineA.core.currentAlgorithm, 1);

    run (*e, noise (5000, 10));
    EXPECT_EQ (e->engineA.core.switchProgress, 0.0f);
    // In the smoother's model a progress of 1 means settled, so 0 here is a time jump that has
    // begun but not moved.
    EXPECT_EQ (e->engineA.core.digital.smoother.progress, 0.0f);

    e->masterBypass = false;
    run (*e, noise (10, 11));
    EXPECT_GT (e->engineA.core.switchProgress, 0.0f);
    EXPECT_GT (e->engineA.core.digital.smoother.progress, 0.0f);
}

TEST (DualDelayEngine, PrepareCentresThePansAndClearsTheRings)
{
    auto a = busyDigital();
    a.pan = 0.0f;
    auto e = preparedDual (a, busyDigital());
    run (*e, noise (20000, 12));
    // Makes sure the pan really left the centre; otherwise the 0.5 expected after prepare would
    // prove nothing.
    ASSERT_LT (e->smoothedPanA, 0.1f);

    e->prepare (44100.0f);
    EXPECT_EQ (e->smoothedPanA, 0.5f);
    EXPECT_EQ (e->sampleRate, 44100.0f);

    float l, r;
    e->processSample (0.0f, 0.0f, l, r);
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);
}
