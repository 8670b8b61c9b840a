#include "OctaveShifter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Not on Windows: GCC there keeps the stack 16-byte aligned, and 32-byte AVX values
// that spill to it would be stored misaligned.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(_WIN32)
// GCC 12 warns that its own AVX-512 intrinsics read an undefined pass-through value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#define ORVEL_OCTAVE_AVX2 1
#endif

namespace
{
// 3:1 low-pass over wide ages 11..31, symmetric about age 21; index = distance from the centre.
constexpr float d3Taps[11] = { 0.142700106f, 0.136205897f, 0.11829178f, 0.0930998474f, 0.0659103915f, 0.0414643921f, 0.022727035f, 0.0104965325f, 0.0038350909f, 0.000961390149f, 0.0000661774757f };

// 2:1 half-band over narrow ages 1..15, centred on age 8; odd distances 1, 3, 5, 7 only.
constexpr float hbCentre = 0.5f;
constexpr float hbTaps[4] = { 0.304216653f, -0.0698482916f, 0.0185848698f, -0.00299994997f };

// First 1:2 phase, centred on wide age 19; index = distance 1..12.
constexpr float i2aCentre = 0.950777173f;
constexpr float i2aTaps[12] = { 0.0488319024f, -0.047369957f, 0.0451288223f, -0.0422044955f, 0.0388118699f, -0.0353841484f, 0.0325833783f, -0.031442225f, 0.0335220508f, -0.0361345969f, -0.0403267257f, -0.00285361987f };

// Second 1:2 phase, symmetric about age 18.5; index m pairs ages 18 - m and 19 + m.
constexpr float i2bTaps[12] = { 0.633672833f, -0.203312263f, 0.11292208f, -0.0715590864f, 0.0470799394f, -0.0308602825f, 0.0195138454f, -0.0110858204f, 0.00319879595f, 0.0110260257f, -0.0561287403f, -0.0159618594f };

// The three 1:3 phases over narrow ages 5..15.
constexpr int i3FirstAge = 5;
constexpr int i3Length = 11;
constexpr float i3Taps[3][i3Length] = {
    { 0.000364406093f, 0.000582126027f, -0.0432440229f, -0.103100367f, 0.136042297f, 0.550346673f, 0.440709144f, 0.00942000095f, -0.0980130136f, -0.0196271762f, 0.00176242483f },
    { 0.00111211417f, -0.00544938305f, -0.072765477f, -0.0709695816f, 0.290459186f, 0.590541661f, 0.290459186f, -0.0709695816f, -0.072765477f, -0.00544938305f, 0.00111211417f },
    { 0.00176242483f, -0.0196271762f, -0.0980130136f, 0.00942000095f, 0.440709144f, 0.550346673f, 0.136042297f, -0.103100367f, -0.0432440229f, 0.000582126027f, 0.000364406093f },
};

// Each filter sums its taps in the order above. Where a frame needs several outputs of
// filters over one history, they run side by side, one per lane: each lane's sum, and so
// the result, stays what it was.

/** Four lanes of floats, one SSE2 register where there is one. */
struct Lanes4
{
#if defined(__SSE2__)
    static Lanes4 load (const float* p) noexcept
    {
        return { _mm_loadu_ps (p) };
    }
    static Lanes4 broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }
    void store (float* p) const noexcept { _mm_storeu_ps (p, v); }

    friend Lanes4 operator+ (Lanes4 a, Lanes4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend Lanes4 operator* (Lanes4 a, Lanes4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }

    __m128 v;
#else
    static Lanes4 load (const float* p) noexcept
    {
        return { { p[0], p[1], p[2], p[3] } };
    }
    static Lanes4 broadcast (float x) noexcept { return { { x, x, x, x } }; }
    void store (float* p) const noexcept { std::copy (v, v + 4, p); }

    friend Lanes4 operator+ (Lanes4 a, Lanes4 b) noexcept { return { { a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3] } }; }
    friend Lanes4 operator* (Lanes4 a, Lanes4 b) noexcept { return { { a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3] } }; }

    float v[4];
#endif
};

struct LaneTaps
{
    float d3[11][4] {};
    float i2[12][4] {};
    float i3[i3Length][4] {};
};

// D3 in lanes 0 and 3; I2b in lane 0 and I2a in lane 1; the phases of I3 in lanes 0..2.
// The rest stay 0 (which also keeps the compiler from rebuilding a D3 row by broadcasting).
constexpr LaneTaps makeLaneTaps()
{
    LaneTaps t;

    for (int d = 0; d < 11; ++d)
        t.d3[d][0] = t.d3[d][3] = d3Taps[d];

    for (int i = 0; i < 12; ++i)
    {
        t.i2[i][0] = i2bTaps[i];
        t.i2[i][1] = i2aTaps[i];
    }

    for (int i = 0; i < i3Length; ++i)
        for (int phase = 0; phase < 3; ++phase)
            t.i3[i][phase] = i3Taps[phase][i];

    return t;
}

constexpr LaneTaps laneTaps = makeLaneTaps();

