#include "DualTapeAlgorithm.h"

void DualTapeAlgorithm::prepare (float fs) noexcept
{
    sampleRate = fs;
    left.line.clear();
    right.line.clear();
    smoother.reset (0.4f * fs, fs);
}

void DualTapeAlgorithm::setTimeA (float ms, bool jump) noexcept { smoother.setTarget (ms * 0.001f * sampleRate, jump); }
void DualTapeAlgorithm::setTimeB (float, bool) noexcept {}
void DualTapeAlgorithm::setFeedback (float) noexcept {}
void DualTapeAlgorithm::setModRate (float) noexcept {}
void DualTapeAlgorithm::setModDepth (float) noexcept {}
void DualTapeAlgorithm::setTone (float) noexcept {}
void DualTapeAlgorithm::setFeedbackB (float) noexcept {}
void DualTapeAlgorithm::setDelayMix (float) noexcept {}
void DualTapeAlgorithm::setFilter (float) noexcept {}
void DualTapeAlgorithm::setOutputTrim (float) noexcept {}

void DualTapeAlgorithm::process (float inL, float inR, float& outL, float& outR) noexcept
{
    smoother.tick();
    outL = readSmoothed (left.line, smoother, 0.0f);
    outR = readSmoothed (right.line, smoother, 0.0f);
    left.line.write (inL);
    right.line.write (inR);
}

void DualTapeAlgorithm::idle (float inL, float inR) noexcept
{
    smoother.tick();
    left.line.write (inL);
    right.line.write (inR);
}
