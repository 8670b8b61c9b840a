/*
 * Runs two tape loops side by side, one per input channel, and blends their playback into a stereo
 * output. Most setters store just a target, which process approaches a little on each sample; the
 * two times go to their own smoothers instead. Within a sample, process moves the settings,
 * records input plus feedback on both heads, then reads, filters and mixes them. prepare must run
 * before the time setters, which scale by sampleRate, and it returns the targets to defaults.
 */
#include "DualTapeAlgorithm.h"

namespace
{
float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }
} // namespace

void DualTapeAlgorithm::prepare (float fs) noexcept
{
    sampleRate = fs;

    for (auto& channel : channels)
        prepareTapeChannel (channel, fs);

    prepareTapeOscillators (wowOscillators, flutterOscillators, wowNormaliser, flutterNormaliser, fs);

    // These coefficients depend on the sample rate, so a rate change needs a new prepare to keep
    // the glide times.
    feedbackSmoothing = smoothingCoefficient (0.015f, fs);
    headMixSmoothing = smoothingCoefficient (0.015f, fs);
    driveSmoothing = smoothingCoefficient (0.02f, fs);
    filterSmoothing = smoothingCoefficient (0.02f, fs);
    modSmoothing = smoothingCoefficient (0.03f, fs);
    trimSmoothing = smoothingCoefficient (0.015f, fs);
    peakDecay = smoothingCoefficient (0.3f, fs);
    fillSmoothing = smoothingCoefficient (0.05f, fs);

    smootherA.reset (0.4f * fs, fs);
    smootherB.reset (0.8f * fs, fs);

    // Each smoothed value starts equal to its target, so nothing glides in after prepare. 38.5 is
    // the 110 scale of setFeedback at a knob value of 0.35.
    feedbackASmoothed = feedbackATarget = 38.5f;
    feedbackBSmoothed = feedbackBTarget = 38.5f;
    headMixSmoothed = headMixTarget = 0.5f;
    driveSmoothed = driveTarget = 0.0f;
    filterSmoothed = filterTarget = 35.0f;
    wowSmoothed = wowTarget = 0.0f;
    flutterSmoothed = flutterTarget = 0.0f;
    smoothedOutputTrim = outputTrimTarget = 1.0f;
    peakLeft = peakRight = 0.0f;
    fillLeft = fillRight = 0.0f;
    curveUpdateCounter = 0;

    // process first refreshes the curves on its 32nd sample, so the samples before that rely on
    // these two calls. The arguments match the drive and filter values set above.
    updateDriveCurve (*this, 0.0f);
    updateToneCurve (*this, 35.0f);
}

void DualTapeAlgorithm::setTimeA (float ms, bool jump) noexcept
{
    // Limited in milliseconds before conversion: at 48 kHz the target stays within 960 to 96000
    // samples.
    smootherA.setTarget (std::clamp (ms, 20.0f, 2000.0f) * 0.001f * sampleRate, jump);
}

void DualTapeAlgorithm::setTimeB (float ms, bool jump) noexcept
{
    smootherB.setTarget (std::clamp (ms, 20.0f, 2000.0f) * 0.001f * sampleRate, jump);
}

// Stored on a 0 to 110 scale, so 0.5 becomes 55; process turns the smoothed value into a loop gain
// with tapeFeedbackGain.
void DualTapeAlgorithm::setFeedback (float x) noexcept { feedbackATarget = 110.0f * clamp01 (x); }
void DualTapeAlgorithm::setFeedbackB (float x) noexcept { feedbackBTarget = 110.0f * clamp01 (x); }
// The modulation knobs are amounts here, not a rate and a depth: this one sets the wow and the
// next the flutter, both from 0 to 10.
void DualTapeAlgorithm::setModRate (float x) noexcept { wowTarget = 10.0f * clamp01 (x); }
void DualTapeAlgorithm::setModDepth (float x) noexcept { flutterTarget = 10.0f * clamp01 (x); }