/**
    Both D3 outputs of a decimator's frame, from the history before the frame's six pushes
    (the taps start at age 11, so neither reads the frame's own samples). Lane 3 holds the
    first, centred on age 18 of that history, lane 0 the second, centred on age 15.
*/
Lanes4 evaluateD3Pair (const float* h) noexcept
{
    auto sum = Lanes4::load (laneTaps.d3[0]) * Lanes4::load (h + 15);

    for (int d = 1; d <= 10; ++d)
        sum = sum + Lanes4::load (laneTaps.d3[d]) * (Lanes4::load (h + 15 - d) + Lanes4::load (h + 15 + d));

    return sum;
}

float evaluateHalfBand (const float* n) noexcept
{
    float sum = hbCentre * n[8];

    for (int i = 0; i < 4; ++i)
        sum += hbTaps[i] * (n[7 - 2 * i] + n[9 + 2 * i]);

    return sum;
}

/**
    I2a (lane 1) and I2b (lane 0) of a frame, from the interpolator's history before the
    frame's push, which neither reads (their taps start at age 7).
*/
Lanes4 evaluateI2Pair (const float* w) noexcept
{
    const float start[4] = { 0.0f, i2aCentre * w[18], 0.0f, 0.0f };
    auto sum = Lanes4::load (start);

    for (int i = 0; i < 12; ++i)
        sum = sum + Lanes4::load (laneTaps.i2[i]) * (Lanes4::broadcast (w[17 - i]) + Lanes4::load (w + 18 + i));

    return sum;
}

/**
    The six I3 outputs of a frame, from the narrow history before the frame's two pushes,
    which none reads (the taps start at age 5): the first three from its ages 4..14, the
    last three, after one more push, from its ages 3..13.
*/
void evaluateI3Frame (const float* n, float* out) noexcept
{
    auto first = Lanes4::broadcast (0.0f), second = first;

    for (int i = 0; i < i3Length; ++i)
    {
        const auto taps = Lanes4::load (laneTaps.i3[i]);
        first = first + taps * Lanes4::broadcast (n[i3FirstAge - 1 + i]);
        second = second + taps * Lanes4::broadcast (n[i3FirstAge - 2 + i]);
    }

    float lanes[8];
    first.store (lanes);
    second.store (lanes + 4);

    for (int phase = 0; phase < 3; ++phase)
    {
        out[phase] = lanes[phase];
        out[3 + phase] = lanes[4 + phase];
    }
}

#if defined(__SSE2__)
// The bank's SIMD passes work on its transposed copy, OctaveShifter::BandLanes. Every lane runs
// exactly the operations of the scalar step, in its order, so the result is the same to the
// bit; only the sums are taken lane by lane, in band order.
static_assert (sizeof (OctaveResonator) == OctaveShifter::fieldsPerBand * sizeof (float), "the resonator is 19 floats");
static_assert (offsetof (OctaveResonator, state2) == 9 * sizeof (float), "state follows the coefficients");
static_assert (offsetof (OctaveResonator, lastOutput) == 13 * sizeof (float), "lastOutput follows the state");
static_assert (offsetof (OctaveResonator, upOutput) == 15 * sizeof (float), "outputs follow the state");
static_assert (offsetof (OctaveResonator, downSign) == 18 * sizeof (float), "downSign comes last");

// The record fields by index.
enum BandField
{
    b0Field,
    b1ReField,
    b1ImField,
    b2ReField,
    b2ImField,
    a1ReField,
    a1ImField,
    a2ReField,
    a2ImField,
    state2ReField,
    state2ImField,
    state1ReField,
    state1ImField,
    lastReField,
    lastImField,
    upField,
    downReField,
    downImField,
    signField
};

using BandLanes = OctaveShifter::BandLanes;

/** One field of the bands from firstBand on, side by side in the working copy. */
float* laneField (BandLanes* lanes, int firstBand, int field) noexcept
{
    return lanes[firstBand / OctaveShifter::laneCount][field] + firstBand % OctaveShifter::laneCount;
}

/** The bands' sum of one output field, band 0 first, as the scalar loop adds them. */
float sumInBandOrder (const BandLanes* lanes, int field) noexcept
{
    float sum = 0.0f;

    for (int g = 0; g < OctaveShifter::numBands / OctaveShifter::laneCount; ++g)
        for (float v : lanes[g][field])
            sum += v;

    return sum;
}

__m128 fastInverseSqrt4 (__m128 m) noexcept
{
    const auto estimate = _mm_castsi128_ps (_mm_sub_epi32 (_mm_set1_epi32 (0x5F3759DF), _mm_srli_epi32 (_mm_castps_si128 (m), 1)));
    const auto correction = _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (_mm_set1_ps (0.5f), m), estimate), estimate);
    return _mm_mul_ps (estimate, _mm_sub_ps (_mm_set1_ps (1.5f), correction));
}

/** a where mask is set, else +0: the scalar code's "condition ? value : 0.0f". */
__m128 selectOrZero (__m128 mask, __m128 a) noexcept { return _mm_and_ps (mask, a); }

