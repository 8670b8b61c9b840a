#include "EngineTestSupport.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace orvel_test;

struct Setup
{
    int algo;
    float modRate, modDepth;
    const char* name;
};

// Settings that keep each algorithm close to a clean, linear echo.
const Setup setups[] = {
    { 4, 1.0f, 0.0f, "Granular" }, // 500 ms grains, no spray
    { 6, 1.0f, 0.0f, "Band" }, // 5 kHz, Q 0.5
    { 7, 0.0f, 0.0f, "Lo-Fi" }, // 16 bits, no hold
    { 8, 0.0f, 0.0f, "Swell" }, // no depth: the gate changes nothing
};

constexpr int delay = 19200; // 400 ms at 48 kHz

std::unique_ptr<DelayEngine> engineFor (const Setup& s, bool pingPong, bool reverse, float feedback)
{
    _mm_setcsr (_mm_getcsr() | 0x8040);

    auto p = plainDigital();
    p.algo = s.algo;
    p.time = timeFor (400.0f);
    p.mod_rate = s.modRate;
    p.mod_depth = s.modDepth;
    p.feedback = feedback;
    p.pitch = 0.5f;
    p.density = 1.0f;
    p.sweep = 0.0f;
    p.pingpong = pingPong;
    p.reverse = reverse;

    auto engine = preparedEngine (p);

    // Let the switch away from the default algorithm finish before anything plays.
    float l, r;
    for (int n = 0; n < 4800; ++n)
        engine->processSample (0.0f, 0.0f, l, r);

    return engine;
}

void render (DelayEngine& engine, const std::vector<float>& inL, const std::vector<float>& inR, size_t length, std::vector<float>& outL, std::vector<float>& outR)
{
    outL.assign (length, 0.0f);
    outR.assign (length, 0.0f);

    for (size_t n = 0; n < length; ++n)
        engine.processSample (n < inL.size() ? inL[n] : 0.0f, n < inR.size() ? inR[n] : 0.0f, outL[n], outR[n]);
}

float energy (const std::vector<float>& x, int from, int to)
{
    float sum = 0.0f;

    for (int n = from; n < to; ++n)
        sum += x[(size_t) n] * x[(size_t) n];

    return sum;
}
} // namespace

TEST (StereoThroughCore, PingPongSendsTheSecondRepeatToTheOtherSide)
{
    for (const auto& s : setups)
    {
        for (const bool pingPong : { false, true })
        {
            auto engine = engineFor (s, pingPong, false, 0.5f);
            std::vector<float> outL, outR;
            render (*engine, { 1.0f }, {}, (size_t) (2 * delay + 1000), outL, outR);

            const float firstL = energy (outL, delay - 50, delay + 500), firstR = energy (outR, delay - 50, delay + 500);
            const float secondL = energy (outL, 2 * delay - 50, 2 * delay + 500), secondR = energy (outR, 2 * delay - 50, 2 * delay + 500);

            EXPECT_GT (firstL, 1.0e-3f) << s.name;
            EXPECT_LT (firstR, 1.0e-6f * firstL) << s.name;

            const float near = pingPong ? secondR : secondL, far = pingPong ? secondL : secondR;
            EXPECT_GT (near, 1.0e-5f) << s.name << (pingPong ? " ping-pong" : "");
            EXPECT_LT (far, 1.0e-6f * near) << s.name << (pingPong ? " ping-pong" : "");
        }
    }
}

TEST (StereoThroughCore, ReversePlaysALaterSoundBeforeAnEarlierOne)
{
    // A click, then a half-size click 100 samples later; small enough that the band's clipper stays linear.
    std::vector<float> in (101, 0.0f);
    in[0] = 0.1f;
    in[100] = 0.05f;

    for (const auto& s : setups)
    {
        for (const bool reverse : { false, true })
        {
            auto engine = engineFor (s, false, reverse, 0.0f);
            std::vector<float> outL, outR;
            render (*engine, in, in, (size_t) (3 * delay), outL, outR);

            const auto loudest = (int) (std::max_element (outL.begin() + 200, outL.end() - 200, [] (float a, float b)
                                                          { return std::abs (a) < std::abs (b); })
                                        - outL.begin());
            const float peak = outL[(size_t) loudest];
            const float before = outL[(size_t) (loudest - 100)], after = outL[(size_t) (loudest + 100)];

            EXPECT_GT (std::abs (peak), 0.01f) << s.name;
            EXPECT_NEAR ((reverse ? before : after) / peak, 0.5f, 0.05f) << s.name << (reverse ? " reversed" : "");
            EXPECT_LT (std::abs ((reverse ? after : before) / peak), 0.05f) << s.name << (reverse ? " reversed" : "");

            if (! reverse)
                EXPECT_NEAR (loudest, delay, 2) << s.name << ": the forward echo sits at the delay time";
        }
    }
}
