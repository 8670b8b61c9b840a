/*
 * Runs a stereo delay whose input fades in once it crosses a level threshold, so notes swell up
 * before they reach the delay line. For each sample an envelope follower steers a gate, the gate
 * scales the input, and the result plus low-passed feedback goes into the channel's line. Both
 * channels share the delay-time smoother and the settings. The setters that map times or
 * frequencies rely on the sample rate stored by prepare, which also puts the settings back to
 * their defaults.
 */
#include "SwellAlgorithm.h"

namespace
{
float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }

// The rate is in 1/seconds, not Hz: with no factor of 2 pi, its inverse is the time constant.
float onePoleFor (float rate, float sampleRate) noexcept
{
    return std::clamp (1.0f - std::exp (-rate / sampleRate), 0.0f, 1.0f);
}

float swellAttackFor (float x, float sampleRate) noexcept
{
    const float attackMs = 10.0f * std::pow (200.0f, x); // 10 ms to 2 s
    return std::clamp (1.0f - std::exp (-1000.0f / (attackMs * sampleRate)), 0.0f, 1.0f);
}
} // namespace

void SwellAlgorithm::prepare (float fs) noexcept
{
    sampleRate = fs;

    for (auto& channel : channels)
    {
        channel.line.clear();
        channel.feedbackFilter.state = 0.0f;
        channel.feedbackFilter.coefficient = OnePole::coefficientFor (20000.0f, fs);
        channel.envelope = 0.0f;
        channel.gate = 0.0f;
        channel.reversePhase = 0.0f;
    }

    smoother.reset (0.5f * fs, fs);
    envelopeAttack = onePoleFor (500.0f, fs); // 2 ms
    envelopeRelease = onePoleFor (16.666668f, fs); // 60 ms
    swellRelease = envelopeRelease;
    swellAttack = swellAttackFor (0.45f, fs);
    feedback = 0.4f;
    depth = 1.0f;
    pingPong = false;
    reverse = false;
}

void SwellAlgorithm::setTime (float ms, bool jump) noexcept
{
    smoother.setTarget (std::clamp (ms, 20.0f, 2000.0f) * 0.001f * sampleRate, jump);
}

void SwellAlgorithm::setFeedback (float x) noexcept
{
    feedback = 1.05f * clamp01 (x);
}

void SwellAlgorithm::setModRate (float x) noexcept
{
    // Sets how slowly the gate opens: 0.5 gives 10 * sqrt (200), about 141 ms.
    swellAttack = modRateCache.get (x, sampleRate, [this, x]
                                    { return swellAttackFor (clamp01 (x), sampleRate); });
}

void SwellAlgorithm::setModDepth (float x) noexcept
{
    depth = clamp01 (x);
}

void SwellAlgorithm::setTone (float x) noexcept
{
    // The cutoff runs exponentially from 2 kHz to 20 kHz, so 0.5 gives about 6.3 kHz.
    const float coefficient = toneCache.get (x, sampleRate, [this, x]
                                             { return OnePole::coefficientFor (2000.0f * std::pow (10.0f, clamp01 (x)), sampleRate); });

    for (auto& channel : channels)
        channel.feedbackFilter.coefficient = coefficient;
}

void SwellAlgorithm::setPingPong (bool on) noexcept
{
    pingPong = on;
}

void SwellAlgorithm::setReverse (bool on) noexcept
{
    // Only a fresh switch-on restarts the heads; the same setting every block must not.
    if (on && ! reverse)
        for (auto& channel : channels)
            channel.reversePhase = 0.0f;

    reverse = on;
}

// Inline: it runs for both channels of every sample.
inline float SwellAlgorithm::shapeInput (Channel& channel, float input) noexcept
{
    const float a = std::abs (input);
    channel.envelope += (a - channel.envelope) * (a > channel.envelope ? envelopeAttack : envelopeRelease);

    const float target = channel.envelope > gateThreshold ? 1.0f : 0.0f;
    channel.gate += (target - channel.gate) * (target > channel.gate ? swellAttack : swellRelease);

    // Depth sets how much a closed gate removes: with gate 0, a depth of 0.75 leaves a quarter of
    // the input, and 0 leaves it untouched.
    return input * (1.0f - (1.0f - channel.gate) * depth);
}

// Inline: it runs for both channels of every sample.
inline float SwellAlgorithm::readChannel (Channel& channel, float d) noexcept
{
    // The forward read gets the offset that brings d into range: 0 normally, 2 when d is 2.
    const float v = reverse ? readReverse (channel.line, channel.reversePhase, d, 0.0f)
                            : readSmoothed (channel.line, smoother, std::clamp (d, 4.0f, DelayLine::maxReadDelay) - d);

    // Only the loop hears this filter: process takes its state as feedback, while the unfiltered v
    // goes to the output.
    channel.feedbackFilter.process (v);
    return v;
}

void SwellAlgorithm::process (float inL, float inR, float& outL, float& outR) noexcept
{
    // Ticks once per sample, ahead of both reads, so the two channels use the same delay.
    smoother.tick();
    const float d = smoother.activeDelay();

    const float shapedL = shapeInput (channels[0], inL);
    const float yL = readChannel (channels[0], d);
    const float fbL = channels[0].feedbackFilter.state * feedback;

    const float shapedR = shapeInput (channels[1], inR);
    const float yR = readChannel (channels[1], d);
    const float fbR = channels[1].feedbackFilter.state * feedback;

    // The clamp bounds a runaway loop (feedback above 1) without shaping normal levels.
    channels[0].line.write (std::clamp (shapedL + (pingPong ? fbR : fbL), -4.0f, 4.0f));
    // Ping-pong swaps only the feedback; each input stays on its own side.
    channels[1].line.write (std::clamp (shapedR + (pingPong ? fbL : fbR), -4.0f, 4.0f));

    outL = yL;
    outR = yR;
}