/** One frame of the bank, four bands per pass; the records get every changed field back. */
void stepBankFourWide (BandLanes* lanes, OctaveResonator* bank, float input, bool octaveUp, float& upSum, float& downSum) noexcept
{
    constexpr int width = 4;
    constexpr int passes = OctaveShifter::numBands / width;

    const auto x = _mm_set1_ps (input);
    const auto zero = _mm_setzero_ps();
    const auto half = _mm_set1_ps (0.5f);
    const auto signBit = _mm_castsi128_ps (_mm_set1_epi32 ((int) OctaveResonator::signBit));
    alignas (16) float inverseMagnitudes[passes][width];

    const auto field = [lanes] (int pass, int f)
    { return laneField (lanes, width * pass, f); };
    const auto load = [&field] (int pass, int f)
    { return _mm_loadu_ps (field (pass, f)); };
    const auto store = [&field] (int pass, int f, __m128 v)
    { _mm_storeu_ps (field (pass, f), v); };

    // The step itself and the phase-wrap tracking; the octave-up output needs nothing more.
    for (int p = 0; p < passes; ++p)
    {
        const auto yr = _mm_add_ps (_mm_mul_ps (load (p, b0Field), x), load (p, state1ReField));
        const auto yi = load (p, state1ImField);
        const auto a1r = load (p, a1ReField), a1i = load (p, a1ImField), a2r = load (p, a2ReField), a2i = load (p, a2ImField);
        store (p, state1ReField, _mm_add_ps (_mm_sub_ps (_mm_mul_ps (load (p, b1ReField), x), _mm_sub_ps (_mm_mul_ps (a1r, yr), _mm_mul_ps (a1i, yi))), load (p, state2ReField)));
        store (p, state1ImField, _mm_add_ps (_mm_sub_ps (_mm_mul_ps (load (p, b1ImField), x), _mm_add_ps (_mm_mul_ps (a1r, yi), _mm_mul_ps (a1i, yr))), load (p, state2ImField)));
        store (p, state2ReField, _mm_sub_ps (_mm_mul_ps (load (p, b2ReField), x), _mm_sub_ps (_mm_mul_ps (a2r, yr), _mm_mul_ps (a2i, yi))));
        store (p, state2ImField, _mm_sub_ps (_mm_mul_ps (load (p, b2ImField), x), _mm_add_ps (_mm_mul_ps (a2r, yi), _mm_mul_ps (a2i, yr))));

        const auto crossed = _mm_and_ps (_mm_xor_ps (yi, load (p, lastImField)), _mm_and_ps (_mm_cmplt_ps (yr, zero), signBit));
        store (p, signField, _mm_xor_ps (load (p, signField), crossed));
        store (p, lastReField, yr);
        store (p, lastImField, yi);

        const auto yr2 = _mm_mul_ps (yr, yr);
        const auto yi2 = _mm_mul_ps (yi, yi);
        const auto r = fastInverseSqrt4 (_mm_add_ps (_mm_add_ps (yr2, yi2), _mm_set1_ps (1.0e-12f)));

        if (octaveUp)
            store (p, upField, _mm_mul_ps (_mm_sub_ps (yr2, yi2), r));
        else
            _mm_store_ps (inverseMagnitudes[p], r);
    }

    // The half angle, in a pass of its own so the long chain of each lane overlaps the others.
    if (! octaveUp)
    {
        for (int p = 0; p < passes; ++p)
        {
            const auto yr = load (p, lastReField), yi = load (p, lastImField), sign = load (p, signField);
            const auto c = _mm_mul_ps (_mm_mul_ps (half, yr), _mm_load_ps (inverseMagnitudes[p]));
            const auto cosSquared = _mm_add_ps (half, c);
            const auto sinSquared = _mm_sub_ps (half, c);
            const auto ch = selectOrZero (_mm_cmpgt_ps (cosSquared, zero), _mm_mul_ps (cosSquared, fastInverseSqrt4 (cosSquared)));
            const auto shMagnitude = selectOrZero (_mm_cmpgt_ps (sinSquared, zero), _mm_mul_ps (sinSquared, fastInverseSqrt4 (sinSquared)));
            const auto sh = _mm_or_ps (_mm_andnot_ps (signBit, shMagnitude), _mm_and_ps (signBit, yi));

            store (p, downReField, _mm_mul_ps (_mm_add_ps (_mm_mul_ps (ch, yr), _mm_mul_ps (sh, yi)), sign));
            store (p, downImField, _mm_mul_ps (_mm_sub_ps (_mm_mul_ps (ch, yi), _mm_mul_ps (sh, yr)), sign));
        }
    }

    if (octaveUp)
        upSum = sumInBandOrder (lanes, upField);
    else
        downSum = sumInBandOrder (lanes, downReField);

    // Fields 9..18 back into the records: two 4 x 4 transposes and the last two as pairs.
    for (int p = 0; p < passes; ++p)
    {
        float* rows[width];

        for (int j = 0; j < width; ++j)
            rows[j] = reinterpret_cast<float*> (bank + width * p + j);

        for (int first : { state2ReField, lastReField })
        {
            auto f0 = load (p, first), f1 = load (p, first + 1), f2 = load (p, first + 2), f3 = load (p, first + 3);
            _MM_TRANSPOSE4_PS (f0, f1, f2, f3);
            _mm_storeu_ps (rows[0] + first, f0);
            _mm_storeu_ps (rows[1] + first, f1);
            _mm_storeu_ps (rows[2] + first, f2);
            _mm_storeu_ps (rows[3] + first, f3);
        }

        const auto im = load (p, downImField), sign = load (p, signField);
        const auto low = _mm_unpacklo_ps (im, sign), high = _mm_unpackhi_ps (im, sign);
        _mm_storel_pi (reinterpret_cast<__m64*> (rows[0] + downImField), low);
        _mm_storeh_pi (reinterpret_cast<__m64*> (rows[1] + downImField), low);
        _mm_storel_pi (reinterpret_cast<__m64*> (rows[2] + downImField), high);
        _mm_storeh_pi (reinterpret_cast<__m64*> (rows[3] + downImField), high);
    }
}
#endif

