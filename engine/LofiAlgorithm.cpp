#include "LofiAlgorithm.h"

void LofiAlgorithm::prepare (float fs) noexcept
{
    sampleRate = fs;
    left.line.clear();
    right.line.clear();
    smoother.reset (0.4f * fs, fs);
}

void LofiAlgorithm::setTime (float ms, bool jump) noexcept { smoother.setTarget (ms * 0.001f * sampleRate, jump); }
void LofiAlgorithm::setFeedback (float) noexcept {}
void LofiAlgorithm::setModRate (float) noexcept {}
void LofiAlgorithm::setModDepth (float) noexcept {}
void LofiAlgorithm::setTone (float) noexcept {}
void LofiAlgorithm::setPingPong (bool) noexcept {}
void LofiAlgorithm::setReverse (bool) noexcept {}

void LofiAlgorithm::process (float inL, float inR, float& outL, float& outR) noexcept
{
    smoother.tick();
    outL = readSmoothed (left.line, smoother, 0.0f);
    outR = readSmoothed (right.line, smoother, 0.0f);
    left.line.write (inL);
    right.line.write (inR);
}

void LofiAlgorithm::idle (float inL, float inR) noexcept
{
    smoother.tick();
    left.line.write (inL);
    right.line.write (inR);
}
