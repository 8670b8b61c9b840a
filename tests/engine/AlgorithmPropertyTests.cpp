/*
 * Property tests that feed loud noise and random settings to nine algorithm classes, then to the
 * dual engine, and require finite output throughout. Compile-time traits find which setters a
 * class has, so one randomise template serves differing interfaces. SettingSource supplies the
 * settings and a second generator the noise and block lengths, both seeded from the sample rate so
 * that a run repeats. Settings change only between blocks. Where a class exposes its delay lines,
 * the peak read one sample back is bounded as well.
 */
#include "engine/BandAlgorithm.h"
#include "engine/BbdAlgorithm.h"
#include "engine/DigitalAlgorithm.h"
#include "engine/DualDelayEngine.h"
#include "engine/DualTapeAlgorithm.h"
#include "engine/GranularAlgorithm.h"
#include "engine/LofiAlgorithm.h"
#include "engine/MultitapAlgorithm.h"
#include "engine/SwellAlgorithm.h"
#include "engine/TapeAlgorithm.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <memory>
#include <random>
#include <type_traits>

namespace
{
// Which of the class-specific operations an algorithm has.
#define ORVEL_HAS_SETTER(trait, name)                                                        \
    template <typename A, typename = void>                                                   \
    struct trait : std::false_type                                                           \
    {                                                                                        \
    };                                                                                       \
    template <typename A>                                                                    \
    struct trait<A, std::void_t<decltype (std::declval<A&>().name (0.0f))>> : std::true_type \
    {                                                                                        \
    };

// Each trait is true when the setter compiles with a float argument. A setter taking bool also
// matches, since float converts to bool. Renaming a setter in an algorithm turns its trait false
// without an error, and that setting is then no longer randomised.
ORVEL_HAS_SETTER (HasPingPong, setPingPong)
ORVEL_HAS_SETTER (HasPitch, setPitch)
ORVEL_HAS_SETTER (HasDensity, setDensity)
ORVEL_HAS_SETTER (HasPattern, setPattern)
ORVEL_HAS_SETTER (HasSweep, setSweep)
ORVEL_HAS_SETTER (HasSaturation, setSaturation)
ORVEL_HAS_SETTER (HasFeedbackB, setFeedbackB)
ORVEL_HAS_SETTER (HasDelayMix, setDelayMix)
ORVEL_HAS_SETTER (HasFilter, setFilter)
ORVEL_HAS_SETTER (HasOutputTrim, setOutputTrim)
#undef ORVEL_HAS_SETTER

template <typename A, typename = void>
struct HasChannelArray : std::false_type
{
};
template <typename A>
struct HasChannelArray<A, std::void_t<decltype (std::declval<A&>().channels[1].line)>> : std::true_type
{
};

// Gives the algorithms' different time setters one signature. Granular has no jump flag, so jump
// is dropped there, and msB reaches only the dual tape.
template <typename A>
void setTime (A& a, float ms, float msB, bool jump)
{
    if constexpr (std::is_same_v<A, GranularAlgorithm>)
    {
        a.setTime (ms);
    }
    else if constexpr (std::is_same_v<A, DualTapeAlgorithm>)
    {
        a.setTimeA (ms, jump);
        a.setTimeB (msB, jump);
    }
    else
    {
        a.setTime (ms, jump);
    }
}

// Random settings, mostly in range, sometimes at or past the ends.
struct SettingSource
{
    // One draw picks the case, so the thresholds must stay in rising order: 10 % give 0, 15 % give
    // 1, 1.5 % each give -0.5 and 1.5, and the remaining 72 % are uniform. A test such as next() >
    // 0.8 is therefore true about 31 % of the time, not 20 %: 0.15 + 0.015 + 0.72 x 0.2.
    float next()
    {
        const float u = unit (rng);

        if (u < 0.1f)
            return 0.0f;

        if (u < 0.25f)
            return 1.0f;

        if (u < 0.28f)
            return u < 0.265f ? -0.5f : 1.5f;

        // A fresh draw is needed, because u is at least 0.28 here and returning it would leave out
        // the lower settings.
        return unit (rng);
    }

