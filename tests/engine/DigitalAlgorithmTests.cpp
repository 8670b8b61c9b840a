/*
 * Tests the Digital algorithm on its own, with its two sides, their rings and the smoother they
 * share read directly. Most tests start from settledDigital, which dirties an instance, prepares
 * it again and parks the delay at 960 samples, so results also depend on prepare clearing
 * everything. Impulses show the echo pattern through feedback, tone filter and ping-pong. For
 * modulation and reverse, recorded straight lines take the place of impulses: on a straight line
 * an output value can be turned back into the delay it was read at, sample by sample.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace orvel_test;

namespace
{
constexpr int delaySamples = 960; // 20 ms at 48 kHz

/** A freshly prepared Digital at exactly 20 ms, rings silent; a tone below 0 keeps the prepared filter. */
std::unique_ptr<DigitalAlgorithm> settledDigital (float feedback, float tone)
{
    auto d = std::make_unique<DigitalAlgorithm>();
    d->prepare (testRate);

    // A loud, modulated, reversed run first: the prepare after it must leave none of it behind.
    d->smoother.reset (200.0f, testRate);
    d->setFeedback (1.0f);
    d->setModRate (0.7f);
    d->setModDepth (0.3f);
    d->setPingPong (true);

    float l, r;
    const auto loud = noise (3000, 77, 1.0f);

    for (size_t n = 0; n < loud.size(); ++n)
    {
        // Forward for the first half and reversed for the second, so both ways of reading leave
        // their state behind.
        d->setReverse (n >= 1500);
        d->process (loud[n], -loud[n], l, r);
    }

    // Ping-pong, reverse and modulation are not switched off by hand afterwards; the tests that
    // expect a plain delay rely on this call to do it.
    d->prepare (testRate);
    d->setTime (20.0f, false);
    // Must follow setTime: in the other order, the slightly different target would set the tap
    // gliding and the echoes would no longer fall on whole samples.
    d->smoother.reset ((float) delaySamples, testRate); // 20 ms lands a hair off 960 in float
    d->setFeedback (feedback);

    if (tone >= 0.0f)
        d->setTone (tone);

    return d;
}

struct Output
{
    std::vector<float> left, right;
};

// The impulse is in the first sample and the rest is silence. State carries over between calls, so
// with both impulses at zero this simply lets time pass on an instance.
Output run (DigitalAlgorithm& d, int count, float impulseL, float impulseR)
{
    Output out { std::vector<float> ((size_t) count), std::vector<float> ((size_t) count) };

    for (int n = 0; n < count; ++n)
        d.process (n == 0 ? impulseL : 0.0f, n == 0 ? impulseR : 0.0f, out.left[(size_t) n], out.right[(size_t) n]);

    return out;
}
} // namespace

TEST (DigitalAlgorithm, ImpulseEchoesFollowFeedbackAndTheLoopFilter)
{
    // Tone -1: never set, so the loop runs with the 20 kHz filter that prepare designs.
    for (const float tone : { 0.0f, 0.5f, 1.0f, -1.0f })
    {
        const float feedbackValue = 0.6f;
        auto d = settledDigital (feedbackValue, tone);
        // The extra sample takes in the fourth echo, at index 3840.
        const auto out = run (*d, 4 * delaySamples + 1, 1.0f, 0.0f);

        // The loop as the echoes see it: every pass goes through the tone low-pass once.
        const float c = (float) onePoleFor (tone < 0.0f ? 20000.0 : 2000.0 * std::pow (10.0, tone), testRate);
        const float g = feedbackValue * 1.05f;
        std::vector<float> expected (out.left.size(), 0.0f);
        float state = 0.0f;
        expected[delaySamples] = 1.0f;

        for (size_t n = 0; n < expected.size(); ++n)
        {
            // Working upwards through time means expected[n] already holds all earlier repeats
            // when it enters the filter. The second echo then starts at c * g: with tone 0 that is
            // about 0.23 * 0.63 = 0.145, with tone 1 about 0.58.
            state += (expected[n] - state) * c;

            if (n + delaySamples < expected.size())
                expected[n + delaySamples] += state * g;
        }

        EXPECT_EQ (out.left[delaySamples], 1.0f) << "the first echo is exact and unfiltered";

        for (size_t n = 0; n < expected.size(); ++n)
        {
            ASSERT_NEAR (out.left[n], expected[n], 1.0e-5f) << "tone " << tone << ", sample " << n;
            // A mono impulse on the left must not leak across while ping-pong is off, not even as
            // rounding noise.
            ASSERT_EQ (out.right[n], 0.0f);
        }
    }
}

