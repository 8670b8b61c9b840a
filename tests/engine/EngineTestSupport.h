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

/** A delay line written out in double: the same cubic read, on a history that only grows. */
struct ModelLine
{
    std::vector<double> history;

    void write (double x) { history.push_back (x); }

    /** The sample k writes ago; nothing was written before the first write. */
    double ago (long k) const
    {
        const long index = (long) history.size() - k;
        return index >= 0 && index < (long) history.size() ? history[(size_t) index] : 0.0;
    }

    double readCubic (double delay) const
    {
        const double d = std::clamp (delay, 1.0, 393212.0);
        const auto i = (long) d;
        const double f = d - (double) i;
        const double y0 = ago (i), y1 = ago (i + 1), y2 = ago (i + 2), ym1 = ago (i - 1);
        const double c = 0.5 * (y1 - ym1), v = y0 - y1, w = c + v, a = w + v + 0.5 * (y2 - y0), b = w + a;
        return ((a * f - b) * f + c) * f + y0;
    }

    /** Two windowed heads half a cycle apart; the phase steps as the float it is in the engine. */
    double readReverse (float& phase, double activeDelay, double offset) const
    {
        const double h = std::clamp (activeDelay, 480.0, 196600.0);

        if ((phase += (float) (1.0 / h)) >= 1.0f)
            phase -= 1.0f;

        const double second = phase, first = phase >= 0.5f ? second - 0.5 : second + 0.5;
        double sum = 0.0;

        for (const double q : { first, second })
            sum += 4.0 * q * (1.0 - q) * readCubic (std::clamp (2.0 * q * h + offset + 4.0, 4.0, 393212.0));

        return sum;
    }
};

/** The parabolic sine 4u (1 - |u|), u = 2 phase - 1: 0 at phase 0 and 0.5, -1 at 0.25, +1 at 0.75. */
inline double parabolicSine (double phase)
{
    const double u = 2.0 * phase - 1.0;
    return 4.0 * u * (1.0 - std::abs (u));
}

/** An oscillator phase stepped as the float it is in the engine, wrapping at 1. */
inline float advancePhase (float& phase, float increment)
{
    if ((phase += increment) >= 1.0f)
        phase -= 1.0f;

    return phase;
}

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
