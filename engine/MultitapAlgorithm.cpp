/*
 * Turns stereo input into a pattern of panned echoes. Each sample moves the shared delay smoother
 * on once, reads the taps from both lines at fractions of its delay, and only then writes input
 * plus feedback back. Run prepare() before the setters, because it overwrites their results and
 * supplies the rate for time and tone.
 */
#include "MultitapAlgorithm.h"

namespace
{
float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }

// Scales the smoothed delay by the tap's fraction, so all taps glide or crossfade together. During
// a crossfade the old and new positions are both read and mixed by the smoother's gains.
float readTap (const DelayLine& line, const DelayTimeSmoother& smoother, float timeFactor) noexcept
{
    const float a = line.readCubicInRange (clampReadPosition (smoother.current * timeFactor, 4.0f, DelayLine::maxReadDelay));

    if (smoother.progress < 1.0f)
        return smoother.newGain * line.readCubicInRange (clampReadPosition (smoother.next * timeFactor, 4.0f, DelayLine::maxReadDelay)) + smoother.oldGain * a;

    return a;
}
} // namespace

void MultitapAlgorithm::prepare (float fs) noexcept
{
    sampleRate = fs;

    for (auto& channel : channels)
    {
        channel.line.clear();
        channel.feedbackFilter.state = 0.0f;
        channel.feedbackFilter.coefficient = OnePole::coefficientFor (20000.0f, fs);
    }

    smoother.reset (0.6f * fs, fs);
    feedback = 0.35f;
    spread = 0.7f;
    tapCount = 4;
    pattern = 0;
}

void MultitapAlgorithm::setTime (float ms, bool jump) noexcept
{
    smoother.setTarget (std::clamp (ms, 20.0f, 2000.0f) * 0.001f * sampleRate, jump);
}

void MultitapAlgorithm::setFeedback (float x) noexcept
{
    feedback = 1.05f * clamp01 (x);
}

void MultitapAlgorithm::setModRate (float x) noexcept
{
    // Rounds to the nearest count: 0.5 gives 1 + (int) 2.0 = 3 taps.
    tapCount = std::clamp (1 + (int32_t) (3.0f * clamp01 (x) + 0.5f), 1, 4);
}

void MultitapAlgorithm::setModDepth (float x) noexcept
{
    spread = clamp01 (x);
}

void MultitapAlgorithm::setTone (float x) noexcept
{
    const float coefficient = toneCache.get (x, sampleRate, [this, x]
                                             { return OnePole::coefficientFor (2000.0f * std::pow (10.0f, clamp01 (x)), sampleRate); });

    // Written even when the cache hits, because prepare() resets the coefficients but leaves the
    // cache alone.
    for (auto& channel : channels)
        channel.feedbackFilter.coefficient = coefficient;
}

void MultitapAlgorithm::setPattern (float x) noexcept
{
    pattern = (uint8_t) (3.0f * clamp01 (x) + 0.5f);
}

void MultitapAlgorithm::process (float inL, float inR, float& outL, float& outR) noexcept
{
    smoother.tick();

    const auto& taps = MultitapPatternTable[pattern < 4 ? pattern : 0];
    float sumL = 0.0f, sumR = 0.0f, feedbackSource = 0.0f;

    for (int i = 0; i < tapCount; ++i)
    {
        const auto& tap = taps[i];
        const float l = readTap (channels[0].line, smoother, tap.timeFactor);
        const float r = readTap (channels[1].line, smoother, tap.timeFactor);

        // Panning only ever attenuates the far side, so a centred tap keeps full level on both.
        const float m = spread * tap.pan;
        // With spread 0.7 and pan -1, m is -0.7: left keeps full gain, right drops to 0.3.
        sumL += l * tap.gain * (m > 0.0f ? 1.0f - m : 1.0f);
        sumR += r * tap.gain * (m < 0.0f ? 1.0f + m : 1.0f);

        // Taken before gain and pan, so neither changes the loop's decay. Fewer taps shorten the
        // loop: one tap of pattern 0 at 600 ms repeats every 150 ms.
        if (i == tapCount - 1)
            feedbackSource = (l + r) * 0.5f;
    }

    // tapCount is at least 1, so this never divides by zero.
    const float norm = std::sqrt ((float) tapCount);
    outL = sumL / norm;
    outR = sumR / norm;

    const float fb = channels[0].feedbackFilter.process (feedbackSource) * feedback;

    // The clamp bounds a runaway loop (feedback above 1) without shaping normal levels.
    channels[0].line.write (std::clamp (inL + fb, -4.0f, 4.0f));
    channels[1].line.write (std::clamp (inR + fb, -4.0f, 4.0f));
}
