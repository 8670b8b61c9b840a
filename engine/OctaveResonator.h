#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

/** A complex value, stored as (real, imaginary). */
struct OctaveComplex
{
    float re = 0.0f;
    float im = 0.0f;
};

/**
    The fast inverse square root: a bit-pattern estimate and one Newton step.

    About 0.2 % accurate, which is plenty for normalising a band's phasor and
    much cheaper than a division and a square root per band.
*/
inline float fastInverseSqrt (float m) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &m, sizeof (bits));
    bits = 0x5F3759DFu - (bits >> 1);

    float y;
    std::memcpy (&y, &bits, sizeof (y));
    return y * (1.5f - 0.5f * m * y * y);
}

/**
    One narrow complex band-pass of the octave shifter's filter bank.

    It is a Butterworth low-pass biquad whose z^-1 and z^-2 terms are rotated
    to the band's centre, so a real input comes out as an analytic (complex)
    signal whose phase can be doubled or halved. It runs in transposed direct
    form II and tracks when its phase wraps, so the half-angle output stays
    continuous.
*/
struct OctaveResonator
{
    /** Designs the coefficients in double precision and clears the state. */
    void design (float centreHz, float bandwidthHz, float decimatedRate) noexcept;

    /** One sample of real input; the complex output is left in lastOutput. */
    void step (float x) noexcept
    {
        const float yr = b0 * x + state1.re;
        const float yi = state1.im;

        state1.re = b1.re * x - (a1.re * yr - a1.im * yi) + state2.re;
        state1.im = b1.im * x - (a1.re * yi + a1.im * yr) + state2.im;
        state2.re = b2.re * x - (a2.re * yr - a2.im * yi);
        state2.im = b2.im * x - (a2.re * yi + a2.im * yr);

        // The phase jumped between +pi and -pi: flip the half-angle branch. Branch-free,
        // as on noisy input the wraps come at random and would defeat prediction.
        const uint32_t crossed = (bitsOf (yi) ^ bitsOf (lastOutput.im)) & (yr < 0.0f ? signBit : 0u);
        downSign = floatFromBits (bitsOf (downSign) ^ crossed);

        lastOutput = { yr, yi };
    }

    static constexpr uint32_t signBit = 0x80000000u;

    static uint32_t bitsOf (float x) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }

    static float floatFromBits (uint32_t bits) noexcept
    {
        float x;
        std::memcpy (&x, &bits, sizeof (x));
        return x;
    }

    float b0 = 0.0f;
    OctaveComplex b1, b2;
    OctaveComplex a1, a2;
    OctaveComplex state2;
    OctaveComplex state1;
    OctaveComplex lastOutput;
    float upOutput = 0.0f;
    OctaveComplex downOutput;
    float downSign = 1.0f;
};