    std::mt19937 rng;
    std::uniform_real_distribution<float> unit { 0.0f, 1.0f };
};

// The four setters called without a trait check are required of any algorithm added to the type
// list.
template <typename A>
void randomise (A& a, SettingSource& s, bool timeChange)
{
    a.setFeedback (s.next());
    a.setModRate (s.next());
    a.setModDepth (s.next());
    a.setTone (s.next());

    // One trait guards both calls, so a class with setPingPong must have setReverse too or this
    // will not compile.
    if constexpr (HasPingPong<A>::value)
    {
        a.setPingPong (s.next() > 0.5f);
        a.setReverse (s.next() > 0.5f);
    }

    if constexpr (HasPitch<A>::value)
        a.setPitch (s.next());
    if constexpr (HasDensity<A>::value)
        a.setDensity (s.next());
    if constexpr (HasPattern<A>::value)
        a.setPattern (s.next());
    if constexpr (HasSweep<A>::value)
        a.setSweep (s.next());
    if constexpr (HasSaturation<A>::value)
        a.setSaturation (s.next());
    if constexpr (HasFeedbackB<A>::value)
        a.setFeedbackB (s.next());
    if constexpr (HasDelayMix<A>::value)
        a.setDelayMix (s.next());
    if constexpr (HasFilter<A>::value)
        a.setFilter (s.next());
    if constexpr (HasOutputTrim<A>::value)
        a.setOutputTrim (s.next());

    // The times are 20 ms x 100^x: 0 gives 20 ms, 0.5 gives 200 ms and 1 gives 2 s. Without the
    // clamp, the out-of-range settings would ask for 2 ms or 20 s.
    if (timeChange)
        setTime (a, 20.0f * std::pow (100.0f, std::clamp (s.next(), 0.0f, 1.0f)), 20.0f * std::pow (100.0f, std::clamp (s.next(), 0.0f, 1.0f)), s.next() > 0.3f);
}

template <typename A>
struct AlgorithmProperty : ::testing::Test
{
    void SetUp() override { _mm_setcsr (_mm_getcsr() | 0x8040); } // flush and treat denormals as zero, as the processor does
};

using AllAlgorithms = ::testing::Types<DigitalAlgorithm, BbdAlgorithm, TapeAlgorithm, DualTapeAlgorithm, GranularAlgorithm, MultitapAlgorithm, BandAlgorithm, LofiAlgorithm, SwellAlgorithm>;
TYPED_TEST_SUITE (AlgorithmProperty, AllAlgorithms);
} // namespace

TYPED_TEST (AlgorithmProperty, OutputStaysFiniteUnderRandomSettingsAndLoudNoise)
{
    auto algo = std::make_unique<TypeParam>();

    // The same object is prepared again for each rate, so prepare is also exercised on an
    // algorithm that has already been running.
    for (const float fs : { 44100.0f, 48000.0f, 96000.0f, 192000.0f })
    {
        SettingSource settings { std::mt19937 ((uint32_t) fs) };
        std::mt19937 rng ((uint32_t) fs + 1u);
        std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
        std::uniform_int_distribution<int> blockLength (1, 512);

        algo->prepare (fs);
        setTime (*algo, 400.0f, 300.0f, false);

        const int total = (int) (3.0f * fs);
        float peakWritten = 0.0f;

        // The inner loop advances n. Blocks are at least one sample long, so the loop ends, and
        // the last one may run up to 511 samples past total.
        for (int n = 0; n < total;)
        {
            randomise (*algo, settings, settings.next() > 0.8f);
            const float level = 4.0f * std::abs (unit (rng)); // loud: up to 12 dB over full scale
            const int length = blockLength (rng);

            for (int i = 0; i < length; ++i, ++n)
            {
                float l = 0.0f, r = 0.0f;
                algo->process (level * unit (rng), level * unit (rng), l, r);
                ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << "at " << fs << " Hz, sample " << n;

                // Reads both lines one sample back after each call, so the peak follows what is
                // recorded, not just what is heard.
                if constexpr (HasChannelArray<TypeParam>::value)
                    peakWritten = std::max ({ peakWritten, std::abs (algo->channels[0].line.readCubic (1.0f)), std::abs (algo->channels[1].line.readCubic (1.0f)) });
            }
        }

        // The band's soft clipper holds its lines to -1..1 (give or take a rounding step); the others clamp to -4..4.
        if constexpr (HasChannelArray<TypeParam>::value)
            EXPECT_LE (peakWritten, (std::is_same_v<TypeParam, BandAlgorithm> ? 1.0f + 1.0e-6f : 4.0f)) << "at " << fs << " Hz";
    }
}

