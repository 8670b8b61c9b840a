/*
 * Runs a modulated stereo delay one sample at a time. process steps the shared time smoother once,
 * has readChannel fetch both echoes, low-passes and scales them into feedback, and writes both
 * lines last, because with ping-pong each line needs the other channel's echo. The setters convert
 * knob values to per-sample units with sampleRate, so prepare comes first, and the settings it
 * puts back to defaults must be sent again afterwards.
 */
#include "DigitalAlgorithm.h"

namespace
{
constexpr float twoPi = 6.2831855f;

float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }

// One-pole low-pass coefficient: 20 kHz at 48 kHz gives about 0.93, so even the widest tone
// setting still filters a little.
float toneCoefficientFor (float cutoff, float sampleRate) noexcept
{
    return std::clamp (1.0f - std::exp (-twoPi * cutoff / sampleRate), 0.0f, 1.0f);
}
} // namespace

void DigitalAlgorithm::prepare (float fs) noexcept
{
    sampleRate = fs;

    for (auto* channel : { &left, &right })
    {
        channel->line.clear();
        channel->toneState = 0.0f;
        channel->toneCoefficient = toneCoefficientFor (20000.0f, fs);
        channel->reversePhase = 0.0f;
    }

    // A quarter cycle apart, so the modulation widens rather than pans.
    left.lfoPhase = 0.0f;
    right.lfoPhase = 0.25f;

    smoother.reset (0.4f * fs, fs);
    feedback = 0.35f;
    modDepthSamples = 0.0f;
    modRateIncrement = 0.0f;
    pingPong = false;
    reverse = false;
}

void DigitalAlgorithm::setTime (float ms, bool jump) noexcept
{
    smoother.setTarget (std::clamp (ms, 20.0f, 2000.0f) * 0.001f * sampleRate, jump);
}

void DigitalAlgorithm::setFeedback (float x) noexcept
{
    // Full knob gives 1.05, so the loop can grow until the clamp in process holds it.
    feedback = clamp01 (x) * 1.05f;
}

void DigitalAlgorithm::setModRate (float x) noexcept
{
    // Exponential sweep in cycles per sample: 0.05 Hz at 0, about 0.63 Hz at 0.5, 8 Hz at 1.
    modRateIncrement = modRateCache.get (x, sampleRate, [this, x]
                                         { return 0.05f * std::pow (160.0f, clamp01 (x)) / sampleRate; });
}

void DigitalAlgorithm::setModDepth (float x) noexcept
{
    modDepthSamples = clamp01 (x) * 10.0f * 0.001f * sampleRate;
}

void DigitalAlgorithm::setTone (float x) noexcept
{
    const float coefficient = toneCache.get (x, sampleRate, [this, x]
                                             { return toneCoefficientFor (2000.0f * std::pow (10.0f, clamp01 (x)), sampleRate); });
    left.toneCoefficient = coefficient;
    right.toneCoefficient = coefficient;
}

void DigitalAlgorithm::setPingPong (bool on) noexcept
{
    pingPong = on;
}

void DigitalAlgorithm::setReverse (bool on) noexcept
{
    // Only a fresh switch-on restarts the heads; the same setting every block must not.
    if (on && ! reverse)
    {
        left.reversePhase = 0.0f;
        right.reversePhase = 0.0f;
    }

    reverse = on;
}

// Inline: it runs for both channels of every sample.
inline float DigitalAlgorithm::readChannel (Channel& channel, float d) noexcept
{
    float m = d;

    // At zero depth both phases stand still, so the gap between the channels survives until
    // modulation returns.
    if (modDepthSamples > 0.0f)
    {
        channel.lfoPhase += modRateIncrement;

        if (channel.lfoPhase >= 1.0f)
            channel.lfoPhase -= 1.0f;

        // Parabolic sine: cheap, smooth, and exactly +-1 at its peaks.
        const float u = 2.0f * channel.lfoPhase - 1.0f;
        // Phase 0.75 gives u = 0.5, hence d plus the full depth; phase 0.25 gives d minus it.
        m = d + modDepthSamples * 4.0f * u * (1.0f - std::abs (u));
    }

    // The limits apply to the absolute read position; d comes off again because both readers take
    // a displacement.
    const float offset = std::clamp (m, 4.0f, DelayLine::maxReadDelay) - d;

    return reverse ? readReverse (channel.line, channel.reversePhase, d, offset)
                   : readSmoothed (channel.line, smoother, offset);
}

void DigitalAlgorithm::process (float inL, float inR, float& outL, float& outR) noexcept
{
    smoother.tick();
    const float d = smoother.activeDelay();

    const float yL = readChannel (left, d);
    left.toneState += (yL - left.toneState) * left.toneCoefficient;
    const float fbL = left.toneState * feedback;

    const float yR = readChannel (right, d);
    right.toneState += (yR - right.toneState) * right.toneCoefficient;
    const float fbR = right.toneState * feedback;

    // The clamp bounds a runaway loop (feedback above 1) without shaping normal levels.
    left.line.write (std::clamp ((pingPong ? fbR : fbL) + inL, -4.0f, 4.0f));
    right.line.write (std::clamp ((pingPong ? fbL : fbR) + inR, -4.0f, 4.0f));

    outL = yL;
    outR = yR;
}
