// Random settings, automation and loud noise through the BBD and both tape algorithms,
// and the three of them switched against Digital inside the whole dual engine.

#include "engine/BbdAlgorithm.h"
#include "engine/DualDelayEngine.h"
#include "engine/DualTapeAlgorithm.h"
#include "engine/TapeAlgorithm.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
struct Random
{
    explicit Random (uint32_t seed) : engine (seed) {}

    float uniform (float lo = 0.0f, float hi = 1.0f) { return std::uniform_real_distribution<float> (lo, hi) (engine); }
    bool chance (float p) { return uniform() < p; }

    /** Settings often sit at their ends, where the faults live. */
    float setting()
    {
        const float r = uniform();
        return r < 0.3f ? 0.0f : r < 0.6f ? 1.0f
                                          : uniform (-0.2f, 1.2f);
    }

    std::mt19937 engine;
};

// What differs between the three classes: their times and their own setters.
void randomise (BbdAlgorithm& a, Random& rng)
{
    a.setPingPong (rng.chance (0.5f));
    a.setReverse (rng.chance (0.3f));
}

void randomise (TapeAlgorithm& a, Random& rng)
{
    a.setSaturation (rng.setting());
    a.setPingPong (rng.chance (0.5f));
    a.setReverse (rng.chance (0.3f));
}

void randomise (DualTapeAlgorithm& a, Random& rng)
{
    a.setFeedbackB (rng.setting());
    a.setDelayMix (rng.setting());
    a.setFilter (rng.setting());
    a.setOutputTrim (rng.setting());
}

void setTimes (BbdAlgorithm& a, float ms, float, bool jump) { a.setTime (ms, jump); }
void setTimes (TapeAlgorithm& a, float ms, float, bool jump) { a.setTime (ms, jump); }

void setTimes (DualTapeAlgorithm& a, float ms, float msB, bool jump)
{
    a.setTimeA (ms, jump);
    a.setTimeB (msB, jump);
}

/** Every recorded value of both lines, NaN included, lies within the bound. */
template <typename Algorithm>
void expectRecordedWithin (const Algorithm& algorithm, float bound, int scene)
{
    for (const auto& channel : algorithm.channels)
        for (float x : channel.line.buffer)
            ASSERT_LE (std::abs (x), bound) << "scene " << scene;
}

template <typename Algorithm>
void runRandomSession (float fs, uint32_t seed, float outputLimit)
{
    _mm_setcsr (_mm_getcsr() | 0x8040); // as the processor runs the engine

    auto algorithm = std::make_unique<Algorithm>();
    algorithm->prepare (fs);
    Random rng (seed);
    uint32_t noise = seed;

    // Scenes of held settings, long enough for a loop to build up, with automation inside them.
    for (int scene = 0; scene < 40; ++scene)
    {
        algorithm->setFeedback (rng.setting());
        algorithm->setModRate (rng.setting());
        algorithm->setModDepth (rng.setting());
        algorithm->setTone (rng.setting());
        randomise (*algorithm, rng);
        setTimes (*algorithm, 20.0f * std::pow (100.0f, rng.uniform()), 20.0f * std::pow (100.0f, rng.uniform()), rng.chance (0.5f));

        const float amplitude = rng.chance (0.1f) ? 0.0f : rng.uniform (0.1f, 2.0f);
        const bool leftSilent = rng.chance (0.15f);
        const bool rightSilent = ! leftSilent && rng.chance (0.15f);
        const bool idling = rng.chance (0.1f); // not selected for a while
        const int length = (int) (rng.uniform (0.1f, 1.5f) * fs);
        const int inputLength = (int) (rng.uniform (0.0f, 1.0f) * (float) length);

        for (int done = 0; done < length;)
        {
            const int block = std::min (length - done, 16 + (int) rng.uniform (0.0f, 1024.0f));

            // Automation: time moves with and without the jump flag, and a knob nudged now and then.
            if (rng.chance (0.05f))
                setTimes (*algorithm, 20.0f * std::pow (100.0f, rng.uniform()), 20.0f * std::pow (100.0f, rng.uniform()), rng.chance (0.5f));

            if (rng.chance (0.05f))
                algorithm->setModDepth (rng.uniform());

            for (int i = 0; i < block; ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                const float x = done + i < inputLength ? amplitude * ((float) (int32_t) noise * 4.656613e-10f) : 0.0f;
                const float inL = leftSilent ? 0.0f : x;
                const float inR = rightSilent ? 0.0f : (i & 64 ? -x : 0.7f * x);

                if (idling)
                {
                    algorithm->idle (inL, inR);
                    continue;
                }

                float outL = 0.0f, outR = 0.0f;
                algorithm->process (inL, inR, outL, outR);

                ASSERT_TRUE (std::isfinite (outL) && std::isfinite (outR)) << "scene " << scene << ", sample " << done + i;
                ASSERT_LE (std::abs (outL), outputLimit) << "scene " << scene << ", sample " << done + i;
                ASSERT_LE (std::abs (outR), outputLimit) << "scene " << scene << ", sample " << done + i;
            }

            done += block;
        }

        ASSERT_NO_FATAL_FAILURE (expectRecordedWithin (*algorithm, 4.0f, scene));
    }
}

