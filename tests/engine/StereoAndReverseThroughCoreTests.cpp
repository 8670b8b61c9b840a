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

namespace
{
/** How Swell, without depth, turns its read into its output and its input into the record: unchanged. */
struct SwellOnARamp
{
    using Algorithm = SwellAlgorithm;
    static constexpr double tolerance = 2.0e-5;
    static void configure (Algorithm& a) { a.setModDepth (0.0f); }
    static double recorded (double in) { return in; }
    double output (int, double read) { return read; }
};

/** Lo-Fi at 16 bits without hold: the read rounded to steps of 2^-15 (a float and a double read may round apart by a step). */
struct LofiOnARamp
{
    using Algorithm = LofiAlgorithm;
    static constexpr double step = 1.0 / 32768.0, tolerance = step + 1.0e-5;
    static void configure (Algorithm& a)
    {
        a.setModRate (0.0f);
        a.setModDepth (0.0f);
    }
    static double recorded (double in) { return in; }
    double output (int, double read) { return std::floor (read / step + 0.5) * step; }
};

/** Band at 1 kHz and Q 2: the read through the state-variable band-pass, the record through the clipper. */
struct BandOnARamp
{
    using Algorithm = BandAlgorithm;
    static constexpr double tolerance = 2.0e-5;
    static void configure (Algorithm& a)
    {
        a.setModRate (std::log (10.0f) / std::log (50.0f));
        a.setModDepth (std::log (4.0f) / std::log (24.0f));
        a.setSweep (0.0f);
    }
    static double recorded (double in) { return in * (in * in + 27.0) / (27.0 + 9.0 * in * in); }

    double output (int channel, double read)
    {
        // The coefficient keeps its 800 Hz value from prepare until the 32nd call.
        const double f = (channel == 0 ? ++calls : calls) < 32 ? 800.0 : 1000.0;
        const double F = 2.0 * std::sin (twoPi / 2.0 * f / testRate), q = 2.0;
        auto& s = states[channel];
        s.band += F * (read - s.low - s.band / q);
        s.low += F * s.band;
        return s.band * std::sqrt (q);
    }

    struct State
    {
        double low = 0.0, band = 0.0;
    };

    int calls = 0;
    State states[2];
};
} // namespace

template <typename Model>
class OnARamp : public ::testing::Test
{
};

using RampModels = ::testing::Types<SwellOnARamp, LofiOnARamp, BandOnARamp>;
TYPED_TEST_SUITE (OnARamp, RampModels);

TYPED_TEST (OnARamp, HeadsReadTheRecordedLinesForwardsOrBackwards)
{
    // Straight lines already in both rings. Forwards the head reads the delay D back; reversed,
    // two windowed heads read 2 q h + 4 back, h being D held within 480 .. 196600.
    // A glide toward another time moves the forward head, and the reverse window follows it.
    struct Case
    {
        float delay;
        bool reverse;
        float glideTo;
    };

    _mm_setcsr (_mm_getcsr() | 0x8040);

    for (const auto& c : { Case { 960.0f, false, 960.0f }, Case { 960.0f, true, 960.0f }, Case { 300.0f, true, 300.0f }, Case { 1500.0f, true, 1500.0f }, Case { 1200.0f, false, 1920.0f }, Case { 1200.0f, true, 1920.0f } })
    {
        auto algo = std::make_unique<typename TypeParam::Algorithm>();
        algo->prepare (testRate);
        algo->setFeedback (0.0f);
        TypeParam::configure (*algo);
        algo->smoother.reset (c.delay, testRate);
        algo->setReverse (c.reverse);
        ModelSmoother smoother (c.delay, testRate);

        if (c.glideTo != c.delay)
        {
            algo->setTime (c.glideTo / testRate * 1000.0f, false);
            smoother.setTarget (c.glideTo, false);
        }

        const Ramp ramps[2] = { { -0.9, 1.0 / 4000.0 }, { 0.8, -1.0 / 4000.0 } };
        ModelLine lines[2];
        TypeParam model;
        float phases[2] {};

        for (int k = -3500; k < 0; ++k)
            for (int i = 0; i < 2; ++i)
            {
                // Recorded as the algorithm would, so the history joins what it records.
                const auto x = (float) TypeParam::recorded (ramps[i].at (k));
                algo->channels[i].line.write (x);
                lines[i].write (x);
            }

        for (int n = 0; n < 2500; ++n)
        {
            float out[2];
            algo->process (ramps[0].at (n), ramps[1].at (n), out[0], out[1]);

            smoother.tick();

            for (int i = 0; i < 2; ++i)
            {
                const double d = smoother.current;
                const double read = c.reverse ? lines[i].readReverse (phases[i], d, 0.0) : lines[i].readCubic (d);
                ASSERT_NEAR (out[i], model.output (i, read), TypeParam::tolerance)
                    << "delay " << c.delay << (c.reverse ? " reversed" : "") << ", side " << i << ", sample " << n;
                lines[i].write (TypeParam::recorded (ramps[i].at (n)));
            }
        }
    }
}
