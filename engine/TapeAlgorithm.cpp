#include "TapeAlgorithm.h"

namespace
{
float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }
} // namespace

void TapeAlgorithm::prepare (float fs) noexcept
{
    sampleRate = fs;

    for (auto& channel : channels)
    {
        prepareTapeChannel (channel, fs);
        channel.reversePhase = 0.0f;
    }

    prepareTapeOscillators (wowOscillators, flutterOscillators, wowNormaliser, flutterNormaliser, fs);

    feedbackSmoothing = smoothingCoefficient (0.015f, fs);
    driveSmoothing = smoothingCoefficient (0.02f, fs);
    toneSmoothing = smoothingCoefficient (0.02f, fs);
    modSmoothing = smoothingCoefficient (0.03f, fs);
    peakDecay = smoothingCoefficient (0.3f, fs);
    fillSmoothing = smoothingCoefficient (0.05f, fs);

    smoother.reset (0.4f * fs, fs);
    activeDelay = 0.4f * fs;

    feedbackSmoothed = feedbackTarget = 38.5f;
    driveSmoothed = driveTarget = 0.0f;
    toneSmoothed = toneTarget = 35.0f;
    wowSmoothed = wowTarget = 0.0f;
    flutterSmoothed = flutterTarget = 0.0f;
    peakLeft = peakRight = 0.0f;
    fillLeft = fillRight = 0.0f;
    curveUpdateCounter = 0;
    pingPong = false;
    reverse = false;

    updateDriveCurve (*this, 0.0f);
    updateToneCurve (*this, 35.0f);
}

void TapeAlgorithm::setTime (float ms, bool jump) noexcept
{
    smoother.setTarget (std::clamp (ms, 20.0f, 2000.0f) * 0.001f * sampleRate, jump);
}

void TapeAlgorithm::setFeedback (float x) noexcept { feedbackTarget = 110.0f * clamp01 (x); }

// The wow frequencies are fixed: the rate knob sets the wow depth.
void TapeAlgorithm::setModRate (float x) noexcept { wowTarget = 10.0f * clamp01 (x); }

void TapeAlgorithm::setModDepth (float x) noexcept { flutterTarget = 10.0f * clamp01 (x); }

// The knob at its top gives the brightest sound, tone position 0.
void TapeAlgorithm::setTone (float x) noexcept { toneTarget = (1.0f - clamp01 (x)) * 100.0f; }

void TapeAlgorithm::setSaturation (float x) noexcept { driveTarget = 10.0f * clamp01 (x); }

void TapeAlgorithm::setPingPong (bool on) noexcept { pingPong = on; }

void TapeAlgorithm::setReverse (bool on) noexcept
{
    // Only a fresh switch-on restarts the windows; the same setting every block must not.
    if (on && ! reverse)
        for (auto& channel : channels)
            channel.reversePhase = 0.0f;

    reverse = on;
}

void TapeAlgorithm::process (float inL, float inR, float& outL, float& outR) noexcept
{
    smoother.tick();
    activeDelay = smoother.activeDelay();

    feedbackSmoothed = smoothTowards (feedbackSmoothed, feedbackTarget, feedbackSmoothing);
    driveSmoothed = smoothTowards (driveSmoothed, driveTarget, driveSmoothing);
    toneSmoothed = smoothTowards (toneSmoothed, toneTarget, toneSmoothing);
    wowSmoothed = smoothTowards (wowSmoothed, wowTarget, modSmoothing);
    flutterSmoothed = smoothTowards (flutterSmoothed, flutterTarget, modSmoothing);

    // The curves need exp, log and pow, so they follow the smoothed values once per 32 samples.
    if (++curveUpdateCounter >= 32)
    {
        curveUpdateCounter = 0;
        updateDriveCurve (*this, driveSmoothed);
        updateToneCurve (*this, toneSmoothed);
    }

    const float modulation = tapeModulation (*this);
    const float gain = tapeFeedbackGain (feedbackSmoothed);

    float left, right;
    fillInputs (*this, inL, inR, left, right);

    auto& l = channels[0];
    auto& r = channels[1];

    // Ping-pong crosses the feedback paths only.
    recordTape (*this, l, gain * (pingPong ? r.lastOutput : l.lastOutput) + left);
    recordTape (*this, r, gain * (pingPong ? l.lastOutput : r.lastOutput) + right);

    // The sample just recorded is one write ago, so the extra sample puts the head exactly at the delay.
    const float offset = modulation + 1.0f;
    float readL, readR;

    // Both heads read before either is filtered, so the two reads overlap.
    if (reverse)
    {
        readL = readReverse (l.line, l.reversePhase, activeDelay, offset);
        readR = readReverse (r.line, r.reversePhase, activeDelay, offset);
    }
    else
    {
        readL = readSmoothed (l.line, smoother, offset);
        readR = readSmoothed (r.line, smoother, offset);
    }

    outL = playbackTape (*this, l, readL, toneSmoothed);
    outR = playbackTape (*this, r, readR, toneSmoothed);
}
