/*
 * Checks the octave stage alone and then inside the delay engine. The stage gathers six samples,
 * reduces their mono sum and the feedback to a sixth of the sample rate, and runs them through a
 * bank of complex resonators. Each band's phase is doubled or halved, the bands are summed, and
 * the sum is brought back to the full rate, smoothed and mixed with the delayed dry signal.
 * Bit-for-bit tests compare the bank and the rate conversion with plainly written reference
 * versions, so the order of the float operations there is part of the contract; other tests
 * measure pitch, gain and limits on the audio.
 */
#include "EngineTestSupport.h"
#include "engine/OctaveShifter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

using namespace orvel_test;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Centre frequency of band k in Hz, on a warped exponential scale: k = 0 gives 480 - 420 = 60 and
// k = 79 gives 480 x 4.386 - 420 = 1685.4. Also called with k one beyond either end, where the
// edge bands need a neighbour to get their width.
double centreOf (int k) { return 480.0 * std::pow (2.0, 0.027 * k) - 420.0; }

// The settings come after reset(), because reset() puts them back to their defaults and leaves the
// stage disabled.
std::unique_ptr<OctaveShifter> shifterAt (float fs, int octaveUp, float level, float dry, float feedbackGain = 0.0f)
{
    auto s = std::make_unique<OctaveShifter>();
    s->reset (fs);
    s->enabled = true;
    s->octaveUp = octaveUp;
    s->level = level;
    s->dryLevel = dry;
    s->feedbackGain = feedbackGain;
    return s;
}

