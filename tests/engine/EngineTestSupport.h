#pragma once

#include "engine/DualDelayEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace orvel_test
{
constexpr float testRate = 48000.0f;

/** Bit pattern of a float: "bit-identical" means these are equal. */
inline uint32_t bitsOf (float x)
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

/** Reproducible noise in -amplitude..amplitude. */
inline std::vector<float> noise (size_t count, uint32_t seed, float amplitude = 0.5f)
{
    std::vector<float> out (count);

    for (auto& x : out)
    {
        seed = seed * 1664525u + 1013904223u;
        x = amplitude * ((float) (int32_t) seed * 4.656613e-10f);
    }

    return out;
}

constexpr double twoPi = 6.283185307179586;

/** A one-pole coefficient for a cut-off, clamp (1 - exp (-2 pi f / fs), 0, 1), worked out in double. */
inline double onePoleFor (double hz, double fs) { return std::clamp (1.0 - std::exp (-twoPi * hz / fs), 0.0, 1.0); }

/** Pole of a smoothed setting with time constant tau, exp (-1 / (tau fs)), in double. */
inline double poleFor (double seconds, double fs) { return std::exp (-1.0 / (seconds * fs)); }

/** Step of the 30 ms delay-time glide, in double. */
inline double glideStepFor (double fs) { return 1.0 - std::exp (-33.333336 / fs); }

/**
    A straight line written sample by sample into a delay line: r (k) = start + slope * k for the
    k-th write. The cubic read is exact on a straight line, so a read made before write n returns
    r (n - d) and gives back the read position d.
*/
struct Ramp
{
    double start, slope;

    float at (int k) const { return (float) (start + slope * k); }
    double valueAt (double k) const { return start + slope * k; }
    /** The delay at which a read taken before write n found the value y. */
    double delayOf (float y, int n) const { return (double) n - ((double) y - start) / slope; }
};

/** The delay-time smoother written out in double: glide, jump crossfade and its end. */
struct ModelSmoother
{
    double current, next, target, progress = 1.0, increment, oldGain = 1.0, newGain = 0.0, step;

    ModelSmoother (double delay, double fs)
        : current (delay), next (delay), target (delay), increment (1.0 / (0.04 * fs)), step (glideStepFor (fs)) {}

    void setTarget (double value, bool jump)
    {
        target = value;

        if (! jump)
            return;

        const double ref = progress < 1.0 ? next : current;

        if (0.01 * ref > std::abs (value - ref))
            return;

        if (progress < 1.0)
        {
            if (progress <= 2.0 * increment)
                next = value;

            return;
        }

        next = value;
        progress = 0.0;
        oldGain = 1.0;
        newGain = 0.0;
    }

    void tick()
    {
        if (progress >= 1.0)
        {
            current += (target - current) * step;
            return;
        }

        progress += increment;

        if (progress >= 1.0)
        {
            current = next;
            progress = 1.0;
            oldGain = 1.0;
            newGain = 0.0;
            return;
        }

        newGain = std::sqrt (progress);
        oldGain = std::sqrt (1.0 - progress);
        next += (target - next) * step;
    }

    double activeDelay() const { return progress < 1.0 ? next : current; }
};

/** Digital with everything that colours or moves the echo switched off. */
inline EngineParams plainDigital()
{
    EngineParams p;
    p.algo = 0;
    p.feedback = 0.0f;
    p.mod_depth = 0.0f;
    p.tone = 1.0f;
    p.tail = 0.0f;
    p.wet = 1.0f;
    p.dry = 0.0f;
    return p;
}

/** Normalised time for a delay in ms (the inverse of 20 * 100^x). */
inline float timeFor (float ms) { return 0.5f * std::log10 (ms / 20.0f); }

inline std::unique_ptr<DelayEngine> preparedEngine (const EngineParams& p, float fs = testRate)
{
    auto engine = std::make_unique<DelayEngine>();
    engine->params = p;
    engine->prepare (fs);
    return engine;
}

inline std::unique_ptr<DualDelayEngine> preparedDual (const EngineParams& a, const EngineParams& b, float fs = testRate)
{
    auto dual = std::make_unique<DualDelayEngine>();
    dual->engineA.params = a;
    dual->engineB.params = b;
    dual->prepare (fs);
    return dual;
}
} // namespace orvel_test
