#include "LofiAlgorithm.h"

namespace
{
float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }

float holdIncrementFor (float x, float sampleRate) noexcept
{
    // 48 kHz down to 2 kHz; at or above the line's own rate every sample latches.
    return std::clamp (48000.0f * std::pow (1.0f / 24.0f, x) / sampleRate, 0.0f, 1.0f);
}
} // namespace

void LofiAlgorithm::prepare (float fs) noexcept
{
    sampleRate = fs;

    for (auto& channel : channels)
    {
        channel.line.clear();
        channel.feedbackFilter.state = 0.0f;
        channel.feedbackFilter.coefficient = OnePole::coefficientFor (20000.0f, fs);
        channel.heldSample = 0.0f;
        channel.reversePhase = 0.0f;
    }

    // Half a period apart, so the two channels' steps do not coincide.
    channels[0].holdPhase = 0.0f;
    channels[1].holdPhase = 0.5f;

    smoother.reset (0.4f * fs, fs);
    feedback = 0.4f;
    quantStep = std::exp2 (-10.8f);
    quantScale = 1.0f / quantStep;
    holdIncrement = holdIncrementFor (0.35f, fs);
    pingPong = false;
    reverse = false;
}

void LofiAlgorithm::setTime (float ms, bool jump) noexcept
{
    smoother.setTarget (std::clamp (ms, 20.0f, 2000.0f) * 0.001f * sampleRate, jump);
}

void LofiAlgorithm::setFeedback (float x) noexcept
{
    feedback = 1.05f * clamp01 (x);
}

void LofiAlgorithm::setModRate (float x) noexcept
{
    // 16 bits down to 4 over -1..1: the step is 2^(1 - bits).
    quantStep = modRateCache.get (x, 0.0f, [x]
                                  { return std::exp2 (-(15.0f - 12.0f * clamp01 (x))); });
    quantScale = 1.0f / quantStep;
}

void LofiAlgorithm::setModDepth (float x) noexcept
{
    holdIncrement = modDepthCache.get (x, sampleRate, [this, x]
                                       { return holdIncrementFor (clamp01 (x), sampleRate); });
}

void LofiAlgorithm::setTone (float x) noexcept
{
    const float coefficient = toneCache.get (x, sampleRate, [this, x]
                                             { return OnePole::coefficientFor (2000.0f * std::pow (10.0f, clamp01 (x)), sampleRate); });

    for (auto& channel : channels)
        channel.feedbackFilter.coefficient = coefficient;
}

void LofiAlgorithm::setPingPong (bool on) noexcept
{
    pingPong = on;
}

void LofiAlgorithm::setReverse (bool on) noexcept
{
    // Only a fresh switch-on restarts the heads; the same setting every block must not.
    if (on && ! reverse)
        for (auto& channel : channels)
            channel.reversePhase = 0.0f;

    reverse = on;
}

// Inline: it runs for both channels of every sample.
inline float LofiAlgorithm::crushChannel (Channel& channel, float d) noexcept
{
    const float v = reverse ? readReverse (channel.line, channel.reversePhase, d, 0.0f)
                            : readSmoothed (channel.line, smoother, std::clamp (d, 4.0f, DelayLine::maxReadDelay) - d);

    // Nearest step; a value halfway between two goes up.
    const float q = std::floor (v * quantScale + 0.5f) * quantStep;

    channel.holdPhase += holdIncrement;

    if (channel.holdPhase >= 1.0f)
    {
        channel.heldSample = q;
        channel.holdPhase -= 1.0f;
    }

    return channel.heldSample;
}

void LofiAlgorithm::process (float inL, float inR, float& outL, float& outR) noexcept
{
    smoother.tick();
    const float d = smoother.activeDelay();

    const float yL = crushChannel (channels[0], d);
    const float fbL = channels[0].feedbackFilter.process (yL) * feedback;

    const float yR = crushChannel (channels[1], d);
    const float fbR = channels[1].feedbackFilter.process (yR) * feedback;

    // The clamp bounds a runaway loop (feedback above 1) without shaping normal levels.
    channels[0].line.write (std::clamp (inL + (pingPong ? fbR : fbL), -4.0f, 4.0f));
    channels[1].line.write (std::clamp (inR + (pingPong ? fbL : fbR), -4.0f, 4.0f));

    outL = yL;
    outR = yR;
}
