#pragma once

#include <algorithm>
#include <cmath>

/** The one-pole low-pass used throughout the engine: state += (x - state) * coefficient. */
struct OnePole
{
    static float coefficientFor (float frequency, float sampleRate) noexcept
    {
        constexpr float twoPi = 6.2831855f;
        return std::clamp (1.0f - std::exp (-twoPi * frequency / sampleRate), 0.0f, 1.0f);
    }

    float process (float x) noexcept
    {
        state += (x - state) * coefficient;
        return state;
    }

    float state = 0.0f;
    float coefficient = 0.0f;
};
