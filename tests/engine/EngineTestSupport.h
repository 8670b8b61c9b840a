#pragma once

#include "engine/DualDelayEngine.h"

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
