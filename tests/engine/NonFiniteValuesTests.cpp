#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace orvel_test;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

struct Field
{
    const char* name;
    float EngineParams::*member;
};

const Field timeField { "time", &EngineParams::time };
const Field modRate { "mod_rate", &EngineParams::mod_rate };
const Field modDepth { "mod_depth", &EngineParams::mod_depth };
const Field pitch { "pitch", &EngineParams::pitch };
const Field density { "density", &EngineParams::density };
const Field pattern { "pattern", &EngineParams::pattern };

/** An algorithm, the settings that place or move its read heads, and whether it has reverse heads. */
struct Algorithm
{
    int index;
    std::vector<Field> positionFields;
    bool reverses;
};

const std::vector<Algorithm> algorithms {
    { 0, { timeField, modRate, modDepth }, true }, // Digital: delay and its modulation
    { 1, { timeField, modRate, modDepth }, true }, // BBD
    { 2, { timeField, modRate, modDepth }, true }, // tape: wow and flutter move the head
    { 3, { timeField, modRate, modDepth }, false }, // two-head tape
    { 4, { timeField, modRate, modDepth, pitch, density }, true }, // Granular: size, spray, speed, count
    { 5, { timeField, modRate, pattern }, false }, // Multitap: tap count and tap times
    { 6, { timeField }, true }, // Band
    { 7, { timeField }, true }, // Lo-Fi
    { 8, { timeField }, true }, // Swell
};

/** An echo with every moving part in use. */
EngineParams busyRecord (int algorithm, bool reverse)
{
    EngineParams p;
    p.algo = algorithm;
    p.time = timeFor (60.0f);
    p.feedback = 0.6f;
    p.mod_rate = 0.6f;
    p.mod_depth = 0.7f;
    p.wet = 1.0f;
    p.dry = 0.5f;
    p.tail = 0.0f;
    p.lowcut = 0.2f;
    p.highcut = 0.2f;
    p.reverse = reverse;
    p.pattern = 0.6f;
    return p;
}

/** Index of the first sample that is not finite, or -1. */
int firstNonFinite (const std::vector<float>& samples)
{
    for (size_t k = 0; k < samples.size(); ++k)
        if (! std::isfinite (samples[k]))
            return (int) k;

    return -1;
}
} // namespace

TEST (NonFiniteValues, ASettingThatIsNotFiniteKeepsEveryReadInsideTheRing)
{
    const auto input = noise (6000, 99);
    auto engine = std::make_unique<DelayEngine>();

    for (const auto& algorithm : algorithms)
    {
        for (const bool reverse : { false, true })
        {
            if (reverse && ! algorithm.reverses)
                continue;

            for (const auto& field : algorithm.positionFields)
            {
                for (const float bad : { notANumber, inf, -inf })
                {
                    const auto record = busyRecord (algorithm.index, reverse);
                    engine->params = record;
                    engine->prepare (testRate);

                    std::vector<float> out;
                    float l, r;

                    // Echoes in the rings first, then the bad setting arrives with the next block.
                    for (size_t k = 0; k < input.size(); ++k)
                    {
                        if (k == 1500)
                        {
                            auto broken = record;
                            broken.*field.member = bad;
                            engine->setParameters (broken);
                        }

                        engine->processSample (input[k], -input[k], l, r);
                        out.push_back (l);
                        out.push_back (r);
                    }

                    EXPECT_EQ (firstNonFinite (out), -1)
                        << "algorithm " << algorithm.index << (reverse ? " reversed" : "") << ", " << field.name << " = " << bad;
                }
            }
        }
    }
}

TEST (NonFiniteValues, AnInputSampleThatIsNotFiniteLeavesNoTrace)
{
    auto left = noise (30000, 5), right = noise (30000, 6);

    // All three kinds on both channels, in a row and alone, in the middle of the noise.
    const size_t bad = 8000;
    left[bad] = notANumber;
    left[bad + 1] = inf;
    left[bad + 2] = -inf;
    right[bad + 2] = -inf;
    right[bad + 3] = notANumber;
    right[bad + 9] = inf;

    auto dual = std::make_unique<DualDelayEngine>();

    for (int algorithm = 0; algorithm < DelayCore::numAlgorithms; ++algorithm)
    {
        struct Octave
        {
            bool enabled;
            int mode;
            const char* name;
        };

        for (const auto& octave : { Octave { false, 1, "no octave" }, Octave { true, 0, "octave down" }, Octave { true, 1, "octave up" } })
        {
            auto p = busyRecord (algorithm, false);
            p.oct_enable = octave.enabled;
            p.oct_mode = octave.mode;
            p.oct_feedback = 0.5f;
            p.oct_level = 0.8f;

            // B in series after A, so both lines and the routing between them see the bad samples.
            dual->engineA.params = p;
            dual->engineB.params = p;
            dual->seriesRouting = 1;
            dual->prepare (testRate);

            std::vector<float> out;
            double after = 0.0;

            for (size_t k = 0; k < left.size(); ++k)
            {
                float l, r;
                dual->processSample (left[k], right[k], l, r);
                out.push_back (l);
                out.push_back (r);

                if (k > bad + 20)
                    after += (double) l * l;
            }

            const auto at = firstNonFinite (out);
            EXPECT_EQ (at, -1) << "algorithm " << algorithm << ", " << octave.name << ": first at sample " << at / 2;
            EXPECT_GT (after, 1.0) << "algorithm " << algorithm << ", " << octave.name << ": the effect went on sounding";
        }
    }
}