class AnalogRandomSession : public ::testing::TestWithParam<float>
{
};
} // namespace

TEST_P (AnalogRandomSession, BbdStaysFiniteAndBounded) { runRandomSession<BbdAlgorithm> (GetParam(), 11u, 1.0f + 1.0e-6f); }
TEST_P (AnalogRandomSession, TapeStaysFiniteAndBounded) { runRandomSession<TapeAlgorithm> (GetParam(), 12u, 32.0f); }
TEST_P (AnalogRandomSession, DualTapeStaysFiniteAndBounded) { runRandomSession<DualTapeAlgorithm> (GetParam(), 13u, 128.0f); }

INSTANTIATE_TEST_SUITE_P (Rates, AnalogRandomSession, ::testing::Values (44100.0f, 48000.0f, 96000.0f), [] (const auto& info)
                          { return std::to_string ((int) info.param); });

namespace
{
/** Without drive, at full feedback and the darkest tone: a loop gain of about 1.4. */
template <typename Algorithm>
void runawayLoop (void (*configure) (Algorithm&))
{
    _mm_setcsr (_mm_getcsr() | 0x8040);

    const float fs = 48000.0f;
    auto algorithm = std::make_unique<Algorithm>();
    algorithm->prepare (fs);
    algorithm->setFeedback (1.0f);
    algorithm->setModRate (0.0f);
    algorithm->setModDepth (0.0f);
    configure (*algorithm);

    uint32_t noise = 7;
    double lastSecond = 0.0;
    const int total = (int) (10.0f * fs);

    for (int i = 0; i < total; ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        const float x = i < (int) (0.2f * fs) ? 0.5f * ((float) (int32_t) noise * 4.656613e-10f) : 0.0f;
        float outL = 0.0f, outR = 0.0f;
        algorithm->process (x, x, outL, outR);
        ASSERT_TRUE (std::isfinite (outL) && std::isfinite (outR)) << "sample " << i;

        if (i >= total - (int) fs)
            lastSecond += (double) outL * outL;
    }

    for (const auto& channel : algorithm->channels)
        for (float x : channel.line.buffer)
            ASSERT_LE (std::abs (x), 4.0f);

    // The loop is held at its bound, not silenced.
    EXPECT_GT (lastSecond / fs, 0.1);
}
} // namespace

TEST (AnalogTapeLoops, StayBoundedWithoutDrive)
{
    runawayLoop<TapeAlgorithm> ([] (TapeAlgorithm& a)
                                {
                                    a.setSaturation (0.0f);
                                    a.setTone (0.0f);
                                    a.setTime (20.0f, true); });

    runawayLoop<DualTapeAlgorithm> ([] (DualTapeAlgorithm& a)
                                    {
                                        a.setTone (0.0f);
                                        a.setFilter (1.0f);
                                        a.setFeedbackB (1.0f);
                                        a.setTimeA (20.0f, true);
                                        a.setTimeB (30.0f, true); });
}

