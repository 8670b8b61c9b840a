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

/**
    The argument a fan-out setter last passed on to its algorithms.

    The core hands every setting to all nine algorithms once per block, changed
    or not. What they make of it depends on the argument alone (a mapping of
    it, a flag), so while the argument stays the same bit for bit and nothing
    has reset the algorithms, passing it on again would only rewrite the values
    they already hold.
*/
class ForwardedSetting
{
public:
    /** Whether x must be passed on: it differs from the last one, or none was since the last forget(). Remembers x. */
    bool changes (float x) noexcept
    {
        if (held && sameBits (x, last))
            return false;

        last = x;
        held = true;
        return true;
    }

    /** After the algorithms were reset, the next argument is passed on whatever it is. */
    void forget() noexcept { held = false; }

private:
    float last = 0.0f;
    bool held = false;
};
