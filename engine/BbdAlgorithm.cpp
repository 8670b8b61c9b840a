#include "BbdAlgorithm.h"

#include "SoftClip.h"

namespace
{
float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }
} // namespace

void BbdAlgorithm::prepare (float fs) noexcept
{
    sampleRate = fs;

    for (auto& channel : channels)
    {
        channel.line.clear();
        channel.inputFilter = { 0.0f, OnePole::coefficientFor (9000.0f, fs) };
        channel.feedbackFilter = { 0.0f, OnePole::coefficientFor (3200.0f, fs) };
        channel.clockFilter = { 0.0f, 0.0f };
        channel.reversePhase = 0.0f;
    }

    // A quarter cycle apart, so the sweep widens the image rather than moving it.
    channels[0].lfoPhase = 0.0f;
    channels[1].lfoPhase = 0.25f;

    smoother.reset (0.4f * fs, fs);
    activeDelay = 0.4f * fs;
    feedback = 0.4f;
    modDepthSamples = 0.0f;
    modRateStep = 0.0f;
    toneHz = 9000.0f;
    clockUpdateCounter = 0;
    pingPong = false;
    reverse = false;

    updateClockFilter();
}

void BbdAlgorithm::setTime (float ms, bool jump) noexcept
{
    smoother.setTarget (std::clamp (ms, 20.0f, 2000.0f) * 0.001f * sampleRate, jump);
}

void BbdAlgorithm::setFeedback (float x) noexcept
{
    feedback = clamp01 (x) * 1.05f;
}

void BbdAlgorithm::setModRate (float x) noexcept
{
    modRateStep = modRateCache.get (x, sampleRate, [this, x]
                                    { return 0.05f * std::pow (160.0f, clamp01 (x)) / sampleRate; });
}

void BbdAlgorithm::setModDepth (float x) noexcept
{
    modDepthSamples = clamp01 (x) * 10.0f * 0.001f * sampleRate;
}

void BbdAlgorithm::setTone (float x) noexcept
{
    toneHz = toneCache.get (x, 0.0f, [x]
                            { return 1500.0f * std::pow (8.0f, clamp01 (x)); });
    updateClockFilter();
}

void BbdAlgorithm::setPingPong (bool on) noexcept
{
    pingPong = on;
}

void BbdAlgorithm::setReverse (bool on) noexcept
{
    // Only a fresh switch-on restarts the windows; the same setting every block must not.
    if (on && ! reverse)
        for (auto& channel : channels)
            channel.reversePhase = 0.0f;

    reverse = on;
}

float BbdAlgorithm::clockCutoff (float delaySeconds, float toneHz) noexcept
{
    const float fc = 4096.0f / ((delaySeconds + 0.0001f) * 4.0f);
    return fc < 900.0f ? 900.0f : std::min (toneHz, fc);
}

void BbdAlgorithm::updateClockFilter() noexcept
{
    const float cutoff = clockCutoff (activeDelay / sampleRate, toneHz);
    const float coefficient = clockCache.get (cutoff, sampleRate, [this, cutoff]
                                              { return OnePole::coefficientFor (cutoff, sampleRate); });

    for (auto& channel : channels)
        channel.clockFilter.coefficient = coefficient;
}

// Inline: it runs for both channels of every sample.
inline float BbdAlgorithm::readChannel (Channel& channel) noexcept
{
    channel.lfoPhase += modRateStep;

    if (channel.lfoPhase >= 1.0f)
        channel.lfoPhase -= 1.0f;

    // Parabolic sine: zero at phase 0 and 0.5, -depth at 0.25, +depth at 0.75.
    const float v = 2.0f * channel.lfoPhase - 1.0f;
    const float modulation = 4.0f * v * (1.0f - std::abs (v)) * modDepthSamples;
    const float offset = std::clamp (activeDelay + modulation, 4.0f, DelayLine::maxReadDelay) - activeDelay;

    return reverse ? readReverse (channel.line, channel.reversePhase, activeDelay, offset)
                   : readSmoothed (channel.line, smoother, offset);
}

void BbdAlgorithm::process (float inL, float inR, float& outL, float& outR) noexcept
{
    // The clock filter follows the delay of the previous sample, once every 32 samples.
    if (++clockUpdateCounter >= 32)
    {
        clockUpdateCounter = 0;
        updateClockFilter();
    }

    smoother.tick();
    activeDelay = smoother.activeDelay();

    const float in[2] = { inL, inR };
    float filteredInput[2], wet[2], feedbackSignal[2];

    for (int i = 0; i < 2; ++i)
    {
        auto& channel = channels[i];
        filteredInput[i] = channel.inputFilter.process (in[i]);
        wet[i] = softClip (channel.clockFilter.process (readChannel (channel)));
        feedbackSignal[i] = channel.feedbackFilter.process (wet[i]) * feedback;
    }

    // Ping-pong crosses the feedback only; each line keeps its own input.
    channels[0].line.write (softClip (filteredInput[0] + feedbackSignal[pingPong ? 1 : 0]));
    channels[1].line.write (softClip (filteredInput[1] + feedbackSignal[pingPong ? 0 : 1]));

    outL = wet[0];
    outR = wet[1];
}
