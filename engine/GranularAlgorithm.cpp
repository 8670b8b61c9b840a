/*
 * Builds a stereo delay out of short windowed reads. For each sample process glides the delay time
 * and works out the spacing between grains; renderGrains then counts down to the next startGrain
 * and sums the channel's active grains. The sums are the output, and go through the tone filter
 * and feedback gain back into the lines. Both channels render before either line is written, since
 * ping-pong crosses their feedback. prepare must precede the setters that scale by sampleRate.
 */
#include "GranularAlgorithm.h"

namespace
{
// NaN gives 0: the grain size sets how long a grain reads, and a NaN one would read for ever.
float clamp01 (float x) noexcept { return std::min (std::max (0.0f, x), 1.0f); }
} // namespace

void GranularAlgorithm::prepare (float fs) noexcept
{
    sampleRate = fs;

    for (auto& channel : channels)
    {
        channel.line.clear();
        channel.feedbackFilter.state = 0.0f;
        channel.feedbackFilter.coefficient = OnePole::coefficientFor (20000.0f, fs);

        for (auto& grain : channel.grains)
            grain = {};

        channel.stealIndex = 0;
    }

    // Different seeds decorrelate the channels' scatter; the offset start keeps
    // the two channels' grain onsets from landing on the same samples.
    channels[0].randomState = 0x5bd1e995u;
    channels[1].randomState = 0x27d4eb2fu;
    // The countdown drops before it is tested, so the left channel starts a grain on the first
    // sample and the right on the 64th.
    channels[0].spawnCountdown = 1;
    channels[1].spawnCountdown = 64;

    // A 30 ms time constant for the delay glide, as 1 / 33.33 is 0.03 s.
    glideCoefficient = std::clamp (1.0f - std::exp (-33.333336f / fs), 0.0f, 1.0f);
    feedback = 0.35f;
    grainSize = 0.12f * fs;
    spray = 0.25f;
    pitchRatio = 1.0f;
    grainCount = 2;
    // 1 / sqrt(2), to match the grain count of 2 set above.
    grainGain = 0.70710677f;
    pingPong = false;
    reverse = false;
    targetDelay = currentDelay = 0.4f * fs;
}

void GranularAlgorithm::setTime (float ms) noexcept
{
    targetDelay = std::clamp (ms, 20.0f, 2000.0f) * 0.001f * sampleRate;
}

void GranularAlgorithm::setFeedback (float x) noexcept
{
    feedback = 1.05f * clamp01 (x);
}

void GranularAlgorithm::setModRate (float x) noexcept
{
    // The modulation rate knob sets the grain length in samples: 20 ms at 0, 100 ms at 0.5, 500 ms
    // at 1. It never reaches zero, which startGrain relies on when it divides by it.
    grainSize = modRateCache.get (x, sampleRate, [this, x]
                                  { return 20.0f * std::pow (25.0f, clamp01 (x)) * 0.001f * sampleRate; });
}

void GranularAlgorithm::setModDepth (float x) noexcept
{
    spray = clamp01 (x);
}

void GranularAlgorithm::setTone (float x) noexcept
{
    const float coefficient = toneCache.get (x, sampleRate, [this, x]
                                             { return OnePole::coefficientFor (2000.0f * std::pow (10.0f, clamp01 (x)), sampleRate); });

    for (auto& channel : channels)
        channel.feedbackFilter.coefficient = coefficient;
}

void GranularAlgorithm::setPingPong (bool on) noexcept
{
    pingPong = on;
}

void GranularAlgorithm::setReverse (bool on) noexcept
{
    reverse = on;
}

void GranularAlgorithm::setPitch (float x) noexcept
{
    // From an octave down (0.5) through unchanged pitch at the centre to an octave up (2).
    pitchRatio = pitchCache.get (x, 0.0f, [x]
                                 { return std::exp2 ((24.0f * clamp01 (x) - 12.0f) / 12.0f); });
}

void GranularAlgorithm::setDensity (float x) noexcept
{
    // Rounds to the nearest count: 0.25 gives 0.75 + 0.5, cut to 1, so two grains. This must come
    // before the cache call, whose function reads grainCount; the gain falls with the square root
    // of the count to keep the level of overlapping grains roughly even.
    grainCount = std::clamp (1 + (int32_t) (3.0f * clamp01 (x) + 0.5f), 1, maxGrains);
    grainGain = densityCache.get (x, 0.0f, [this]
                                  { return 1.0f / std::sqrt ((float) grainCount); });
}