TEST (DigitalAlgorithm, PingPongAlternatesTheEchoesBetweenSides)
{
    auto d = settledDigital (0.5f, 1.0f);
    d->setPingPong (true);
    const auto out = run (*d, 3 * delaySamples + 10, 1.0f, 0.0f);

    const auto energy = [] (const std::vector<float>& x, int centre)
    {
        float sum = 0.0f;

        // The filter spreads a repeat over the samples after its centre, so a small window is
        // summed and not just one value.
        for (int n = centre - 3; n <= centre + 3; ++n)
            sum += std::abs (x[(size_t) n]);

        return sum;
    };

    EXPECT_EQ (out.left[delaySamples], 1.0f);
    EXPECT_EQ (energy (out.right, delaySamples), 0.0f);
    // An impulse on the left alone tells the sides apart: the first echo stays left, the second
    // crosses to the right and the third returns.
    EXPECT_GT (energy (out.right, 2 * delaySamples), 0.3f);
    EXPECT_LT (energy (out.left, 2 * delaySamples), 1.0e-6f);
    EXPECT_GT (energy (out.left, 3 * delaySamples), 0.1f);
    EXPECT_LT (energy (out.right, 3 * delaySamples), 1.0e-6f);
}

TEST (DigitalAlgorithm, FullFeedbackGrowsButStaysBoundedByTheWriteClamp)
{
    auto d = settledDigital (1.0f, 1.0f);
    const auto input = noise (48000, 11, 1.0f);
    float peak = 0.0f, l, r;

    // One second of noise is followed by nine of silence, 450 passes through a 20 ms loop. At a
    // gain of up to 1.05 per pass, low frequencies would grow by a factor of billions, so the
    // limit has to come from the clamp.
    for (int n = 0; n < 10 * 48000; ++n)
    {
        const float x = n < 48000 ? input[(size_t) n] : 0.0f;
        d->process (x, x, l, r);
        // Checked apart from the peak because std::max passes over a NaN in these positions, and
        // the bounds below would still hold.
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
        peak = std::max ({ peak, std::abs (l), std::abs (r) });
    }

    EXPECT_GT (peak, 1.5f) << "a loop gain above 1 makes the repeats grow";
    EXPECT_LE (peak, 4.0f * 1.15f) << "bounded by the write clamp plus interpolation overshoot";
}

TEST (DigitalAlgorithm, ModulationMovesTheTapOnlyWithDepth)
{
    auto d = settledDigital (0.0f, 1.0f);
    d->setModRate (0.5f);
    d->setModDepth (0.0f);
    run (*d, 1000, 0.0f, 0.0f);
    EXPECT_EQ (d->left.lfoPhase, 0.0f) << "with no depth the oscillators stay put";
    EXPECT_EQ (d->right.lfoPhase, 0.25f);

    d->setModDepth (1.0f); // +-10 ms around 20 ms
    const auto input = noise (20000, 3);
    float l, r;

    for (float x : input)
    {
        d->process (x, x, l, r);
        ASSERT_TRUE (std::isfinite (l));
    }

    EXPECT_NE (d->left.lfoPhase, 0.0f);
    // Adding 1 before the remainder handles the case where the right phase has wrapped and the
    // left has not: 0.10 - 0.85 + 1 is again 0.25.
    EXPECT_NEAR (std::fmod (d->right.lfoPhase - d->left.lfoPhase + 1.0f, 1.0f), 0.25f, 1.0e-3f);
}

