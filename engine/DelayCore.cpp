#include "DelayCore.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }
} // namespace

void DelayCore::prepare (float fs) noexcept
{
    sampleRate = fs;

    for (auto* setting : { &feedbackForwarded, &modRateForwarded, &modDepthForwarded, &toneForwarded, &pingPongForwarded, &reverseForwarded })
        setting->forget();

    for (auto* setting : { &pitchForwarded, &densityForwarded, &patternForwarded, &sweepForwarded, &saturationForwarded })
        setting->forget();

    for (auto* setting : { &feedbackBForwarded, &delayMixForwarded, &filterForwarded, &outputTrimForwarded })
        setting->forget();

    digital.prepare (fs);
    bbd.prepare (fs);
    tape.prepare (fs);
    dualTape.prepare (fs);
    granular.prepare (fs);
    multitap.prepare (fs);
    band.prepare (fs);
    lofi.prepare (fs);
    swell.prepare (fs);

    duckEnvelope = 0.0f;
    duckAttack = std::clamp (1.0f - std::exp (-200.0f / fs), 0.0f, 1.0f);
    duckRelease = std::clamp (1.0f - std::exp (-5.0f / fs), 0.0f, 1.0f);
    duckAmount = 0.0f;

    for (auto* filter : { &lowCutL, &lowCutR, &highCutL, &highCutR })
        filter->state = 0.0f;

    lowCutL.coefficient = lowCutR.coefficient = OnePole::coefficientFor (20.0f, fs);
    highCutL.coefficient = highCutR.coefficient = OnePole::coefficientFor (20000.0f, fs);

    wetGain = 0.5f;
    dryGain = 1.0f;
    timeMs = 400.0f;
    subdivision = 2;
    subdivisionB = 3;
    effectiveTimeA = effectiveTimeB = 400.0f;

    currentAlgorithm = previousAlgorithm = 0;
    switchProgress = 1.0f;
    previousRingCountdown = 0;
    enabled = true;
    tailSamples = 0;
    tailCountdown = 0;

    switchIncrement = 1.0f / (0.04f * fs);
    timeJumpHoldoff = samplesSinceTimeChange = (int32_t) (0.15f * fs);

    timesAtRest = fillsInStep = false;
    updateDelayTimes (false);
}

//==============================================================================
void DelayCore::setAlgorithm (uint8_t index) noexcept
{
    if (index == currentAlgorithm || index >= numAlgorithms)
        return;

    // A switch during a ring-out abandons the older algorithm at once.
    previousAlgorithm = currentAlgorithm;
    previousRingCountdown = tailSamples;
    currentAlgorithm = index;
    switchProgress = 0.0f;
    fillsInStep = false;
}

void DelayCore::setTime (float x) noexcept
{
    const float ms = timeCache.get (x, 0.0f, [x]
                                    { return 20.0f * std::pow (100.0f, clamp01 (x)); });

    if (ms == timeMs)
        return;

    const float old = timeMs;
    const float change = std::abs (ms - old);
    timeMs = ms;

    const int32_t count = samplesSinceTimeChange;
    samplesSinceTimeChange = 0;

    // A knob turn arrives as a run of small changes; only a change that stands on
    // its own and is large enough to be heard as a pitch sweep crossfades.
    updateDelayTimes (count >= timeJumpHoldoff && change > 0.06f * old);
}

void DelayCore::setSubdivision (uint8_t index) noexcept
{
    if (index >= SubdivisionTable::size || index == subdivision)
        return;

    subdivision = index;
    updateDelayTimes (true);
}

void DelayCore::setSubdivisionB (uint8_t index) noexcept
{
    if (index >= SubdivisionTable::size || index == subdivisionB)
        return;

    subdivisionB = index;
    updateDelayTimes (true);
}

void DelayCore::setFeedback (float x) noexcept
{
    if (! feedbackForwarded.changes (x))
        return;

    digital.setFeedback (x);
    bbd.setFeedback (x);
    tape.setFeedback (x);
    dualTape.setFeedback (x);
    granular.setFeedback (x);
    multitap.setFeedback (x);
    band.setFeedback (x);
    lofi.setFeedback (x);
    swell.setFeedback (x);
}