#if ORVEL_OCTAVE_AVX2
// The same frame eight bands wide, for processors with AVX2 (chosen at run time; the build
// itself targets baseline x86-64). Lane for lane the same operations as the scalar step, with
// no fused multiply-adds, so the output does not depend on the processor.
#define ORVEL_AVX2 __attribute__ ((target ("avx2")))

ORVEL_AVX2 inline void transpose8 (__m256 (&r)[8]) noexcept
{
    __m256 t[8], u[8];

    for (int i = 0; i < 4; ++i)
    {
        t[2 * i] = _mm256_unpacklo_ps (r[2 * i], r[2 * i + 1]);
        t[2 * i + 1] = _mm256_unpackhi_ps (r[2 * i], r[2 * i + 1]);
    }

    for (int i = 0; i < 2; ++i)
    {
        u[4 * i] = _mm256_shuffle_ps (t[4 * i], t[4 * i + 2], 0x44);
        u[4 * i + 1] = _mm256_shuffle_ps (t[4 * i], t[4 * i + 2], 0xEE);
        u[4 * i + 2] = _mm256_shuffle_ps (t[4 * i + 1], t[4 * i + 3], 0x44);
        u[4 * i + 3] = _mm256_shuffle_ps (t[4 * i + 1], t[4 * i + 3], 0xEE);
    }

    for (int i = 0; i < 4; ++i)
    {
        r[i] = _mm256_permute2f128_ps (u[i], u[i + 4], 0x20);
        r[i + 4] = _mm256_permute2f128_ps (u[i], u[i + 4], 0x31);
    }
}

ORVEL_AVX2 inline __m256 fastInverseSqrt8 (__m256 m) noexcept
{
    const auto estimate = _mm256_castsi256_ps (_mm256_sub_epi32 (_mm256_set1_epi32 (0x5F3759DF), _mm256_srli_epi32 (_mm256_castps_si256 (m), 1)));
    const auto correction = _mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (_mm256_set1_ps (0.5f), m), estimate), estimate);
    return _mm256_mul_ps (estimate, _mm256_sub_ps (_mm256_set1_ps (1.5f), correction));
}

