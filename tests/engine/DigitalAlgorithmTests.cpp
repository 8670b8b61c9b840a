#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace orvel_test;

namespace
{
constexpr int delaySamples = 960; // 20 ms at 48 kHz

/** A prepared Digital at a settled 10 ms delay, rings silent. */
std::unique_ptr<DigitalAlgorithm> settledDigital (float feedback, float tone)
{
    auto d = std::make_unique<DigitalAlgorithm>();
    d->prepare (testRate);
    d->setTime (20.0f, false);
    d->smoother.reset ((float) delaySamples, testRate); // 20 ms lands a hair off 960 in float
    d->setFeedback (feedback);
    d->setTone (tone);

    float l, r;

    for (int n = 0; n < 2000; ++n)
        d->process (0.0f, 0.0f, l, r);

    return d;
}

struct Output
{
    std::vector<float> left, right;
};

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
    for (const float tone : { 0.0f, 0.5f, 1.0f })
    {
        const float feedbackValue = 0.6f;
        auto d = settledDigital (feedbackValue, tone);
        const auto out = run (*d, 4 * delaySamples + 1, 1.0f, 0.0f);

        // The loop as the echoes see it: every pass goes through the tone low-pass once.
        const float c = std::clamp (1.0f - std::exp (-6.2831855f * 2000.0f * std::pow (10.0f, tone) / testRate), 0.0f, 1.0f);
        const float g = feedbackValue * 1.05f;
        std::vector<float> expected (out.left.size(), 0.0f);
        float state = 0.0f;
        expected[delaySamples] = 1.0f;

        for (size_t n = 0; n < expected.size(); ++n)
        {
            state += (expected[n] - state) * c;

            if (n + delaySamples < expected.size())
                expected[n + delaySamples] += state * g;
        }

        EXPECT_EQ (out.left[delaySamples], 1.0f) << "the first echo is exact and unfiltered";

        for (size_t n = 0; n < expected.size(); ++n)
        {
            ASSERT_NEAR (out.left[n], expected[n], 1.0e-5f) << "tone " << tone << ", sample " << n;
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

        for (int n = centre - 3; n <= centre + 3; ++n)
            sum += std::abs (x[(size_t) n]);

        return sum;
    };

    EXPECT_EQ (out.left[delaySamples], 1.0f);
    EXPECT_EQ (energy (out.right, delaySamples), 0.0f);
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

    for (int n = 0; n < 10 * 48000; ++n)
    {
        const float x = n < 48000 ? input[(size_t) n] : 0.0f;
        d->process (x, x, l, r);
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
    EXPECT_NEAR (std::fmod (d->right.lfoPhase - d->left.lfoPhase + 1.0f, 1.0f), 0.25f, 1.0e-3f);
}

TEST (DigitalAlgorithm, ReverseRestartsItsHeadsOnlyWhenSwitchedOn)
{
    auto d = settledDigital (0.0f, 1.0f);
    d->setReverse (true);
    run (*d, 100, 0.0f, 0.0f);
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
    const float expected = d->smoother.oldGain * d->left.line.readCubic (960.0f + 1.0f)
                           + d->smoother.newGain * d->left.line.readCubic (1920.0f + 1.0f);
    EXPECT_NEAR (l, expected, 1.0e-4f);
}
