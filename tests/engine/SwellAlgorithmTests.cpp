#include "EngineTestSupport.h"
#include "engine/SwellAlgorithm.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
struct SwellAlgorithmTest : ::testing::Test
{
    void SetUp() override
    {
        _mm_setcsr (_mm_getcsr() | 0x8040); // flush and treat denormals as zero, as the processor does
        algo = std::make_unique<SwellAlgorithm>();
        algo->prepare (48000.0f);
        algo->setFeedback (0.0f);
    }

    // Processes a constant input and returns what each call wrote into the left line.
    std::vector<float> writeConstant (float x, int calls)
    {
        std::vector<float> written ((size_t) calls);
        float l = 0.0f, r = 0.0f;

        for (int k = 0; k < calls; ++k)
        {
            algo->process (x, x, l, r);
            written[(size_t) k] = algo->channels[0].line.readCubic (1.0f);
        }

        return written;
    }

    std::unique_ptr<SwellAlgorithm> algo;
};
} // namespace

TEST_F (SwellAlgorithmTest, NoteAfterSilenceSwellsInOverTheAttackTime)
{
    for (const float rateX : { 0.0f, 0.45f, 1.0f })
    {
        SetUp();
        algo->setModRate (rateX);
        algo->setModDepth (1.0f);

        const int t = (int) std::lround (10.0f * std::pow (200.0f, rateX) * 48.0f); // attack time in samples
        const auto written = writeConstant (0.5f, 3 * t + 1);

        EXPECT_LT (written[0], 0.5f * 0.01f) << "starts closed";
        EXPECT_NEAR (written[(size_t) t] / 0.5f, 1.0f - std::exp (-1.0f), 0.01f) << "attack x " << rateX;
        EXPECT_NEAR (written[(size_t) (3 * t)] / 0.5f, 1.0f - std::exp (-3.0f), 0.01f) << "attack x " << rateX;
    }
}

TEST_F (SwellAlgorithmTest, DepthSetsTheGainOfAClosedGate)
{
    struct Case
    {
        float depthX, level, expectedGain;
    };

    // 0.001 never lifts the envelope over the threshold, so the gate stays shut.
    for (const auto& c : { Case { 0.0f, 0.001f, 1.0f }, Case { 0.5f, 0.001f, 0.5f }, Case { 1.0f, 0.001f, 0.0f }, Case { 0.0f, 0.5f, 1.0f } })
    {
        SetUp();
        algo->setModDepth (c.depthX);
        const auto written = writeConstant (c.level, 4800);

        for (size_t k : { (size_t) 0, (size_t) 100, written.size() - 1 })
            EXPECT_NEAR (written[k], c.level * c.expectedGain, 1.0e-7f) << "depth " << c.depthX << " at " << k;
    }
}

TEST_F (SwellAlgorithmTest, PauseClosesTheGateAndTheNextPhraseSwellsFromThere)
{
    algo->setModRate (0.0f); // 10 ms swell
    algo->setModDepth (1.0f);

    writeConstant (0.5f, 48000);
    EXPECT_NEAR (algo->channels[0].gate, 1.0f, 1.0e-4f) << "a held note keeps the gate open";

    // The envelope needs 60 ms * ln (0.5 / 0.002) to fall to the threshold, then the gate closes with 60 ms.
    const float envelopeFall = 0.06f * std::log (0.5f / SwellAlgorithm::gateThreshold);
    writeConstant (0.0f, (int) ((envelopeFall - 0.01f) * 48000.0f));
    EXPECT_GT (algo->channels[0].gate, 0.99f);

    writeConstant (0.0f, (int) (0.07f * 48000.0f));
    EXPECT_NEAR (algo->channels[0].gate, std::exp (-1.0f), 0.05f);

    const float gateBefore = algo->channels[0].gate;
    const auto written = writeConstant (0.5f, 1);
    EXPECT_NEAR (written[0], 0.5f * gateBefore, 0.05f) << "the next phrase starts from the fallen gate, not from zero";
}

TEST_F (SwellAlgorithmTest, FeedbackBypassesTheGate)
{
    algo->setModDepth (1.0f);
    algo->setFeedback (0.5f);
    algo->setTone (1.0f);

    algo->idle (1.0f, 1.0f);
    const int delay = (int) (0.5f * 48000.0f);
    float l = 0.0f, r = 0.0f;

    for (int k = 1; k <= delay; ++k)
        algo->process (0.0f, 0.0f, l, r);

    EXPECT_FLOAT_EQ (l, 1.0f) << "the repeat comes out of the line";
    EXPECT_FLOAT_EQ (algo->channels[0].gate, 0.0f);
    EXPECT_NEAR (algo->channels[0].line.readCubic (1.0f), 1.05f * 0.5f * OnePole::coefficientFor (20000.0f, 48000.0f), 1.0e-6f)
        << "and goes back in at full feedback, gate closed or not";
}

TEST_F (SwellAlgorithmTest, GateOpensWithTheSwellAttackAndClosesWithSixtyMilliseconds)
{
    // A phrase, a long pause and a second phrase. The envelope follows |input| with 2 ms up and
    // 60 ms down; the gate heads for 1 while it is above 0.002, opening with the attack time
    // T = 10 x 200^x ms and closing with 60 ms; the line records input x (1 - (1 - gate) depth).
    for (const float rateX : { 0.0f, 0.45f, 1.0f })
    {
        SetUp();
        algo->setModRate (rateX);
        algo->setModDepth (0.8f);

        const double fs = 48000.0;
        const double envelopeUp = 1.0 - std::exp (-500.0 / fs), down = 1.0 - std::exp (-16.666668 / fs);
        const double swellUp = 1.0 - std::exp (-1000.0 / (10.0 * std::pow (200.0, rateX) * fs));
        double envelope = 0.0, gate = 0.0;

        for (int n = 0; n < 28000; ++n)
        {
            const float x = n < 2000 || n >= 26000 ? 0.5f : 0.0f;
            float l, r;
            algo->process (x, -x, l, r);

            envelope += (std::abs (x) - envelope) * (std::abs (x) > envelope ? envelopeUp : down);
            const double target = envelope > 0.002 ? 1.0 : 0.0;
            gate += (target - gate) * (target > gate ? swellUp : down);

            // 1 - exp of a tiny number keeps few digits in float: the 2 s attack's coefficient is
            // good to 0.6 %, and the release moves the envelope's threshold crossing by samples.
            ASSERT_NEAR (algo->channels[0].gate, gate, 2.0e-3) << "attack x " << rateX << ", sample " << n;
            ASSERT_NEAR (algo->channels[0].line.readCubic (1.0f), x * (1.0 - (1.0 - gate) * 0.8), 1.0e-3) << "attack x " << rateX << ", sample " << n;
            ASSERT_EQ (algo->channels[1].gate, algo->channels[0].gate);
        }
    }
}