ORVEL_AVX2 void stepBankEightWide (BandLanes* lanes, OctaveResonator* bank, float input, bool octaveUp, float& upSum, float& downSum) noexcept
{
    constexpr int groups = OctaveShifter::numBands / OctaveShifter::laneCount;

    const auto x = _mm256_set1_ps (input);
    const auto zero = _mm256_setzero_ps();
    const auto half = _mm256_set1_ps (0.5f);
    const auto signBit = _mm256_castsi256_ps (_mm256_set1_epi32 ((int) OctaveResonator::signBit));
    const int outputField = octaveUp ? upField : downReField;
    float sum = 0.0f;

    // Each group's bands join the sum one group later, read back from the copy: the
    // sum's chain of additions then runs alongside the next group's work.
    const float* pending = nullptr;

    // Two passes to a group of the copy.
    for (int g = 0; g < groups; ++g)
        for (int h = 0; h < OctaveShifter::laneCount; h += 8)
        {
            float* const f = lanes[g][0] + h;
            const auto load = [f] (int i) ORVEL_AVX2
            { return _mm256_loadu_ps (f + OctaveShifter::laneCount * i); };
            const auto store = [f] (int i, __m256 v) ORVEL_AVX2
            { _mm256_storeu_ps (f + OctaveShifter::laneCount * i, v); };

            if (pending != nullptr)
                for (int i = 0; i < 8; ++i)
                    sum += pending[i];

            pending = f + OctaveShifter::laneCount * outputField;

            const auto yr = _mm256_add_ps (_mm256_mul_ps (load (b0Field), x), load (state1ReField));
            const auto yi = load (state1ImField);
            const auto a1r = load (a1ReField), a1i = load (a1ImField), a2r = load (a2ReField), a2i = load (a2ImField);
            store (state1ReField, _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (load (b1ReField), x), _mm256_sub_ps (_mm256_mul_ps (a1r, yr), _mm256_mul_ps (a1i, yi))), load (state2ReField)));
            store (state1ImField, _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (load (b1ImField), x), _mm256_add_ps (_mm256_mul_ps (a1r, yi), _mm256_mul_ps (a1i, yr))), load (state2ImField)));
            store (state2ReField, _mm256_sub_ps (_mm256_mul_ps (load (b2ReField), x), _mm256_sub_ps (_mm256_mul_ps (a2r, yr), _mm256_mul_ps (a2i, yi))));
            store (state2ImField, _mm256_sub_ps (_mm256_mul_ps (load (b2ImField), x), _mm256_add_ps (_mm256_mul_ps (a2r, yi), _mm256_mul_ps (a2i, yr))));

            const auto crossed = _mm256_and_ps (_mm256_xor_ps (yi, load (lastImField)), _mm256_and_ps (_mm256_cmp_ps (yr, zero, _CMP_LT_OQ), signBit));
            const auto sign = _mm256_xor_ps (load (signField), crossed);
            store (signField, sign);
            store (lastReField, yr);
            store (lastImField, yi);

            const auto yr2 = _mm256_mul_ps (yr, yr);
            const auto yi2 = _mm256_mul_ps (yi, yi);
            const auto r = fastInverseSqrt8 (_mm256_add_ps (_mm256_add_ps (yr2, yi2), _mm256_set1_ps (1.0e-12f)));

            if (octaveUp)
            {
                store (upField, _mm256_mul_ps (_mm256_sub_ps (yr2, yi2), r));
            }
            else
            {
                const auto c = _mm256_mul_ps (_mm256_mul_ps (half, yr), r);
                const auto cosSquared = _mm256_add_ps (half, c);
                const auto sinSquared = _mm256_sub_ps (half, c);
                const auto ch = _mm256_and_ps (_mm256_cmp_ps (cosSquared, zero, _CMP_GT_OQ), _mm256_mul_ps (cosSquared, fastInverseSqrt8 (cosSquared)));
                const auto shMagnitude = _mm256_and_ps (_mm256_cmp_ps (sinSquared, zero, _CMP_GT_OQ), _mm256_mul_ps (sinSquared, fastInverseSqrt8 (sinSquared)));
                const auto sh = _mm256_or_ps (_mm256_andnot_ps (signBit, shMagnitude), _mm256_and_ps (signBit, yi));

                store (downReField, _mm256_mul_ps (_mm256_add_ps (_mm256_mul_ps (ch, yr), _mm256_mul_ps (sh, yi)), sign));
                store (downImField, _mm256_mul_ps (_mm256_sub_ps (_mm256_mul_ps (ch, yi), _mm256_mul_ps (sh, yr)), sign));
            }
        }

    for (int i = 0; i < 8; ++i)
        sum += pending[i];

    (octaveUp ? upSum : downSum) = sum;

    // Fields 9..16 back into the records through one 8 x 8 transpose, 17 and 18 as pairs.
    for (int g = 0; g < groups; ++g)
        for (int h = 0; h < OctaveShifter::laneCount; h += 8)
        {
            const float* const base = lanes[g][0] + h;
            const auto f = [base] (int i)
            { return base + OctaveShifter::laneCount * i; };
            float* rows[8];

            for (int j = 0; j < 8; ++j)
                rows[j] = reinterpret_cast<float*> (bank + OctaveShifter::laneCount * g + h + j);

            __m256 t[8];

            for (int i = 0; i < 8; ++i)
                t[i] = _mm256_loadu_ps (f (state2ReField + i));

            transpose8 (t);

            for (int j = 0; j < 8; ++j)
                _mm256_storeu_ps (rows[j] + state2ReField, t[j]);

            const auto im = _mm256_loadu_ps (f (downImField)), sign = _mm256_loadu_ps (f (signField));
            const auto low = _mm256_unpacklo_ps (im, sign), high = _mm256_unpackhi_ps (im, sign);
            const __m128 quarters[4] = { _mm256_castps256_ps128 (low), _mm256_castps256_ps128 (high), _mm256_extractf128_ps (low, 1), _mm256_extractf128_ps (high, 1) };

            for (int q = 0; q < 4; ++q)
            {
                _mm_storel_pi (reinterpret_cast<__m64*> (rows[2 * q] + downImField), quarters[q]);
                _mm_storeh_pi (reinterpret_cast<__m64*> (rows[2 * q + 1] + downImField), quarters[q]);
            }
        }
}

bool processorHasAvx2() noexcept
{
    static const bool hasAvx2 = __builtin_cpu_supports ("avx2");
    return hasAvx2;
}
// The same frame sixteen bands wide, for processors with AVX-512 (chosen at run time as well),
// with the same operations lane for lane as the eight-wide pass.
#define ORVEL_AVX512 __attribute__ ((target ("avx512f,avx512dq")))

ORVEL_AVX512 inline __m512 fastInverseSqrt16 (__m512 m) noexcept
{
    const auto estimate = _mm512_castsi512_ps (_mm512_sub_epi32 (_mm512_set1_epi32 (0x5F3759DF), _mm512_srli_epi32 (_mm512_castps_si512 (m), 1)));
    const auto correction = _mm512_mul_ps (_mm512_mul_ps (_mm512_mul_ps (_mm512_set1_ps (0.5f), m), estimate), estimate);
    return _mm512_mul_ps (estimate, _mm512_sub_ps (_mm512_set1_ps (1.5f), correction));
}

