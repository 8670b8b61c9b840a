#pragma once

#include <cmath>

/**
    A second-order IIR section in transposed direct form II.

    The coefficients are normalised by a0. States that decay below 1e-24 are
    flushed to zero, so long tails never reach denormal numbers. Redesigning a
    filter replaces the coefficients and keeps the state, so a cut-off can move
    while audio runs through it.
*/
struct Biquad
{
    float process (float x) noexcept
    {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;

        if (std::abs (z1) < 1.0e-24f)
            z1 = 0.0f;

        if (std::abs (z2) < 1.0e-24f)
            z2 = 0.0f;

        return y;
    }

    void reset() noexcept { z1 = z2 = 0.0f; }

    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;
};

/** The audio-EQ-cookbook low-pass; the cut-off is kept within 10 Hz..0.45 fs and Q within 0.1..4. */
void designLowPass (Biquad& filter, float sampleRate, float frequency, float q) noexcept;