void DelayCore::setModRate (float x) noexcept
{
    if (! modRateForwarded.changes (x))
        return;

    digital.setModRate (x);
    bbd.setModRate (x);
    tape.setModRate (x);
    dualTape.setModRate (x);
    granular.setModRate (x);
    multitap.setModRate (x);
    band.setModRate (x);
    lofi.setModRate (x);
    swell.setModRate (x);
}

void DelayCore::setModDepth (float x) noexcept
{
    if (! modDepthForwarded.changes (x))
        return;

    digital.setModDepth (x);
    bbd.setModDepth (x);
    tape.setModDepth (x);
    dualTape.setModDepth (x);
    granular.setModDepth (x);
    multitap.setModDepth (x);
    band.setModDepth (x);
    lofi.setModDepth (x);
    swell.setModDepth (x);
}

void DelayCore::setTone (float x) noexcept
{
    // The BBD's clock filter follows the running delay as well as the tone, so it hears every push.
    if (! toneForwarded.changes (x))
    {
        bbd.setTone (x);
        return;
    }

    digital.setTone (x);
    bbd.setTone (x);
    tape.setTone (x);
    dualTape.setTone (x);
    granular.setTone (x);
    multitap.setTone (x);
    band.setTone (x);
    lofi.setTone (x);
    swell.setTone (x);
}

void DelayCore::setWet (float x) noexcept { wetGain = clamp01 (x); }
void DelayCore::setDry (float x) noexcept { dryGain = clamp01 (x); }
void DelayCore::setDucking (float x) noexcept { duckAmount = clamp01 (x); }

void DelayCore::setLowCut (float x) noexcept
{
    lowCutL.coefficient = lowCutR.coefficient = lowCutCache.get (x, sampleRate, [this, x]
                                                                 { return OnePole::coefficientFor (20.0f * std::pow (50.0f, clamp01 (x)), sampleRate); });
}

void DelayCore::setHighCut (float x) noexcept
{
    highCutL.coefficient = highCutR.coefficient = highCutCache.get (x, sampleRate, [this, x]
                                                                    { return OnePole::coefficientFor (20000.0f * std::pow (0.025f, clamp01 (x)), sampleRate); });
}

void DelayCore::setTail (float x) noexcept
{
    tailSamples = (int32_t) (clamp01 (x) * 10.0f * sampleRate);
}

void DelayCore::setEnabled (bool shouldBeEnabled) noexcept
{
    if (shouldBeEnabled == enabled)
        return;

    enabled = shouldBeEnabled;
    tailCountdown = enabled ? 0 : tailSamples;
}

void DelayCore::setPingPong (float value) noexcept
{
    if (! pingPongForwarded.changes (value))
        return;

    const bool on = value > 0.5f;
    digital.setPingPong (on);
    bbd.setPingPong (on);
    tape.setPingPong (on);
    granular.setPingPong (on);
    band.setPingPong (on);
    lofi.setPingPong (on);
    swell.setPingPong (on);
}

void DelayCore::setReverse (float value) noexcept
{
    if (! reverseForwarded.changes (value))
        return;

    const bool on = value > 0.5f;
    digital.setReverse (on);
    bbd.setReverse (on);
    tape.setReverse (on);
    granular.setReverse (on);
    band.setReverse (on);
    lofi.setReverse (on);
    swell.setReverse (on);
}

void DelayCore::setPitch (float x) noexcept
{
    if (pitchForwarded.changes (x))
        granular.setPitch (x);
}

void DelayCore::setDensity (float x) noexcept
{
    if (densityForwarded.changes (x))
        granular.setDensity (x);
}

void DelayCore::setPattern (float x) noexcept
{
    if (patternForwarded.changes (x))
        multitap.setPattern (x);
}

void DelayCore::setSweep (float x) noexcept
{
    if (sweepForwarded.changes (x))
        band.setSweep (x);
}

void DelayCore::setSaturation (float x) noexcept
{
    if (saturationForwarded.changes (x))
        tape.setSaturation (x);
}

