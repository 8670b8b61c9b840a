#pragma once

/** The [3/2] Pade approximation of tanh, which meets +-1 at +-3 and stays there. */
inline float softClip (float x) noexcept
{
    if (x < -3.0f)
        return -1.0f;

    if (x > 3.0f)
        return 1.0f;

    return x * (x * x + 27.0f) / (27.0f + 9.0f * x * x);
}