ORVEL_AVX512 void stepBankSixteenWide (BandLanes* lanes, OctaveResonator* bank, float input, bool octaveUp, float& upSum, float& downSum) noexcept
{
    constexpr int groups = OctaveShifter::numBands / 16;
    static_assert (OctaveShifter::laneCount == 16, "one group of the copy per pass");

    const auto x = _mm512_set1_ps (input);
    const auto zero = _mm512_setzero_ps();
    const auto half = _mm512_set1_ps (0.5f);
    const auto signBit = _mm512_castsi512_ps (_mm512_set1_epi32 ((int) OctaveResonator::signBit));
    const int outputField = octaveUp ? upField : downReField;
    float sum = 0.0f;

    // Two-register permutes that pair each band's halves in the write-back below.
    const auto firstPairs = _mm512_setr_epi32 (0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6, 7, 20, 21, 22, 23);
    const auto lastPairs = _mm512_setr_epi32 (8, 9, 10, 11, 24, 25, 26, 27, 12, 13, 14, 15, 28, 29, 30, 31);

    // For band 4q + r: its eight fields 9..16 from half q % 2 of the permute, then its pair.
    __m512i tailIndices[4][2];

    for (int q = 0; q < 4; ++q)
        for (int odd = 0; odd < 2; ++odd)
        {
            const int h = 8 * (q % 2), p = 16 + 4 * q + 2 * odd;
            tailIndices[q][odd] = _mm512_setr_epi32 (h, h + 1, h + 2, h + 3, h + 4, h + 5, h + 6, h + 7, p, p + 1, 0, 0, 0, 0, 0, 0);
        }

    // As in the eight-wide pass, each group joins the sum one group later; here each group
    // also goes back into its records at once, which keeps work beside the sum's chain.
    for (int g = 0; g <= groups; ++g)
    {
        if (g > 0)
            for (float v : lanes[g - 1][outputField])
                sum += v;

        if (g == groups)
            break;

        auto& f = lanes[g];
        const auto load = [&f] (int i) ORVEL_AVX512
        { return _mm512_loadu_ps (f[i]); };
        const auto store = [&f] (int i, __m512 v) ORVEL_AVX512
        { _mm512_storeu_ps (f[i], v); };

        const auto yr = _mm512_add_ps (_mm512_mul_ps (load (b0Field), x), load (state1ReField));
        const auto yi = load (state1ImField);
        const auto a1r = load (a1ReField), a1i = load (a1ImField), a2r = load (a2ReField), a2i = load (a2ImField);
        store (state1ReField, _mm512_add_ps (_mm512_sub_ps (_mm512_mul_ps (load (b1ReField), x), _mm512_sub_ps (_mm512_mul_ps (a1r, yr), _mm512_mul_ps (a1i, yi))), load (state2ReField)));
        store (state1ImField, _mm512_add_ps (_mm512_sub_ps (_mm512_mul_ps (load (b1ImField), x), _mm512_add_ps (_mm512_mul_ps (a1r, yi), _mm512_mul_ps (a1i, yr))), load (state2ImField)));
        store (state2ReField, _mm512_sub_ps (_mm512_mul_ps (load (b2ReField), x), _mm512_sub_ps (_mm512_mul_ps (a2r, yr), _mm512_mul_ps (a2i, yi))));
        store (state2ImField, _mm512_sub_ps (_mm512_mul_ps (load (b2ImField), x), _mm512_add_ps (_mm512_mul_ps (a2r, yi), _mm512_mul_ps (a2i, yr))));

        // A masked move gives the compare's "all ones or zero" and: signBit where yr < 0, else +0.
        const auto crossed = _mm512_and_ps (_mm512_xor_ps (yi, load (lastImField)), _mm512_maskz_mov_ps (_mm512_cmp_ps_mask (yr, zero, _CMP_LT_OQ), signBit));
        const auto sign = _mm512_xor_ps (load (signField), crossed);
        store (signField, sign);
        store (lastReField, yr);
        store (lastImField, yi);

        const auto yr2 = _mm512_mul_ps (yr, yr);
        const auto yi2 = _mm512_mul_ps (yi, yi);
        const auto r = fastInverseSqrt16 (_mm512_add_ps (_mm512_add_ps (yr2, yi2), _mm512_set1_ps (1.0e-12f)));

        if (octaveUp)
        {
            store (upField, _mm512_mul_ps (_mm512_sub_ps (yr2, yi2), r));
        }
        else
        {
            const auto c = _mm512_mul_ps (_mm512_mul_ps (half, yr), r);
            const auto cosSquared = _mm512_add_ps (half, c);
            const auto sinSquared = _mm512_sub_ps (half, c);
            const auto ch = _mm512_maskz_mov_ps (_mm512_cmp_ps_mask (cosSquared, zero, _CMP_GT_OQ), _mm512_mul_ps (cosSquared, fastInverseSqrt16 (cosSquared)));
            const auto shMagnitude = _mm512_maskz_mov_ps (_mm512_cmp_ps_mask (sinSquared, zero, _CMP_GT_OQ), _mm512_mul_ps (sinSquared, fastInverseSqrt16 (sinSquared)));
            const auto sh = _mm512_or_ps (_mm512_andnot_ps (signBit, shMagnitude), _mm512_and_ps (signBit, yi));

            store (downReField, _mm512_mul_ps (_mm512_add_ps (_mm512_mul_ps (ch, yr), _mm512_mul_ps (sh, yi)), sign));
            store (downImField, _mm512_mul_ps (_mm512_sub_ps (_mm512_mul_ps (ch, yi), _mm512_mul_ps (sh, yr)), sign));
        }

        // Fields 9..18 back into the records: 4 x 4 transposes within each 128-bit quarter,
        // a two-register permute pairs each band's halves and one more adds fields 17 and 18,
        // so each band takes one store (half as many as separate stores of 9..16 and 17..18).
        float* rows[16];

        for (int j = 0; j < 16; ++j)
            rows[j] = reinterpret_cast<float*> (bank + 16 * g + j);

        __m512 t[8], u[8];

        for (int i = 0; i < 4; ++i)
        {
            const auto a = _mm512_loadu_ps (f[state2ReField + 2 * i]), b = _mm512_loadu_ps (f[state2ReField + 2 * i + 1]);
            t[2 * i] = _mm512_unpacklo_ps (a, b);
            t[2 * i + 1] = _mm512_unpackhi_ps (a, b);
        }

        for (int i = 0; i < 2; ++i)
        {
            u[4 * i] = _mm512_shuffle_ps (t[4 * i], t[4 * i + 2], 0x44);
            u[4 * i + 1] = _mm512_shuffle_ps (t[4 * i], t[4 * i + 2], 0xEE);
            u[4 * i + 2] = _mm512_shuffle_ps (t[4 * i + 1], t[4 * i + 3], 0x44);
            u[4 * i + 3] = _mm512_shuffle_ps (t[4 * i + 1], t[4 * i + 3], 0xEE);
        }

        // Fields 17 and 18 of band 4q + r sit side by side in quarter q of pairs[r / 2], at 2 (r % 2).
        const auto im = _mm512_loadu_ps (f[downImField]);
        const __m512 pairs[2] = { _mm512_unpacklo_ps (im, sign), _mm512_unpackhi_ps (im, sign) };

        // u[k] holds fields 9..12 and u[4 + k] fields 13..16 of band 4q + k in quarter q. Each
        // band's ten fields then go back in one masked store.
        for (int k = 0; k < 4; ++k)
        {
            const __m512 halves[2] = { _mm512_permutex2var_ps (u[k], firstPairs, u[4 + k]), _mm512_permutex2var_ps (u[k], lastPairs, u[4 + k]) };

            for (int q = 0; q < 4; ++q)
            {
                const auto band = _mm512_permutex2var_ps (halves[q / 2], tailIndices[q][k % 2], pairs[k / 2]);
                _mm512_mask_storeu_ps (rows[4 * q + k] + state2ReField, 0x3FF, band);
            }
        }
    }

    (octaveUp ? upSum : downSum) = sum;
}