TEST (DigitalAlgorithm, ReverseRestartsItsHeadsOnlyWhenSwitchedOn)
{
    auto d = settledDigital (0.0f, 1.0f);
    d->setReverse (true);
    run (*d, 100, 0.0f, 0.0f);
    // 100 steps of a 960-sample cycle, so about 0.104, clearly different from a restarted phase.
    const float phase = d->left.reversePhase;
    EXPECT_GT (phase, 0.0f);

    d->setReverse (true); // the same setting pushed again next block
    EXPECT_EQ (d->left.reversePhase, phase);

    d->setReverse (false);
    d->setReverse (true);
    EXPECT_EQ (d->left.reversePhase, 0.0f);
    EXPECT_EQ (d->right.reversePhase, 0.0f);
}

TEST (DigitalAlgorithm, IdleWritesTheRawInputWithoutFeedback)
{
    auto d = settledDigital (1.0f, 1.0f);
    const auto input = noise (2000, 5);

    for (float x : input)
        d->idle (x, -x);

    // With full feedback set, an echo written into the ring would alter the input from index 960
    // on. Delays 1 and 960 read indices 1999 and 1040, which lie in that stretch, while 1999 reads
    // the start.
    for (int k : { 1, 960, 1999 })
    {
        EXPECT_EQ (d->left.line.readCubic ((float) k), input[input.size() - (size_t) k]);
        EXPECT_EQ (d->right.line.readCubic ((float) k), -input[input.size() - (size_t) k]);
    }
}

TEST (DigitalAlgorithm, TimeJumpCrossfadesBetweenTheTwoTaps)
{
    auto d = settledDigital (0.0f, 1.0f);

    for (int n = 0; n < 3000; ++n)
        d->idle ((float) (n % 7), 0.0f);

    d->setTime (40.0f, true);
    float l, r;
    d->process (0.0f, 0.0f, l, r);

    ASSERT_LT (d->smoother.progress, 1.0f);
    // process has written its own input since it read the taps, which pushes the whole ring one
    // sample back. The positions it used are therefore found one sample further on.
    const float expected = d->smoother.oldGain * d->left.line.readCubic (960.0f + 1.0f)
                           + d->smoother.newGain * d->left.line.readCubic (1920.0f + 1.0f);
    EXPECT_NEAR (l, expected, 1.0e-4f);
}

namespace
{
/** Digital at a fixed delay, playing straight lines that were already recorded on both sides. */
struct RampedDigital
{
    // Must exceed the farthest tap. The deepest reverse case reads 2 * 960 + 240 + 4 = 2164
    // samples back, so even there no head reaches the silent part of the ring, where the line
    // would break.
    static constexpr int history = 2500;
    // The sides slope in opposite directions, so swapped channels cannot pass.
    const Ramp left { -3.5, 7.0 / 9000.0 }, right { 3.0, -6.0 / 9000.0 };
    // Without feedback the writes are the bare input, and the recorded lines stay straight.
    std::unique_ptr<DigitalAlgorithm> d = settledDigital (0.0f, 1.0f);

    explicit RampedDigital (float delay)
    {
        d->smoother.reset (delay, testRate);

        // Ends at -1, so sample 0 of the run continues the line without a gap.
        for (int k = -history; k < 0; ++k)
        {
            d->left.line.write (left.at (k));
            d->right.line.write (right.at (k));
        }
    }

    /** Sample n of the run: the lines keep growing their straight lines. */
    void process (int n, float& l, float& r) { d->process (left.at (n), right.at (n), l, r); }
};

/** The tap swings +-depth around the delay along the parabolic sine, held inside the ring. */
double modulatedPosition (double delay, double depth, float phase)
{
    // A delay of 200 with a depth of 480 would swing to -280; the sweep flattens at 4 instead.
    return std::clamp (delay + depth * parabolicSine (phase), 4.0, 393212.0);
}
} // namespace

