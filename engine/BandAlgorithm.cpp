#include "BandAlgorithm.h"

#include "SoftClip.h"

namespace
{
constexpr float pi = 3.1415927f;

float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }

float flushTiny (float x) noexcept { return std::abs (x) < 1.0e-24f ? 0.0f : x; }
} // namespace

float BandAlgorithm::stableCoefficientLimit (float d) noexcept
{
    // The two-integrator loop has its poles inside the unit circle only while
    // F < sqrt (d^2 + 4) - d. Near the top of the range (high centre, wide sweep,
    // low damping) the 0.45 * fs cap alone lets F pass that and the loop blows up.
    return 0.95f * (std::sqrt (d * d + 4.0f) - d);
}

void BandAlgorithm::prepare (float fs) noexcept
{
    sampleRate = fs;

    for (auto& channel : channels)
    {
        channel.line.clear();
        channel.low = 0.0f;
        channel.band = 0.0f;
        channel.feedbackFilter.state = 0.0f;
        channel.feedbackFilter.coefficient = OnePole::coefficientFor (20000.0f, fs);
        channel.reversePhase = 0.0f;
    }

    smoother.reset (0.4f * fs, fs);
    feedback = 0.4f;
    centreFrequency = 800.0f;
    damping = 0.25f;
    coefficientLimit = stableCoefficientLimit (damping);
    sweepDepth = 0.0f;
    sweepPhase = 0.0f;
    resonanceGain = 1.0f;
    pingPong = false;
    reverse = false;
    coefficientCounter = 0;
    svfCoefficient = 2.0f * std::sin (800.0f * pi / fs);
}

void BandAlgorithm::setTime (float ms, bool jump) noexcept
{
    smoother.setTarget (std::clamp (ms, 20.0f, 2000.0f) * 0.001f * sampleRate, jump);
}

void BandAlgorithm::setFeedback (float x) noexcept
{
    feedback = 1.05f * clamp01 (x);
}

void BandAlgorithm::setModRate (float x) noexcept
{
    centreFrequency = modRateCache.get (x, 0.0f, [x]
                                        { return 100.0f * std::pow (50.0f, clamp01 (x)); });
}

void BandAlgorithm::setModDepth (float x) noexcept
{
    const float q = modDepthCache.get (x, 0.0f, [x]
                                       { return 0.5f * std::pow (24.0f, clamp01 (x)); });
    damping = 1.0f / q;
    resonanceGain = std::sqrt (q);
    coefficientLimit = stableCoefficientLimit (damping);
}

void BandAlgorithm::setTone (float x) noexcept
{
    const float coefficient = toneCache.get (x, sampleRate, [this, x]
                                             { return OnePole::coefficientFor (2000.0f * std::pow (10.0f, clamp01 (x)), sampleRate); });

    for (auto& channel : channels)
        channel.feedbackFilter.coefficient = coefficient;
}

void BandAlgorithm::setPingPong (bool on) noexcept
{
    pingPong = on;
}

void BandAlgorithm::setReverse (bool on) noexcept
{
    // Only a fresh switch-on restarts the heads; the same setting every block must not.
    if (on && ! reverse)
        for (auto& channel : channels)
            channel.reversePhase = 0.0f;

    reverse = on;
}

void BandAlgorithm::setSweep (float x) noexcept
{
    sweepDepth = 2.0f * clamp01 (x);
}

// Inline: it runs for both channels of every sample.
inline float BandAlgorithm::filterChannel (Channel& channel, float d, float f) noexcept
{
    const float x = reverse ? readReverse (channel.line, channel.reversePhase, d, 0.0f)
                            : readSmoothed (channel.line, smoother, std::clamp (d, 4.0f, DelayLine::maxReadDelay) - d);

    channel.band = flushTiny (channel.band + f * (x - channel.low - damping * channel.band));
    channel.low = flushTiny (channel.low + f * channel.band);

    return channel.band * resonanceGain;
}

void BandAlgorithm::process (float inL, float inR, float& outL, float& outR) noexcept
{
    smoother.tick();
    const float d = smoother.activeDelay();

    // One sweep cycle per repeat.
    if (d > 1.0f)
    {
        sweepPhase += 1.0f / d;

        if (sweepPhase >= 1.0f)
            sweepPhase -= 1.0f;
    }

    // The power and the sine are too costly per sample.
    if (++coefficientCounter >= 32)
    {
        coefficientCounter = 0;
        float f = centreFrequency;

        if (sweepDepth > 0.0f)
        {
            const float u = 2.0f * sweepPhase - 1.0f;
            f *= std::exp2 (4.0f * u * (1.0f - std::abs (u)) * sweepDepth);
        }

        f = f < 20.0f ? 20.0f : std::min (f, 0.45f * sampleRate);
        svfCoefficient = 2.0f * std::sin (pi * f / sampleRate);
    }

    const float f = std::min (svfCoefficient, coefficientLimit);

    const float yL = filterChannel (channels[0], d, f);
    const float fbL = channels[0].feedbackFilter.process (yL) * feedback;

    const float yR = filterChannel (channels[1], d, f);
    const float fbR = channels[1].feedbackFilter.process (yR) * feedback;

    channels[0].line.write (softClip (inL + (pingPong ? fbR : fbL)));
    channels[1].line.write (softClip (inR + (pingPong ? fbL : fbR)));

    outL = yL;
    outR = yR;
}
