#include "DualDelayEngine.h"

#include <cmath>

namespace
{
constexpr float halfPi = 1.5707964f;
constexpr float sqrt2 = 1.4142135f;
constexpr float panGlide = 0.005f; // a 200-sample time constant
} // namespace

float DualDelayEngine::panGainLeft (float pan) noexcept { return std::cos (pan * halfPi) * sqrt2; }
float DualDelayEngine::panGainRight (float pan) noexcept { return std::sin (pan * halfPi) * sqrt2; }

void DualDelayEngine::PanGains::recompute (float newPan) noexcept
{
    pan = newPan;
    left = panGainLeft (newPan);
    right = panGainRight (newPan);
}

void DualDelayEngine::prepare (float fs) noexcept
{
    sampleRate = fs;
    engineA.prepare (fs);
    engineB.prepare (fs);
    smoothedPanA = smoothedPanB = 0.5f;
}

void DualDelayEngine::setSpillover (bool enabled, float, float) noexcept
{
    spilloverEnabled = enabled;
}

void DualDelayEngine::processBypassed (float inL, float inR, float& outL, float& outR) noexcept
{
    // Engines still switched on are frozen here; only running tails advance.
    const bool tailA = spilloverEnabled && engineA.core.tailCountdown > 0;
    const bool tailB = spilloverEnabled && engineB.core.tailCountdown > 0;

    if (! (tailA || tailB))
    {
        outL = inL;
        outR = inR;
        return;
    }

    float aL = 0.0f, aR = 0.0f, bL = 0.0f, bR = 0.0f;

    if (tailA)
        engineA.core.processTail (aL, aR);

    if (tailB)
        engineB.core.processTail (bL, bR);

    outL = (aL + inL) + bL;
    outR = (aR + inR) + bR;
}

void DualDelayEngine::processSample (float inL, float inR, float& outL, float& outR) noexcept
{
    if (masterBypass)
    {
        processBypassed (inL, inR, outL, outR);
        return;
    }

    // A NaN or infinite sample from upstream would stay in the rings, filters
    // and resonators until the next prepare; as silence it leaves no trace.
    inL = std::isfinite (inL) ? inL : 0.0f;
    inR = std::isfinite (inR) ? inR : 0.0f;

    smoothedPanA += (engineA.params.pan - smoothedPanA) * panGlide;
    smoothedPanB += (engineB.params.pan - smoothedPanB) * panGlide;

    gainsA.update (smoothedPanA);
    gainsB.update (smoothedPanB);
    const float gLA = gainsA.left, gRA = gainsA.right;
    const float gLB = gainsB.left, gRB = gainsB.right;

    float aL, aR, bL, bR;
    engineA.processSample (inL, inR, aL, aR);

    if (seriesRouting == 0)
    {
        engineB.processSample (inL, inR, bL, bR);
        outL = (gLA * aL + gLB * bL) * masterLevel;
        outR = (gRA * aR + gRB * bR) * masterLevel;
    }
    else
    {
        // In series A's pan sits between the engines.
        engineB.processSample (gLA * aL, gRA * aR, bL, bR);
        outL = gLB * bL * masterLevel;
        outR = gRB * bR * masterLevel;
    }
}