TEST (DigitalAlgorithm, ModulationSweepsTheTapAlongAParabolicSine)
{
    struct Case
    {
        float delay, rate, depth;
    };

    for (const auto& c : { Case { 960.0f, 1.0f, 1.0f }, Case { 960.0f, 0.9f, 0.4f }, Case { 200.0f, 1.0f, 1.0f } })
    {
        RampedDigital ramp (c.delay);
        ramp.d->setModRate (c.rate);
        ramp.d->setModDepth (c.depth);

        // 0.05 Hz .. 8 Hz and 0 .. 10 ms; the phases advance as floats, so they are stepped as floats here too.
        const auto increment = (float) (0.05 * std::pow (160.0, c.rate) / testRate);
        const double depth = c.depth * 10.0 * 0.001 * testRate;
        float phaseL = 0.0f, phaseR = 0.25f; // a quarter cycle apart from prepare on

        // At 8 Hz a cycle lasts 6000 samples, so the fastest cases run through the whole sine
        // once.
        for (int n = 0; n < 6000; ++n)
        {
            // Stepped before the read, because the first output already uses the advanced phase.
            advancePhase (phaseL, increment);
            advancePhase (phaseR, increment);

            float l, r;
            ramp.process (n, l, r);
            ASSERT_NEAR (ramp.left.delayOf (l, n), modulatedPosition (c.delay, depth, phaseL), 0.01)
                << "delay " << c.delay << ", rate " << c.rate << ", depth " << c.depth << ", sample " << n;
            ASSERT_NEAR (ramp.right.delayOf (r, n), modulatedPosition (c.delay, depth, phaseR), 0.01)
                << "delay " << c.delay << ", rate " << c.rate << ", depth " << c.depth << ", sample " << n;
        }
    }
}

TEST (DigitalAlgorithm, ReverseHeadsReadTwoWindowedPositionsFourSamplesBack)
{
    // Each head reads 2 q h + offset + 4 samples back with the window 4 q (1 - q), the second
    // head half a cycle behind, h being the active delay held within 480 .. 196600.
    struct Case
    {
        float delay, rate, depth;
    };

    // The last two delays lie below 480, so their heads run on the shortest cycle while the
    // modulation still swings around the shorter delay.
    for (const auto& c : { Case { 960.0f, 0.0f, 0.0f }, Case { 960.0f, 1.0f, 0.5f }, Case { 300.0f, 0.0f, 0.0f }, Case { 200.0f, 1.0f, 1.0f } })
    {
        RampedDigital ramp (c.delay);
        ramp.d->setModRate (c.rate);
        ramp.d->setModDepth (c.depth);
        ramp.d->setReverse (true);

        const auto increment = (float) (0.05 * std::pow (160.0, c.rate) / testRate);
        const double depth = c.depth * 10.0 * 0.001 * testRate;
        float lfoL = 0.0f, lfoR = 0.25f, phaseL = 0.0f, phaseR = 0.0f;
        ModelLine left, right;

        for (int k = -RampedDigital::history; k < 0; ++k)
        {
            left.write (ramp.left.at (k));
            right.write (ramp.right.at (k));
        }

        for (int n = 0; n < 2000; ++n)
        {
            // At zero depth the oscillators stand still, and the model has to hold its phases too.
            if (c.depth > 0.0f)
            {
                advancePhase (lfoL, increment);
                advancePhase (lfoR, increment);
            }

            // The heads take the modulation as an offset from the delay, found after the position
            // has been held within the ring. With a delay of 200 the offset therefore stops at
            // -196, however deep the sweep.
            const double expectedL = left.readReverse (phaseL, c.delay, modulatedPosition (c.delay, depth, lfoL) - c.delay);
            const double expectedR = right.readReverse (phaseR, c.delay, modulatedPosition (c.delay, depth, lfoR) - c.delay);
            // The model writes after it has read, in the same order as the algorithm; the other
            // way round, all its positions would be one sample off.
            left.write (ramp.left.at (n));
            right.write (ramp.right.at (n));

            float l, r;
            ramp.process (n, l, r);
            ASSERT_NEAR (l, expectedL, 2.0e-5) << "delay " << c.delay << ", depth " << c.depth << ", sample " << n;
            ASSERT_NEAR (r, expectedR, 2.0e-5) << "delay " << c.delay << ", depth " << c.depth << ", sample " << n;
        }
    }
}
