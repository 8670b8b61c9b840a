#include "OctaveShifter.h"

void OctaveShifter::reset (float fs) noexcept
{
    sampleRate = fs;
    enabled = false;
    octaveUp = 1;
    level = 1.0f;
    dryLevel = 0.5f;
    feedbackGain = 0.0f;
}

void OctaveShifter::clearFeedback() noexcept {}

void OctaveShifter::process (float inL, float inR, float, float& outL, float& outR) noexcept
{
    outL = inL;
    outR = inR;
}
