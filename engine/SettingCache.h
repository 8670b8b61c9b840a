#pragma once

#include <cstdint>
#include <cstring>

/** Whether two floats have the same bit pattern: unlike ==, it tells -0 from +0 and matches a NaN. */
inline bool sameBits (float a, float b) noexcept
{
    uint32_t x, y;
    std::memcpy (&x, &a, sizeof (x));
    std::memcpy (&y, &b, sizeof (y));
    return x == y;
}

/**
    The last result of a costly mapping of one setting (a power, an exponential).

    The processor pushes every setting once per block, changed or not; with this
    an unchanged value costs a comparison instead of the mapping. The key is the
    bit pattern of the setting and of the sample rate, so the cached result is
    only ever handed back for exactly the inputs it was computed from.
*/
class SettingCache
{
public:
    /** The mapping's result for x at this rate; mapping() runs only when either differs from last time. */
    template <typename Mapping>
    float get (float x, float sampleRate, Mapping&& mapping) noexcept
    {
        if (! (filled && sameBits (x, lastInput) && sameBits (sampleRate, lastRate)))
        {
            lastResult = mapping();
            lastInput = x;
            lastRate = sampleRate;
            filled = true;
        }

        return lastResult;
    }

private:
    float lastInput = 0.0f;
    float lastRate = 0.0f;
    float lastResult = 0.0f;
    bool filled = false;
};