/** Amplitude of the component at f in x[from..], by Goertzel. */
double amplitudeAt (const std::vector<float>& x, size_t from, double f, double fs)
{
    // The recursion below needs only this one cosine per frequency. Its last two states give the
    // squared magnitude, and 2 / length turns that into the amplitude of a sine, exact when the
    // window holds whole cycles.
    const double c = 2.0 * std::cos (2.0 * pi * f / fs);
    double s1 = 0.0, s2 = 0.0;

    for (size_t n = from; n < x.size(); ++n)
    {
        const double s = x[n] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }

    // The squared magnitude can come out slightly below zero by rounding when the component is
    // absent, hence the floor before the root.
    return 2.0 * std::sqrt (std::max (0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / (double) (x.size() - from);
}

std::complex<double> asComplex (const OctaveComplex& c) { return { c.re, c.im }; }
} // namespace

TEST (OctaveShifter, ResetClearsEverythingAndLevelZeroDryOneIsAFiveSampleDelay)
{
    auto s = shifterAt (48000.0f, 1, 1.0f, 1.0f, 1.5f);
    // 1001 is 166 x 6 + 5, so the reset arrives with a frame partly filled and has to clear that
    // as well.
    const auto dirt = noise (1001, 7);

    for (float x : dirt)
    {
        float l, r;
        s->process (x, -x, x, l, r);
    }

    s->reset (44100.0f);
    EXPECT_FALSE (s->enabled);
    EXPECT_EQ (s->octaveUp, 1);
    EXPECT_EQ (s->level, 1.0f);
    EXPECT_EQ (s->dryLevel, 0.5f);
    EXPECT_EQ (s->feedbackGain, 0.0f);
    EXPECT_NEAR (s->smoothingCoefficient, std::exp (-2.0 * pi * 5000.0 / 44100.0), 1.0e-6);

    // The shifted path runs at full feedback, but level 0 must keep it out bit for bit.
    s->enabled = true;
    s->level = 0.0f;
    s->dryLevel = 1.0f;
    s->feedbackGain = 1.5f;

    const auto inL = noise (600, 11), inR = noise (600, 12), fb = noise (600, 13, 2.0f);

    for (size_t n = 0; n < inL.size(); ++n)
    {
        float l, r;
        s->process (inL[n], inR[n], fb[n], l, r);
        // A frame is worked out when its sixth sample arrives, and its first sample goes out in
        // that same call, five samples after it came in.
        const float wantL = n >= 5 ? inL[n - 5] : 0.0f;
        const float wantR = n >= 5 ? inR[n - 5] : 0.0f;
        ASSERT_EQ (bitsOf (l), bitsOf (wantL)) << "sample " << n;
        ASSERT_EQ (bitsOf (r), bitsOf (wantR)) << "sample " << n;
    }
}

TEST (OctaveShifter, OutputSmootherDecaysByItsPoleOnEverySample)
{
    // From silence the bank and the interpolator give 0, so a smoothing state of 1 decays by the
    // pole exp (-2 pi 5000 / fs) per sample: at 48 kHz pole and 1 - pole are close, not above.
    for (const float fs : { 48000.0f, 96000.0f, 192000.0f })
    {
        auto s = shifterAt (fs, 1, 1.0f, 0.0f);
        // With level 1 and dry 0 the output is the smoother's state alone, which makes its decay
        // directly visible.
        s->smoothState = 1.0f;
        const double pole = std::exp (-2.0 * pi * 5000.0 / fs);

        for (int n = 1; n <= 30; ++n)
        {
            float l, r;
            s->process (0.0f, 0.0f, 0.0f, l, r);
            // At 48 kHz the pole is about 0.520, so sample 6 gives 0.520 and sample 7 gives 0.270.
            // Mixing up the pole with 1 - pole, 0.480, would show at the first of them.
            const double expected = n < 6 ? 0.0 : std::pow (pole, n - 5); // the first frame ends at the 6th sample
            ASSERT_NEAR (l, expected, 1.0e-6) << fs << " Hz, sample " << n;
            ASSERT_EQ (r, l);
        }
    }
}

TEST (OctaveShifter, DisabledStagePassesItsInputFreezesItsStateAndResumesInPlace)
{
    // Twins with the same settings and the same history. Only one is paused, and the other never
    // sees the samples of the pause, so equal output afterwards means that the pause left no
    // trace.
    auto paused = shifterAt (48000.0f, 0, 0.7f, 0.3f, 1.0f);
    auto straight = shifterAt (48000.0f, 0, 0.7f, 0.3f, 1.0f);
    // 1003 is 167 x 6 + 1, which leaves one sample in an unfinished frame.
    const auto before = noise (1003, 3), during = noise (500, 4), after = noise (600, 5);

    for (float x : before)
    {
        float l, r;
        paused->process (x, 0.5f * x, x, l, r);
        straight->process (x, 0.5f * x, x, l, r);
    }

    // Mid-frame, so a resume at the wrong position would show.
    ASSERT_NE (paused->frameIndex, 0);

    paused->enabled = false;
    // Taken after the switch, so the flag itself is not a difference. Comparing raw bytes covers
    // the whole object, including fields added to it later, as long as it keeps its state in
    // itself and not behind pointers.
    std::vector<unsigned char> snapshot (sizeof (OctaveShifter));
    std::memcpy (snapshot.data(), paused.get(), snapshot.size());

    for (float x : during)
    {
        float l, r;
        paused->process (x, -x, x, l, r);
        ASSERT_EQ (bitsOf (l), bitsOf (x));
        ASSERT_EQ (bitsOf (r), bitsOf (-x));
    }

    EXPECT_EQ (std::memcmp (snapshot.data(), paused.get(), snapshot.size()), 0);

    paused->enabled = true;

    for (float x : after)
    {
        float pl, pr, sl, sr;
        paused->process (x, 0.5f * x, x, pl, pr);
        straight->process (x, 0.5f * x, x, sl, sr);
        ASSERT_EQ (bitsOf (pl), bitsOf (sl));
        ASSERT_EQ (bitsOf (pr), bitsOf (sr));
    }
}

TEST (OctaveShifter, BankSpansSixtyToAbout1685HzWithHarmonicMeanBandwidths)
{
    // Centre and bandwidth recovered from the stored poles: arg(-a1) is the centre's
    // angle, |a2| = (1 - alpha) / (1 + alpha) gives the low-pass's width.
    struct Case
    {
        float fs;
        int k;
        // Band 0 lies 8.90 Hz above the centre that k = -1 would have and 9.07 Hz below band 1;
        // the harmonic mean of the two is 8.98 Hz. The sample rate must not change these figures.
        double centre, bandwidth;
    };

    for (const auto& c : { Case { 48000.0f, 0, 60.0, 8.98 }, Case { 48000.0f, 79, 1685.4, 39.4 }, Case { 44100.0f, 0, 60.0, 8.98 }, Case { 96000.0f, 79, 1685.4, 39.4 } })
    {
        auto s = shifterAt (c.fs, 1, 1.0f, 0.0f);
        const auto& band = s->bank[c.k];
        // The bank runs once per frame of six samples, so its angles refer to a sixth of the
        // sample rate.
        const double rate = c.fs / 6.0;

        const double centre = std::arg (-asComplex (band.a1)) * rate / (2.0 * pi);
        const double a2 = std::abs (asComplex (band.a2));
        const double alpha = (1.0 - a2) / (1.0 + a2);
        // Inverts alpha = sin (w) / sqrt (2), where w = pi x bandwidth / rate. The low-pass cuts
        // off at half the bandwidth, since the band reaches equally far to both sides of its
        // centre.
        const double bandwidth = std::asin (alpha * std::sqrt (2.0)) * rate / pi;

        EXPECT_NEAR (centre, c.centre, 0.05) << "fs " << c.fs << " band " << c.k;
        EXPECT_NEAR (bandwidth, c.bandwidth, 0.05) << "fs " << c.fs << " band " << c.k;
        EXPECT_EQ (band.downSign, 1.0f);
    }
}

TEST (OctaveShifter, BankCoefficientsMatchADoublePrecisionDesign)
{
    constexpr double fs = 48000.0, rate = fs / 6.0;
    auto s = shifterAt ((float) fs, 1, 1.0f, 0.0f);

    for (int k = 0; k < OctaveShifter::numBands; ++k)
    {
        // The edge bands use the centres just outside the bank, so no band needs a special case.
        const double up = centreOf (k + 1) - centreOf (k), down = centreOf (k) - centreOf (k - 1);
        const double bw = 2.0 * down * up / (down + up);

        // A second-order low-pass with a Q of 1 / sqrt (2), designed around 0 Hz; a0 is divided
        // out of the coefficients.
        const double w = bw * pi / rate, cw = std::cos (w), alpha = std::sin (w) / std::sqrt (2.0), a0 = 1.0 + alpha;
        // Moves the low-pass up to the band's centre: each coefficient is turned by u once per
        // sample of delay, so b1 and a1 take u, b2 and a2 take u squared, and b0 stays real.
        const auto u = std::polar (1.0, 2.0 * pi * centreOf (k) / rate);
        const double b0 = (1.0 - cw) / (2.0 * a0);

        const auto& band = s->bank[k];
        // The tolerance is relative because the coefficients differ greatly in size: b0 of band 0
        // is about 3.1e-6, and an absolute limit of 1e-4 would accept any error in it.
        const auto near = [k] (std::complex<double> got, std::complex<double> want, const char* name)
        {
            EXPECT_LE (std::abs (got - want), 1.0e-4 * std::abs (want)) << name << " of band " << k;
        };

        near (band.b0, b0, "b0");
        near (asComplex (band.b1), 2.0 * b0 * u, "b1");
        near (asComplex (band.b2), b0 * u * u, "b2");
        near (asComplex (band.a1), (-2.0 * cw / a0) * u, "a1");
        near (asComplex (band.a2), ((1.0 - alpha) / a0) * u * u, "a2");
    }
}

TEST (OctaveShifter, EveryBankStepLeavesEachResonatorHoldingItsState)
{
    // The bank steps in a working copy of its own; after each step every record must hold
    // what the documented step gives, bit for bit, and the sum the bands in order.
    const auto inverseSqrt = [] (float m)
    {
        uint32_t bits;
        std::memcpy (&bits, &m, sizeof (bits));
        bits = 0x5F3759DFu - (bits >> 1);
        float y;
        std::memcpy (&y, &bits, sizeof (y));
        return y * (1.5f - 0.5f * m * y * y);
    };

    for (int octaveUp : { 1, 0 })
    {
        auto s = shifterAt (48000.0f, octaveUp, 1.0f, 0.0f);
        // A copy of the bank taken before the first step. It then advances on its own and is
        // compared after each input, so an error shows at the step that made it.
        std::vector<OctaveResonator> expected (std::begin (s->bank), std::end (s->bank));
        int wraps = 0;

        for (float x : noise (400, 71, 0.9f))
        {
            s->processBank (x);
            float sum = 0.0f;

            for (auto& b : expected)
            {
                // Complex biquad in transposed direct form II. The input and b0 are real, so the
                // imaginary output is just the stored state.
                const float yr = b.b0 * x + b.state1.re, yi = b.state1.im;
                b.state1 = { b.b1.re * x - (b.a1.re * yr - b.a1.im * yi) + b.state2.re, b.b1.im * x - (b.a1.re * yi + b.a1.im * yr) + b.state2.im };
                b.state2 = { b.b2.re * x - (b.a2.re * yr - b.a2.im * yi), b.b2.im * x - (b.a2.re * yi + b.a2.im * yr) };

                // The phase has passed plus or minus 180 degrees: the real part is negative and
                // the imaginary part changed sign. Going from 179 to -179 degrees makes the half
                // angle jump from 89.5 to -89.5, and flipping the sign turns that into 90.5, so
                // the octave down continues without a click.
                if (yr < 0.0f && std::signbit (yi) != std::signbit (b.lastOutput.im))
                {
                    b.downSign = -b.downSign;
                    ++wraps;
                }

                // Stored only after the test above, which compares the new output with the
                // previous one.
                b.lastOutput = { yr, yi };
                // The small constant keeps the argument above zero for a silent band, where the
                // estimate of the inverse root would otherwise be huge.
                const float r = inverseSqrt (yr * yr + yi * yi + 1.0e-12f);

                if (octaveUp != 0)
                {
                    // y squared over its magnitude doubles the phase and keeps the amplitude. For
                    // magnitude 0.5 at 60 degrees it is (0.0625 - 0.1875) / 0.5 = -0.25, which is
                    // 0.5 x cos (120).
                    b.upOutput = (yr * yr - yi * yi) * r;
                    sum += b.upOutput;
                }
                else
                {
                    // Half the cosine of the phase. By the half-angle formulas the roots of 0.5 +
                    // c and 0.5 - c are the cosine and the size of the sine of half the phase;
                    // each root is taken as m x inverseSqrt (m).
                    const float c = 0.5f * yr * r;
                    // The approximate r can push c slightly past 0.5 in size, so a sum that is not
                    // positive counts as 0 and gets no root.
                    const float ch = 0.5f + c > 0.0f ? (0.5f + c) * inverseSqrt (0.5f + c) : 0.0f;
                    // The root has lost the sign of the sine; it follows the sign of yi, because
                    // half of a phase between -180 and 180 degrees lies on the same side of zero.
                    const float sh = std::copysign (0.5f - c > 0.0f ? (0.5f - c) * inverseSqrt (0.5f - c) : 0.0f, yi);
                    // Turning y back by half its phase leaves the other half, with the magnitude
                    // unchanged.
                    b.downOutput = { (ch * yr + sh * yi) * b.downSign, (ch * yi - sh * yr) * b.downSign };
                    sum += b.downOutput.re;
                }
            }

            ASSERT_EQ (bitsOf (octaveUp != 0 ? s->upSum : s->downSum), bitsOf (sum));
            ASSERT_EQ (octaveUp != 0 ? s->downSum : s->upSum, 0.0f);

            for (int k = 0; k < OctaveShifter::numBands; ++k)
                ASSERT_EQ (std::memcmp (&s->bank[k], &expected[(size_t) k], sizeof (OctaveResonator)), 0) << (octaveUp ? "up" : "down") << ", band " << k;
        }

        // Makes sure that the sign flip above was really exercised by this noise.
        EXPECT_GT (wraps, 0);
    }
}

TEST (OctaveShifter, ResonatorDrivenAtItsCentreSettlesToHalfTheAmplitude)
{
    // A real cosine is two phasors of half its amplitude; the band keeps the one at
    // its centre with unity gain and all but removes the mirror.
    constexpr double rate = 8000.0;
    auto s = shifterAt (48000.0f, 1, 1.0f, 0.0f);

    for (int k : { 0, 40, 79 })
    {
        // A copy is stepped by itself, once per sample of the bank's own 8 kHz rate, without the
        // other bands.
        auto band = s->bank[k];
        const double omega = 2.0 * pi * centreOf (k) / rate;
        double lowest = 1.0e9, highest = 0.0;

        for (int n = 0; n < 48000; ++n)
        {
            band.step ((float) std::cos (omega * n));

            // The first five seconds are left for settling, since the narrowest band is only about
            // 9 Hz wide.
            if (n >= 40000)
            {
                // What is left of the mirror makes the magnitude ripple, so both extremes are
                // checked. It is nearest for band 0, at -60 Hz, 120 Hz from the centre.
                const double magnitude = std::abs (asComplex (band.lastOutput));
                lowest = std::min (lowest, magnitude);
                highest = std::max (highest, magnitude);
            }
        }

        EXPECT_NEAR (lowest, 0.5, 0.005) << "band " << k;
        EXPECT_NEAR (highest, 0.5, 0.005) << "band " << k;
    }
}

TEST (OctaveShifter, MultirateFiltersHaveTheirGainsAndRejectWhatWouldAlias)
{
    struct Case
    {
        double frequency, gain, tolerance;
    };

    // DC through both decimation stages is 1.1288 * 0.99991; from 6 kHz up nothing folds back.
    for (const auto& c : { Case { 0.0, 1.12871, 1.0e-4 }, Case { 1000.0, 1.0073, 2.0e-3 }, Case { 6000.0, 0.0, 1.0e-3 }, Case { 12000.0, 0.0, 1.0e-3 }, Case { 20000.0, 0.0, 1.0e-3 } })
    {
        OctaveFilterState state;
        double peak = 0.0;

        for (int frame = 0; frame < 2000; ++frame)
        {
            float in[OctaveShifter::frameLength];

            for (int i = 0; i < OctaveShifter::frameLength; ++i)
                in[i] = (float) std::cos (2.0 * pi * c.frequency * (frame * 6 + i) / 48000.0);

            const float out = OctaveShifter::decimate (state, in);

            // Counts only the second half, when the onset of the signal has left both histories.
            if (frame >= 1000)
                peak = std::max (peak, (double) std::abs (out));
        }

        EXPECT_NEAR (peak, c.gain, c.tolerance) << c.frequency << " Hz";
    }

    // Every phase of the 1:6 interpolation has the same DC gain, or it would ring at 8 kHz.
    auto s = shifterAt (48000.0f, 1, 1.0f, 0.0f);
    float out[OctaveShifter::frameLength] {};

    // 64 frames are enough to fill both histories with the response to a constant, so the outputs
    // have settled.
    for (int i = 0; i < 64; ++i)
        s->interpolate (1.0f, out);

    for (float o : out)
        EXPECT_NEAR (o, 0.7677, 2.0e-4);
}

/** The multirate filters as documented, each a plain sum from the centre tap outwards, over
    histories kept by age (index k is the value pushed k pushes ago). */
struct ReferenceMultirate
{
    // Zeros, matching a newly made filter state.
    std::vector<float> wide = std::vector<float> (OctaveFilterState::wideSize, 0.0f);
    std::vector<float> narrow = std::vector<float> (OctaveFilterState::narrowSize, 0.0f);

    // Puts the newest value at index 0 and drops the oldest, which keeps the length constant.
    // Slow, but it has no ring position that could go wrong.
    static void push (std::vector<float>& history, float x)
    {
        history.pop_back();
        history.insert (history.begin(), x);
    }

    // First decimation stage, 3:1. The filter is symmetric around age 21 and reaches from age 11
    // to 31, so one half of its taps is enough. Adding in another order would change the last
    // bits.
    float d3() const
    {
        static constexpr float taps[11] = { 0.142700106f, 0.136205897f, 0.11829178f, 0.0930998474f, 0.0659103915f, 0.0414643921f, 0.022727035f, 0.0104965325f, 0.0038350909f, 0.000961390149f, 0.0000661774757f };
        float sum = taps[0] * wide[21];

        for (int d = 1; d <= 10; ++d)
            sum += taps[d] * (wide[(size_t) (21 - d)] + wide[(size_t) (21 + d)]);

        return sum;
    }

    // Second decimation stage, 2:1. In a half-band filter the taps at even distances from the
    // centre are zero, so only the distances 1, 3, 5 and 7 appear besides the centre's 0.5.
    float halfBand() const
    {
        static constexpr float taps[4] = { 0.304216653f, -0.0698482916f, 0.0185848698f, -0.00299994997f };
        float sum = 0.5f * narrow[8];

        for (int i = 0; i < 4; ++i)
            sum += taps[i] * (narrow[(size_t) (7 - 2 * i)] + narrow[(size_t) (9 + 2 * i)]);

        return sum;
    }

    // First of the two values that the 1:2 stage makes from one input, centred on the value of age
    // 19.
    float i2a() const
    {
        static constexpr float taps[12] = { 0.0488319024f, -0.047369957f, 0.0451288223f, -0.0422044955f, 0.0388118699f, -0.0353841484f, 0.0325833783f, -0.031442225f, 0.0335220508f, -0.0361345969f, -0.0403267257f, -0.00285361987f };
        float sum = 0.950777173f * wide[19];

        for (int d = 1; d <= 12; ++d)
            sum += taps[d - 1] * (wide[(size_t) (19 - d)] + wide[(size_t) (19 + d)]);

        return sum;
    }

    // Second value of the 1:2 stage. It has an even number of taps and is centred between the ages
    // 18 and 19, half an input period later than the first.
    float i2b() const
    {
        static constexpr float taps[12] = { 0.633672833f, -0.203312263f, 0.11292208f, -0.0715590864f, 0.0470799394f, -0.0308602825f, 0.0195138454f, -0.0110858204f, 0.00319879595f, 0.0110260257f, -0.0561287403f, -0.0159618594f };
        float sum = 0.0f;

        for (int m = 0; m < 12; ++m)
            sum += taps[m] * (wide[(size_t) (18 - m)] + wide[(size_t) (19 + m)]);

        return sum;
    }

    // The 1:3 stage, one set of taps for each of its three outputs. Phases 0 and 2 are mirror
    // images and phase 1 is symmetric.
    float i3 (int phase) const
    {
        static constexpr float taps[3][11] = {
            { 0.000364406093f, 0.000582126027f, -0.0432440229f, -0.103100367f, 0.136042297f, 0.550346673f, 0.440709144f, 0.00942000095f, -0.0980130136f, -0.0196271762f, 0.00176242483f },
            { 0.00111211417f, -0.00544938305f, -0.072765477f, -0.0709695816f, 0.290459186f, 0.590541661f, 0.290459186f, -0.0709695816f, -0.072765477f, -0.00544938305f, 0.00111211417f },
            { 0.00176242483f, -0.0196271762f, -0.0980130136f, 0.00942000095f, 0.440709144f, 0.550346673f, 0.136042297f, -0.103100367f, -0.0432440229f, 0.000582126027f, 0.000364406093f },
        };
        float sum = 0.0f;

        for (int i = 0; i < 11; ++i)
            sum += taps[phase][i] * narrow[(size_t) (5 + i)];

        return sum;
    }

    float decimate (const float* in)
    {
        // Two groups of three inputs each give one middle-rate value, and the pair gives one
        // output. Each sum is taken right after its third push, since a further push would shift
        // the ages.
        for (int i = 0; i < 3; ++i)
            push (wide, in[i]);

        push (narrow, d3());

        for (int i = 3; i < 6; ++i)
            push (wide, in[i]);

        push (narrow, d3());
        return halfBand();
    }

    void interpolate (float x, float* out)
    {
        // One input gives two middle-rate values and each of these three outputs. The first three
        // have to be read before the second value is pushed, as that shifts what i3() sees.
        push (wide, x);
        push (narrow, i2a());

        for (int phase = 0; phase < 3; ++phase)
            out[phase] = i3 (phase);

        push (narrow, i2b());

        for (int phase = 0; phase < 3; ++phase)
            out[3 + phase] = i3 (phase);
    }

    /** Whether a filter state holds these histories, bit for bit. */
    bool heldBy (const OctaveFilterState& state) const
    {
        // The state is read by age, so the comparison does not depend on how it lays out its
        // storage.
        for (int age = 0; age < OctaveFilterState::wideSize; ++age)
            if (bitsOf (state.wideAt (age)) != bitsOf (wide[(size_t) age]))
                return false;

        for (int age = 0; age < OctaveFilterState::narrowSize; ++age)
            if (bitsOf (state.narrowAt (age)) != bitsOf (narrow[(size_t) age]))
                return false;

        return true;
    }
};

TEST (OctaveShifter, DecimatorAndInterpolatorAreTheDocumentedFiltersBitForBit)
{
    const auto input = noise (6 * 300, 29, 0.9f);
    OctaveFilterState decimator;
    ReferenceMultirate decimatorModel;
    auto s = shifterAt (48000.0f, 1, 1.0f, 0.0f);
    ReferenceMultirate interpolatorModel;

    for (size_t frame = 0; frame < input.size() / 6; ++frame)
    {
        const float* in = input.data() + 6 * frame;
        ASSERT_EQ (bitsOf (OctaveShifter::decimate (decimator, in)), bitsOf (decimatorModel.decimate (in))) << "frame " << frame;
        // Comparing the histories as well as the output finds a wrongly stored value at once, not
        // only when a tap reaches it.
        ASSERT_TRUE (decimatorModel.heldBy (decimator)) << "frame " << frame;

        float out[OctaveShifter::frameLength], expected[OctaveShifter::frameLength];
        // The interpolator only needs some input per frame, so each frame's first noise sample
        // serves.
        s->interpolate (in[0], out);
        interpolatorModel.interpolate (in[0], expected);

        for (int i = 0; i < OctaveShifter::frameLength; ++i)
            ASSERT_EQ (bitsOf (out[i]), bitsOf (expected[i])) << "frame " << frame << ", output " << i;

        ASSERT_TRUE (interpolatorModel.heldBy (s->interpolator)) << "frame " << frame;
    }
}

TEST (OctaveShifter, SineAtABandCentreComesOutAnOctaveUpOrDown)
{
    constexpr double fs = 48000.0;
    constexpr size_t length = 96000, settled = 48000;

    for (int octaveUp : { 1, 0 })
    {
        for (int k : { 0, 40, 79 })
        {
            auto s = shifterAt ((float) fs, octaveUp, 1.0f, 0.0f);
            const double f = centreOf (k), target = octaveUp ? 2.0 * f : 0.5 * f;
            std::vector<float> outL (length), outR (length);

            for (size_t n = 0; n < length; ++n)
            {
                const float x = 0.5f * (float) std::sin (2.0 * pi * f * (double) n / fs);
                s->process (x, x, 0.0f, outL[n], outR[n]);
            }

            double power = 0.0;

            // Mean power of the settled output. A sine of amplitude A has A squared / 2, which is
            // what the share of the target pitch is measured against below.
            for (size_t n = settled; n < length; ++n)
                power += (double) outL[n] * outL[n] / (double) (length - settled);

            const double shifted = amplitudeAt (outL, settled, target, fs);
            const double original = amplitudeAt (outL, settled, f, fs);
            const auto where = ::testing::Message() << (octaveUp ? "up" : "down") << ", band " << k;

            EXPECT_GT (shifted, 0.3) << where;
            // The bank must not let the original pitch through; dry is 0, so nothing else carries
            // it.
            EXPECT_LT (original, 0.01 * shifted) << where;

            // Almost all the energy sits at the new pitch: a phase-wrap click or a
            // wrong branch of the half angle would spread it.
            EXPECT_GT (0.5 * shifted * shifted / power, 0.98) << where;
            EXPECT_EQ (outL, outR) << where;
        }
    }
}

TEST (OctaveShifter, OnlyTheMonoSumIsShifted)
{
    // x and -x cancel in the mono sum, and 2x on the left alone gives the same sum as x on both
    // sides. Doubling a float is exact, so these two can be compared bit for bit.
    auto sideOnly = shifterAt (48000.0f, 1, 1.0f, 0.0f);
    auto leftOnly = shifterAt (48000.0f, 1, 1.0f, 0.0f);
    auto centred = shifterAt (48000.0f, 1, 1.0f, 0.0f);

    for (float x : noise (6000, 61))
    {
        float sl, sr, ll, lr, cl, cr;
        sideOnly->process (x, -x, 0.0f, sl, sr);
        leftOnly->process (2.0f * x, 0.0f, 0.0f, ll, lr);
        centred->process (x, x, 0.0f, cl, cr);

        ASSERT_EQ (sl, 0.0f);
        ASSERT_EQ (sr, 0.0f);
        ASSERT_EQ (bitsOf (ll), bitsOf (cl));
        ASSERT_EQ (bitsOf (lr), bitsOf (cr));
    }
}

TEST (OctaveShifter, FeedbackEntersTheBankLimitedToPlusMinusOne)
{
    struct Case
    {
        float gain, amplitude;
        double lowestPeak, highestPeak;
    };

    // With no input the output is the feedback's octave alone: none at gain 0, and
    // a feedback of a million is cut to what a unit signal gives.
    for (const auto& c : { Case { 0.0f, 1.0f, 0.0, 0.0 }, Case { 1.5f, 1.0f, 0.2, 3.0 }, Case { 1.5f, 1.0e6f, 0.2, 5.0 } })
    {
        auto s = shifterAt (48000.0f, 1, 1.0f, 1.0f, c.gain);
        // The amplitude of one million becomes 1.5 million after the gain, so without a limit the
        // output would exceed the bound by far.
        const auto fb = noise (48000, 21, c.amplitude);
        double peak = 0.0;

        for (float f : fb)
        {
            float l, r;
            // The input is 0, so the full dry level adds nothing.
            s->process (0.0f, 0.0f, f, l, r);
            ASSERT_TRUE (std::isfinite (l));
            peak = std::max (peak, (double) std::abs (l));
        }

        EXPECT_GE (peak, c.lowestPeak) << "gain " << c.gain << ", amplitude " << c.amplitude;
        EXPECT_LE (peak, c.highestPeak) << "gain " << c.gain << ", amplitude " << c.amplitude;
    }
}

TEST (DelayEngineOctave, LevelZeroDryOneOnlyDelaysTheLineInput)
{
    auto p = plainDigital();
    // With wet 0 and dry 1 the engine gives out its line input, so the stage's delay of five
    // samples shows directly.
    p.wet = 0.0f;
    p.dry = 1.0f;
    p.oct_enable = true;
    p.oct_level = 0.0f;
    p.oct_dry = 1.0f;
    p.oct_feedback = 1.0f;
    auto engine = preparedEngine (p);

    const auto inL = noise (2000, 31), inR = noise (2000, 32);

    for (size_t n = 0; n < inL.size(); ++n)
    {
        float l, r;
        engine->processSample (inL[n], inR[n], l, r);
        ASSERT_EQ (bitsOf (l), bitsOf (n >= 5 ? inL[n - 5] : 0.0f)) << "sample " << n;
        ASSERT_EQ (bitsOf (r), bitsOf (n >= 5 ? inR[n - 5] : 0.0f)) << "sample " << n;
    }
}

TEST (DelayEngineOctave, FeedsBackTheLastWetSampleAndSwitchingOffEmptiesOnlyThatPath)
{
    auto p = plainDigital();
    p.time = timeFor (30.0f);
    p.feedback = 0.6f;
    p.dry = 1.0f;
    p.oct_enable = true;
    p.oct_level = 0.8f;
    p.oct_dry = 0.5f;
    p.oct_feedback = 0.7f;
    auto engine = preparedEngine (p);
    // The setting is scaled by 1.5: 0.7 gives 1.05.
    EXPECT_FLOAT_EQ (engine->octave.feedbackGain, 1.05f);

    // 20003 is 3333 x 6 + 5, so the stage is switched off in the middle of a frame.
    const auto in = noise (20003, 41);
    bool sawWet = false;

    for (float x : in)
    {
        // Both are read before the call, which replaces them. The wet sample of the previous call
        // is the one that has to land in this slot of the frame.
        const float wet = engine->lastWetMono;
        const int j = engine->octave.frameIndex;
        float l, r;
        engine->processSample (x, x, l, r);
        ASSERT_EQ (bitsOf (engine->octave.frameFeedback[j]), bitsOf (wet));
        sawWet = sawWet || wet != 0.0f;
    }

    // Guards against a line that stayed silent, where comparing zeros would prove nothing.
    EXPECT_TRUE (sawWet);

    // Copied before the switch, as the reference for what has to survive it.
    const int frameIndex = engine->octave.frameIndex;
    const OctaveFilterState signalHistory = engine->octave.signalDecimator;

    p.oct_enable = false;
    engine->setParameters (p);

    const OctaveFilterState empty;
    EXPECT_EQ (std::memcmp (&engine->octave.feedbackDecimator, &empty, sizeof (empty)), 0);

    // The unfinished frame also holds old feedback, which would otherwise enter the filter once
    // the stage is on again.
    for (float f : engine->octave.frameFeedback)
        EXPECT_EQ (f, 0.0f);

    for (float x : noise (1000, 42))
    {
        float l, r;
        engine->processSample (x, x, l, r);
    }

    // The noise ran past the disabled stage without moving its frame or its input history.
    EXPECT_EQ (engine->octave.frameIndex, frameIndex);
    EXPECT_EQ (std::memcmp (&engine->octave.signalDecimator, &signalHistory, sizeof (signalHistory)), 0);
}

TEST (DelayEngineOctave, MaximumFeedbackWithLoudNoiseStaysFinite)
{
    for (int mode : { 1, 0 })
    {
        auto p = plainDigital();
        p.time = timeFor (20.0f);
        p.feedback = 1.0f;
        p.dry = 1.0f;
        p.oct_enable = true;
        p.oct_mode = mode;
        p.oct_level = 1.0f;
        p.oct_dry = 1.0f;
        p.oct_feedback = 1.0f;
        auto engine = preparedEngine (p);

        // Ten seconds at 48 kHz, long enough for a loop gain above its limit to build up.
        const auto in = noise (10 * 48000, 51, 8.0f);
        double peak = 0.0;

        for (float x : in)
        {
            float l, r;
            engine->processSample (x, -x, l, r);
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << "mode " << mode;
            // Comparisons with a NaN are false, so std::max would pass over one; that is why
            // finiteness is asserted for each sample first.
            peak = std::max ({ peak, (double) std::abs (l), (double) std::abs (r) });
        }

        EXPECT_LT (peak, 1000.0) << "mode " << mode;
    }
}