void GranularAlgorithm::startGrain (Channel& channel) noexcept
{
    Grain* slot = nullptr;

    for (auto& grain : channel.grains)
    {
        if (! grain.active)
        {
            slot = &grain;
            break;
        }
    }

    if (slot == nullptr)
    {
        // With every slot sounding, slots are taken over in rotation, which ends the old grain
        // wherever its window stands.
        slot = &channel.grains[channel.stealIndex];
        channel.stealIndex = (channel.stealIndex + 1) % maxGrains;
    }

    // Unsigned arithmetic wraps at 32 bits by definition, and reading the result as signed spreads
    // r over about -1 to 1.
    channel.randomState = channel.randomState * 1664525u + 1013904223u;
    const float r = (float) (int32_t) channel.randomState * 4.656612873e-10f; // 2^-31

    // With spray 0.25 and a delay of 19200 samples, the start lands within 4800 samples either
    // side.
    const float start = currentDelay + r * spray * currentDelay;
    const float ratio = reverse ? -pitchRatio : pitchRatio;
    // The write position moves on one sample at a time, so a ratio of 1 keeps the delay fixed, 2
    // shrinks it by one per sample, and reversed unity pitch grows it by two.
    const float rate = 1.0f - ratio;
    const float drift = rate * grainSize;

    // Keep the whole life of the grain inside the readable part of the line.
    const float minimum = 4.0f + std::max (0.0f, -drift);
    // An octave up with 5760-sample grains drifts by -5760, so the start must be at least 5764 to
    // end at 4. The outer max keeps the upper limit from falling below the lower one when the
    // drift is very long.
    const float maximum = std::max (DelayLine::maxReadDelay - std::max (0.0f, drift), minimum);

    slot->delay = clampReadPosition (start, minimum, maximum);
    slot->rate = rate;
    slot->phase = 0.0f;
    slot->phaseIncrement = 1.0f / grainSize;
    slot->active = true;
}

// Inline: it runs for both channels of every sample.
inline float GranularAlgorithm::renderGrains (Channel& channel, int32_t spawnInterval) noexcept
{
    if (--channel.spawnCountdown <= 0)
    {
        startGrain (channel);
        channel.spawnCountdown = spawnInterval;
    }

    float sum = 0.0f;

    for (auto& grain : channel.grains)
    {
        if (! grain.active)
            continue;

        grain.phase += grain.phaseIncrement;

        // Tested before the read, because past 1 the window below would turn negative.
        if (grain.phase >= 1.0f)
        {
            grain.active = false;
            continue;
        }

        grain.delay += grain.rate;
        // The window is 0 at both ends, 0.75 at a quarter of the grain and 1 in the middle, so
        // grains fade in and out without clicks.
        sum += 4.0f * grain.phase * (1.0f - grain.phase) * channel.line.readCubic (grain.delay);
    }

    return sum * grainGain;
}

void GranularAlgorithm::process (float inL, float inR, float& outL, float& outR) noexcept
{
    currentDelay += (targetDelay - currentDelay) * glideCoefficient;

    // Dividing the length by the count keeps about that many grains overlapping: 5760 samples and
    // two grains give a start every 2880.
    const auto spawnInterval = std::max ((int32_t) 16, (int32_t) (grainSize / (float) grainCount));

    const float wetL = renderGrains (channels[0], spawnInterval);
    const float fbL = channels[0].feedbackFilter.process (wetL) * feedback;

    const float wetR = renderGrains (channels[1], spawnInterval);
    const float fbR = channels[1].feedbackFilter.process (wetR) * feedback;

    // The clamp bounds a runaway loop (feedback above 1) without shaping normal levels.
    channels[0].line.write (std::clamp (inL + (pingPong ? fbR : fbL), -4.0f, 4.0f));
    channels[1].line.write (std::clamp (inR + (pingPong ? fbL : fbR), -4.0f, 4.0f));

    outL = wetL;
    outR = wetR;
}