bool processorHasAvx512() noexcept
{
    static const bool hasAvx512 = __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq");
    return hasAvx512;
}

#endif

float bandCentre (int k) noexcept
{
    return 480.0f * std::pow (2.0f, 0.027f * (float) k) - 420.0f;
}
} // namespace

void OctaveShifter::reset (float fs) noexcept
{
    sampleRate = fs;
    designBank (fs / 6.0f);

    signalDecimator.clear();
    feedbackDecimator.clear();
    interpolator.clear();
    lookAheadBothDecimators();

    std::fill (std::begin (frameMono), std::end (frameMono), 0.0f);
    std::fill (std::begin (frameInL), std::end (frameInL), 0.0f);
    std::fill (std::begin (frameInR), std::end (frameInR), 0.0f);
    std::fill (std::begin (frameFeedback), std::end (frameFeedback), 0.0f);
    std::fill (std::begin (frameOutL), std::end (frameOutL), 0.0f);
    std::fill (std::begin (frameOutR), std::end (frameOutR), 0.0f);
    frameIndex = 0;
    upSum = downSum = 0.0f;
    smoothState = 0.0f;

    // The pole itself, not one minus it.
    smoothingCoefficient = (float) std::exp (-2.0 * 3.14159265358979323846 * 5000.0 / (double) fs);

    enabled = false;
    octaveUp = 1;
    level = 1.0f;
    dryLevel = 0.5f;
    feedbackGain = 0.0f;
}

void OctaveShifter::clearFeedback() noexcept
{
    feedbackDecimator.clear();
    feedbackAhead = lookAhead (feedbackDecimator);
    std::fill (std::begin (frameFeedback), std::end (frameFeedback), 0.0f);
}

void OctaveShifter::designBank (float decimatedRate) noexcept
{
    for (int k = 0; k < numBands; ++k)
    {
        const float centre = bandCentre (k);
        const float up = bandCentre (k + 1) - centre;
        const float down = centre - bandCentre (k - 1);

        // The harmonic mean of the spacings to both neighbours.
        const float bandwidth = 2.0f * down * up / (down + up);

        bank[k].design (centre, bandwidth, decimatedRate);

        const auto* fields = reinterpret_cast<const float*> (bank + k);

        for (int i = 0; i < fieldsPerBand; ++i)
            bandLanes()[k / laneCount][i][k % laneCount] = fields[i];
    }

    upSum = downSum = 0.0f;
}