void DelayCore::setFeedbackB (float x) noexcept
{
    if (feedbackBForwarded.changes (x))
        dualTape.setFeedbackB (x);
}

void DelayCore::setDelayMix (float x) noexcept
{
    if (delayMixForwarded.changes (x))
        dualTape.setDelayMix (x);
}

void DelayCore::setFilter (float x) noexcept
{
    if (filterForwarded.changes (x))
        dualTape.setFilter (x);
}

void DelayCore::setOutputTrim (float x) noexcept
{
    if (outputTrimForwarded.changes (x))
        dualTape.setOutputTrim (x);
}

//==============================================================================
void DelayCore::updateDelayTimes (bool jump) noexcept
{
    timesAtRest = false;
    effectiveTimeA = std::clamp (SubdivisionTable::multiplier (subdivision) * timeMs, 20.0f, 2000.0f);

    digital.setTime (effectiveTimeA, jump);
    bbd.setTime (effectiveTimeA, jump);
    tape.setTime (effectiveTimeA, jump);

    effectiveTimeB = std::clamp (SubdivisionTable::multiplier (subdivisionB) * timeMs, 20.0f, 2000.0f);

    dualTape.setTimeA (effectiveTimeA, jump);
    dualTape.setTimeB (effectiveTimeB, jump);
    granular.setTime (effectiveTimeA);
    multitap.setTime (effectiveTimeA, jump);
    band.setTime (effectiveTimeA, jump);
    lofi.setTime (effectiveTimeA, jump);
    swell.setTime (effectiveTimeA, jump);
}

void DelayCore::prefetchWriteHeads() noexcept
{
    const auto both = [] (const auto& channels)
    {
        channels[0].line.prefetchWriteHead();
        channels[1].line.prefetchWriteHead();
    };

    digital.left.line.prefetchWriteHead();
    digital.right.line.prefetchWriteHead();
    both (bbd.channels);
    both (tape.channels);
    both (dualTape.channels);
    both (granular.channels);
    both (multitap.channels);
    both (band.channels);
    both (lofi.channels);
    both (swell.channels);
}

bool DelayCore::allTimesAtRest() const noexcept
{
    return digital.timeAtRest() && bbd.timeAtRest() && tape.timeAtRest() && dualTape.timeAtRest() && granular.timeAtRest()
           && multitap.timeAtRest() && band.timeAtRest() && lofi.timeAtRest() && swell.timeAtRest();
}

template <int playing, bool timesMove>
void DelayCore::renderPlaying (float inL, float inR, float& outL, float& outR) noexcept
{
    const auto render = [&] (auto& algorithm, auto index)
    {
        if constexpr (decltype (index)::value == playing)
            algorithm.process (inL, inR, outL, outR);
        else if constexpr (decltype (index)::value == dualTapeIndex)
        {
            if (fillsInStep)
                algorithm.template idleFilledLike<timesMove> (tape, inL, inR);
            else
                algorithm.template idle<timesMove> (inL, inR);
        }
        else
            algorithm.template idle<timesMove> (inL, inR);
    };

    render (digital, std::integral_constant<int, 0>());
    render (bbd, std::integral_constant<int, 1>());
    render (tape, std::integral_constant<int, 2>());
    render (dualTape, std::integral_constant<int, 3>());
    render (granular, std::integral_constant<int, 4>());
    render (multitap, std::integral_constant<int, 5>());
    render (band, std::integral_constant<int, 6>());
    render (lofi, std::integral_constant<int, 7>());
    render (swell, std::integral_constant<int, 8>());
}