namespace
{
struct Switch
{
    int from, to;
};

class AnalogEngineSwitch : public ::testing::TestWithParam<Switch>
{
protected:
    /** Plays `from` on noise for a second, switches to `to` with the input gone, and returns the next 1.5 s. */
    static std::vector<float> render (Switch s, float tail)
    {
        _mm_setcsr (_mm_getcsr() | 0x8040);

        const float fs = 48000.0f;
        EngineParams a;
        a.algo = s.from;
        a.time = 0.5f * std::log10 (100.0f / 20.0f); // 100 ms
        a.feedback = 0.7f;
        a.wet = 1.0f;
        a.dry = 0.0f;
        a.tail = tail;
        a.output = 2.0f / 3.0f;

        EngineParams b;
        b.enable = false;
        b.tail = 0.0f;

        // In series with B switched off, the output is A's alone.
        auto dual = std::make_unique<DualDelayEngine>();
        dual->engineA.params = a;
        dual->engineB.params = b;
        dual->seriesRouting = 1;
        dual->prepare (fs);

        std::vector<float> out;
        uint32_t noise = 3;

        for (int block = 0; block < 2 * 48000 / 256 + 24000 / 256; ++block)
        {
            const bool switched = block >= 48000 / 256;
            a.algo = switched ? s.to : s.from;
            dual->engineA.setParameters (a);
            dual->engineB.setParameters (b);

            for (int i = 0; i < 256; ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                const float x = switched ? 0.0f : 0.3f * ((float) (int32_t) noise * 4.656613e-10f);
                float outL = 0.0f, outR = 0.0f;
                dual->processSample (x, x, outL, outR);

                if (switched)
                {
                    out.push_back (outL);
                    out.push_back (outR);
                }
            }
        }

        return out;
    }

    static double rms (const std::vector<float>& x, size_t fromFrame, size_t toFrame, const std::vector<float>* minus = nullptr)
    {
        double sum = 0.0;

        for (size_t i = 2 * fromFrame; i < 2 * toFrame; ++i)
        {
            const double v = x[i] - (minus != nullptr ? (*minus)[i] : 0.0f);
            sum += v * v;
        }

        return std::sqrt (sum / (double) (2 * (toFrame - fromFrame)));
    }
};
} // namespace

TEST_P (AnalogEngineSwitch, CrossfadeAndRingOutAreFiniteAndAudible)
{
    const auto s = GetParam();
    const auto cut = render (s, 0.0f);
    const auto ringing = render (s, 0.1f); // a 1 s ring-out

    for (size_t i = 0; i < cut.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (cut[i])) << i;
        ASSERT_TRUE (std::isfinite (ringing[i])) << i;
    }

    // The 40 ms crossfade: the old algorithm fades while the new one plays the history it recorded while idle.
    EXPECT_GT (rms (cut, 0, 1920), 0.01);
    EXPECT_GT (rms (cut, 1920, 4800), 0.005);

    // Past the crossfade, the difference is the old algorithm ringing out; once its second and the
    // cut filters' memory of it are over, it is gone.
    EXPECT_GT (rms (ringing, 4800, 24000, &cut), 0.005);
    EXPECT_LT (rms (ringing, 48000 + 9600, cut.size() / 2, &cut), 1.0e-6);
}

INSTANTIATE_TEST_SUITE_P (Algorithms,
                          AnalogEngineSwitch,
                          ::testing::Values (Switch { 0, 1 }, Switch { 1, 0 }, Switch { 0, 2 }, Switch { 2, 0 }, Switch { 0, 3 }, Switch { 3, 0 }, Switch { 1, 2 }, Switch { 2, 3 }, Switch { 3, 1 }),
                          [] (const auto& info)
                          { return std::to_string (info.param.from) + "to" + std::to_string (info.param.to); });