// On this algorithm the tone knob drives the saturation, and the filter knob the tone curve.
void DualTapeAlgorithm::setTone (float x) noexcept { driveTarget = 10.0f * clamp01 (x); }
void DualTapeAlgorithm::setFilter (float x) noexcept { filterTarget = 100.0f * clamp01 (x); }

void DualTapeAlgorithm::setDelayMix (float x) noexcept { headMixTarget = clamp01 (x); }
void DualTapeAlgorithm::setOutputTrim (float x) noexcept
{
    // The gain does not depend on the sample rate, so the second cache key stays constant.
    outputTrimTarget = outputTrimCache.get (x, 0.0f, [x]
                                            { return outputTrimGain (x); });
}

float DualTapeAlgorithm::outputTrimGain (float x) noexcept
{
    // Linear in decibels: 0.5 gives -6 dB, a gain of about 0.5.
    return std::pow (10.0f, (36.0f * clamp01 (x) - 24.0f) / 20.0f);
}

void DualTapeAlgorithm::process (float inL, float inR, float& outL, float& outR) noexcept
{
    smootherA.tick();
    smootherB.tick();

    feedbackASmoothed = smoothTowards (feedbackASmoothed, feedbackATarget, feedbackSmoothing);
    feedbackBSmoothed = smoothTowards (feedbackBSmoothed, feedbackBTarget, feedbackSmoothing);
    headMixSmoothed = smoothTowards (headMixSmoothed, headMixTarget, headMixSmoothing);
    driveSmoothed = smoothTowards (driveSmoothed, driveTarget, driveSmoothing);
    filterSmoothed = smoothTowards (filterSmoothed, filterTarget, filterSmoothing);
    wowSmoothed = smoothTowards (wowSmoothed, wowTarget, modSmoothing);
    flutterSmoothed = smoothTowards (flutterSmoothed, flutterTarget, modSmoothing);
    smoothedOutputTrim = smoothTowards (smoothedOutputTrim, outputTrimTarget, trimSmoothing);

    // The curves follow the smoothed values, not the targets, so a knob move reaches them in small
    // steps even at this slower pace.
    if (++curveUpdateCounter >= 32)
    {
        curveUpdateCounter = 0;
        updateDriveCurve (*this, driveSmoothed);
        updateToneCurve (*this, filterSmoothed);
    }

    // One modulation moves both heads, as on one transport.
    const float offset = tapeModulation (*this) + 1.0f;
    const float gainA = tapeFeedbackGain (feedbackASmoothed);
    const float gainB = tapeFeedbackGain (feedbackBSmoothed);

    float left, right;
    fillInputs (*this, inL, inR, left, right);

    auto& headA = channels[0];
    auto& headB = channels[1];
    // lastOutput is used before playbackTape runs for this sample, so the loop feeds back an
    // earlier result.
    recordTape (*this, headA, gainA * headA.lastOutput + left);
    recordTape (*this, headB, gainB * headB.lastOutput + right);

    // Both heads read before either is filtered, so the two reads overlap.
    const float readA = readSmoothed (headA.line, smootherA, offset);
    const float readB = readSmoothed (headB.line, smootherB, offset);
    const float a = playbackTape (*this, headA, readA, filterSmoothed);
    const float b = playbackTape (*this, headB, readB, filterSmoothed);

    const float m = headMixSmoothed;

    // The halves meet at 0.5, where left is a and right is b, so crossing over makes no jump. At
    // 0.25 left is a and right an equal mix of both; at 0.75 left is the equal mix and right is b.
    if (m <= 0.5f)
    {
        outL = a;
        outR = a + 2.0f * m * (b - a);
    }
    else
    {
        outL = a + 2.0f * (m - 0.5f) * (b - a);
        outR = b;
    }

    // The trim comes after the loops, so it changes the level without changing how long the echoes
    // last.
    outL *= smoothedOutputTrim;
    outR *= smoothedOutputTrim;
}
