#pragma once

#include "DelayCore.h"
#include "EngineParams.h"
#include "OctaveShifter.h"

/**
    One delay line of the effect, Delay A or Delay B.

    It keeps the last settings record it was given and turns it into core and
    octave-stage settings in a fixed order. Per sample it runs the octave stage
    in front of the core and keeps the previous sample's wet signal as the
    stage's feedback source. A switched-off line passes its input at unity and
    adds the core's tail.
*/
class DelayEngine
{
public:
    DelayEngine() = default;
    DelayEngine (const DelayEngine&) = delete;
    DelayEngine& operator= (const DelayEngine&) = delete;

    void prepare (float sampleRate) noexcept;
    void setParameters (const EngineParams& newParams) noexcept;
    void processSample (float inL, float inR, float& outL, float& outR) noexcept;

    float sampleRate = 48000.0f;
    EngineParams params;
    DelayCore core;
    OctaveShifter octave;
    float lastWetMono = 0.0f;
};

// Inline: it runs twice per stereo sample, and its caller keeps the values in registers.
inline void DelayEngine::processSample (float inL, float inR, float& outL, float& outR) noexcept
{
    if (! params.enable)
    {
        // A switched-off line passes its input at unity, whatever "dry" is.
        outL = inL;
        outR = inR;

        if (core.tailCountdown > 0)
        {
            float tL, tR;
            core.processTail (tL, tR);
            outL += tL;
            outR += tR;
        }

        lastWetMono = 0.0f;
        return;
    }

    if (params.oct_enable)
    {
        float shiftedL = 0.0f, shiftedR = 0.0f;
        octave.process (inL, inR, lastWetMono, shiftedL, shiftedR);
        inL = shiftedL;
        inR = shiftedR;
    }

    core.processSample (inL, inR, outL, outR);

    const float d = core.dryFactor();
    lastWetMono = ((outL - d * inL) + (outR - d * inR)) * 0.5f;
}
