#pragma once

/**
    A sine oscillator made of two multiplies per sample.

    The rotation updates the cosine with the already updated sine, which keeps
    the amplitude stable for ever; with step = 2 sin (pi f / fs) it runs at f Hz.
    The output is `sine`.
*/
struct SineOscillator
{
    void tick() noexcept
    {
        sine += step * cosine;
        cosine -= step * sine;
    }

    float sine = 0.0f;
    float cosine = 1.0f;
    float step = 0.0f;
};
