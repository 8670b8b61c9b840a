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
