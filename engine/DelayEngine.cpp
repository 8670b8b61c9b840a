#include "DelayEngine.h"

#include <algorithm>

void DelayEngine::prepare (float fs) noexcept
{
    sampleRate = fs;
    core.prepare (fs);
    octave.reset (fs);
    lastWetMono = 0.0f;

    // Come back with the settings the line had before.
    setParameters (params);
}

void DelayEngine::setParameters (const EngineParams& r) noexcept
{
    params = r;

    // setAlgorithm before setTail, so a switch rings out with the previous tail length;
    // setTail before setEnabled, so a switch-off arms the countdown with the new one.
    core.setAlgorithm ((uint8_t) std::clamp (r.algo, 0, DelayCore::numAlgorithms - 1));
    core.setTime (r.time);
    core.setSubdivision ((uint8_t) r.subdiv);
    core.setFeedback (r.feedback);
    core.setModRate (r.mod_rate);
    core.setModDepth (r.mod_depth);
    core.setWet (r.wet);
    core.setDry (r.dry);
    core.setTone (r.tone);
    core.setLowCut (r.lowcut);
    core.setHighCut (r.highcut);
    core.setTail (r.tail);
    core.setEnabled (r.enable);
    core.setPingPong (r.pingpong ? 1.0f : 0.0f);
    core.setReverse (r.reverse ? 1.0f : 0.0f);
    core.setDucking (r.duck);
    core.setPitch (r.pitch);
    core.setDensity (r.density);
    core.setPattern (r.pattern);
    core.setSweep (r.sweep);
    core.setSaturation (r.saturation);
    core.setSubdivisionB ((uint8_t) r.subdiv_b);
    core.setFeedbackB (r.feedback_b);
    core.setDelayMix (r.delay_mix);
    core.setFilter (r.filter);
    core.setOutputTrim (r.output);

    if (octave.enabled && ! r.oct_enable)
        octave.clearFeedback();

    octave.enabled = r.oct_enable;
    octave.octaveUp = r.oct_mode > 0 ? 1 : 0;
    octave.level = r.oct_level;
    octave.dryLevel = r.oct_dry;
    octave.feedbackGain = std::clamp (r.oct_feedback, 0.0f, 1.0f) * 1.5f;
}