template <bool timesMove>
void DelayCore::renderCurrent (int current, float inL, float inR, float& outL, float& outR) noexcept
{
    switch (current)
    {
        case 0:
            renderPlaying<0, timesMove> (inL, inR, outL, outR);
            break;
        case 1:
            renderPlaying<1, timesMove> (inL, inR, outL, outR);
            break;
        case 2:
            renderPlaying<2, timesMove> (inL, inR, outL, outR);
            break;
        case 3:
            renderPlaying<3, timesMove> (inL, inR, outL, outR);
            break;
        case 4:
            renderPlaying<4, timesMove> (inL, inR, outL, outR);
            break;
        case 5:
            renderPlaying<5, timesMove> (inL, inR, outL, outR);
            break;
        case 6:
            renderPlaying<6, timesMove> (inL, inR, outL, outR);
            break;
        case 7:
            renderPlaying<7, timesMove> (inL, inR, outL, outR);
            break;
        default:
            renderPlaying<8, timesMove> (inL, inR, outL, outR);
            break;
    }
}

void DelayCore::lookAround (bool steady) noexcept
{
    prefetchWriteHeads();

    // A glide that settles is looked at now and then; an idle time step that would
    // change nothing is then skipped until a time reaches the algorithms again.
    if (! timesAtRest)
        timesAtRest = allTimesAtRest();

    if (! fillsInStep && steady && currentAlgorithm != dualTapeIndex)
        fillsInStep = fillsMatch (dualTape, tape);
}

void DelayCore::renderSwitch (float inL, float inR, float& outL, float& outR) noexcept
{
    if (switchProgress < 1.0f)
        switchProgress = std::min (switchProgress + switchIncrement, 1.0f);

    const bool switching = switchProgress < 1.0f;

    bool ringing = false;
    float ringGain = 1.0f;

    if (previousRingCountdown > 0 && previousAlgorithm != currentAlgorithm)
    {
        --previousRingCountdown;
        ringing = true;
        // Full level until the last 40 ms of the ring-out, then a linear fade.
        ringGain = std::min (1.0f, (float) previousRingCountdown * switchIncrement);
    }
    else
    {
        previousRingCountdown = 0;
    }

    if (samplesSinceTimeChange < timeJumpHoldoff)
        ++samplesSinceTimeChange;

    // The old algorithm fades out on its input during the switch, then rings out on silence.
    const float prevScale = switching ? 1.0f - switchProgress : 0.0f;
    const int current = currentAlgorithm;
    const int previous = previousAlgorithm != currentAlgorithm && (switching || ringing) ? (int) previousAlgorithm : -1;
    const float prevInL = prevScale * inL, prevInR = prevScale * inR;

    if ((digital.left.line.writePosition & 15) == 0)
        lookAround (false);

    float curL = 0.0f, curR = 0.0f, prevL = 0.0f, prevR = 0.0f;

    // The fade's last sample and a bad index also come here; they mix as one algorithm.
    const auto render = [&] (auto& algorithm, int index)
    {
        if (index == current)
            algorithm.process (inL, inR, curL, curR);
        else if (index == previous)
            algorithm.process (prevInL, prevInR, prevL, prevR);
        else
            algorithm.idle (inL, inR);
    };

    render (digital, 0);
    render (bbd, 1);
    render (tape, 2);
    render (dualTape, 3);
    render (granular, 4);
    render (multitap, 5);
    render (band, 6);
    render (lofi, 7);
    render (swell, 8);

    float wL = curL, wR = curR;

    if (switching)
    {
        const float newG = std::sqrt (switchProgress);
        const float oldG = ringing ? ringGain : std::sqrt (1.0f - switchProgress);
        wL = oldG * prevL + newG * curL;
        wR = oldG * prevR + newG * curR;
    }
    else if (ringing)
    {
        wL = ringGain * prevL + curL;
        wR = ringGain * prevR + curR;
    }

    outL = wL;
    outR = wR;
}

// The steady render is inline in the header; these are what it calls.
template void DelayCore::renderCurrent<false> (int, float, float, float&, float&) noexcept;
template void DelayCore::renderCurrent<true> (int, float, float, float&, float&) noexcept;

void DelayCore::processTail (float& outL, float& outR) noexcept
{
    if (tailCountdown <= 0)
    {
        outL = outR = 0.0f;
        return;
    }

    --tailCountdown;

    float wL, wR;
    renderAlgorithms (0.0f, 0.0f, wL, wR);
    outL = wL * wetGain;
    outR = wR * wetGain;
}