TEST (DualEngineProperty, OutputStaysFiniteUnderRandomSwitchesAndSettings)
{
    // A plain TEST has no fixture to set the denormal mode, so it is set here.
    _mm_setcsr (_mm_getcsr() | 0x8040);
    auto dual = std::make_unique<DualDelayEngine>();

    for (const float fs : { 44100.0f, 48000.0f, 96000.0f, 192000.0f })
    {
        SettingSource s { std::mt19937 ((uint32_t) fs + 7u) };
        std::mt19937 rng ((uint32_t) fs + 8u);
        std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
        // Both ends are inclusive, so algorithm covers the nine indices 0 to 8.
        std::uniform_int_distribution<int> blockLength (16, 1024), algorithm (0, 8), subdivision (0, 9);

        dual->prepare (fs);
        // Declared outside the block loop so that the algorithm, time and subdivisions hold their
        // values until a later draw changes them. The other settings are redrawn for every block.
        EngineParams a, b;
        const int total = (int) (4.0f * fs);

        for (int n = 0; n < total;)
        {
            for (auto* p : { &a, &b })
            {
                if (s.next() > 0.7f)
                    p->algo = algorithm (rng);

                // Not clamped, unlike the times above, so the engine also receives -0.5 and 1.5
                // here.
                if (s.next() > 0.8f)
                    p->time = s.next();

                if (s.next() > 0.9f)
                {
                    p->subdiv = subdivision (rng);
                    p->subdiv_b = subdivision (rng);
                }

                // With 23 settings and a 3 % chance each of falling out of range, about half of
                // the blocks give an engine at least one such value. A new float parameter has to
                // be added to this list to be covered.
                for (auto* x : { &p->feedback, &p->mod_rate, &p->mod_depth, &p->wet, &p->dry, &p->tone, &p->lowcut, &p->highcut, &p->tail, &p->pan, &p->duck, &p->pitch, &p->density, &p->pattern, &p->sweep, &p->saturation, &p->feedback_b, &p->delay_mix, &p->filter, &p->output, &p->oct_level, &p->oct_dry, &p->oct_feedback })
                    *x = s.next();

                p->enable = s.next() > 0.1f;
                p->pingpong = s.next() > 0.5f;
                p->reverse = s.next() > 0.5f;
                p->oct_enable = s.next() > 0.7f;
                p->oct_mode = s.next() > 0.5f ? 1 : 0;
            }

            dual->engineA.setParameters (a);
            dual->engineB.setParameters (b);
            dual->seriesRouting = s.next() > 0.5f ? 1 : 0;
            // True for about one block in five, since next() returns 1 or 1.5 far more often than
            // a uniform draw would exceed 0.95.
            dual->masterBypass = s.next() > 0.95f;
            dual->masterLevel = s.next();
            dual->setSpillover (s.next() > 0.3f, 0.0f, 0.0f);

            const float level = 4.0f * std::abs (unit (rng));
            const int length = blockLength (rng);

            for (int i = 0; i < length; ++i, ++n)
            {
                float l = 0.0f, r = 0.0f;
                dual->processSample (level * unit (rng), level * unit (rng), l, r);
                ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << "at " << fs << " Hz, sample " << n << ", algorithms " << a.algo << "/" << b.algo;
            }
        }
    }
}