OctaveShifter::DecimatorLookahead OctaveShifter::lookAhead (const OctaveFilterState& state) noexcept
{
    float d3[4];
    evaluateD3Pair (state.wideByAge()).store (d3);

    // The half band over the narrow history as the frame's two pushes will leave it; it
    // reads ages 1..15 only, so not the second D3 output, which goes in at age 0.
    float narrow[OctaveFilterState::narrowSize];
    narrow[0] = d3[0];
    narrow[1] = d3[3];
    std::copy (state.narrowByAge(), state.narrowByAge() + OctaveFilterState::narrowSize - 2, narrow + 2);

    return { d3[3], d3[0], evaluateHalfBand (narrow) };
}

float OctaveShifter::decimate (OctaveFilterState& state, const float* in, const DecimatorLookahead& ahead) noexcept
{
    for (int i = 0; i < 3; ++i)
        state.pushWide (in[i]);

    state.pushNarrow (ahead.first);

    for (int i = 3; i < 6; ++i)
        state.pushWide (in[i]);

    state.pushNarrow (ahead.second);
    return ahead.output;
}

float OctaveShifter::decimate (OctaveFilterState& state, const float* in) noexcept
{
    return decimate (state, in, lookAhead (state));
}

OctaveShifter::BandLanes* OctaveShifter::bandLanes() noexcept
{
    const auto address = reinterpret_cast<std::uintptr_t> (laneStorage);
    return reinterpret_cast<BandLanes*> ((address + 63) & ~std::uintptr_t (63));
}

void OctaveShifter::processBank (float x) noexcept
{
    upSum = downSum = 0.0f;

#if defined(__SSE2__)
    static_assert (numBands % laneCount == 0, "the bank runs in groups of sixteen");

#if ORVEL_OCTAVE_AVX2
    if (processorHasAvx512())
    {
        stepBankSixteenWide (bandLanes(), bank, x, octaveUp != 0, upSum, downSum);
        return;
    }

    if (processorHasAvx2())
    {
        stepBankEightWide (bandLanes(), bank, x, octaveUp != 0, upSum, downSum);
        return;
    }
#endif

    stepBankFourWide (bandLanes(), bank, x, octaveUp != 0, upSum, downSum);
#else
    for (auto& band : bank)
    {
        band.step (x);
        const float yr = band.lastOutput.re;
        const float yi = band.lastOutput.im;
        const float r = fastInverseSqrt (yr * yr + yi * yi + 1.0e-12f);

        if (octaveUp != 0)
        {
            // |y| cos 2phi: the phase doubled, the magnitude kept.
            band.upOutput = (yr * yr - yi * yi) * r;
            upSum += band.upOutput;
        }
        else
        {
            // (ch, sh) = (cos phi/2, sin phi/2) from the half-angle formulas.
            const float c = 0.5f * yr * r;
            const float cosSquared = 0.5f + c;
            const float sinSquared = 0.5f - c;
            const float ch = cosSquared > 0.0f ? cosSquared * fastInverseSqrt (cosSquared) : 0.0f;
            const float sh = std::copysign (sinSquared > 0.0f ? sinSquared * fastInverseSqrt (sinSquared) : 0.0f, yi);

            band.downOutput = { (ch * yr + sh * yi) * band.downSign,
                                (ch * yi - sh * yr) * band.downSign };
            downSum += band.downOutput.re;
        }
    }
#endif
}

void OctaveShifter::interpolate (float x, float* out) noexcept
{
    float halves[4];
    evaluateI2Pair (interpolator.wideByAge()).store (halves);
    evaluateI3Frame (interpolator.narrowByAge(), out);

    interpolator.pushWide (x);
    interpolator.pushNarrow (halves[1]);
    interpolator.pushNarrow (halves[0]);
}

void OctaveShifter::endFrame() noexcept
{
    const float s = decimate (signalDecimator, frameMono, signalAhead);

    // Each pass may be louder than the last; limit what re-enters the bank.
    const float f = std::clamp (decimate (feedbackDecimator, frameFeedback, feedbackAhead) * feedbackGain, -1.0f, 1.0f);

    processBank (s + f);
    const float b = octaveUp != 0 ? upSum : downSum;

    float shifted[frameLength];
    interpolate (2.0f * b, shifted);

    for (int n = 0; n < frameLength; ++n)
    {
        smoothState = (1.0f - smoothingCoefficient) * shifted[n] + smoothingCoefficient * smoothState;
        frameOutL[n] = dryLevel * frameInL[n] + level * smoothState;
        frameOutR[n] = dryLevel * frameInR[n] + level * smoothState;
    }

    lookAheadBothDecimators();
}

void OctaveShifter::lookAheadBothDecimators() noexcept
{
    signalAhead = lookAhead (signalDecimator);
    feedbackAhead = lookAhead (feedbackDecimator);
}
