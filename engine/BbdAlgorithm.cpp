#include "BbdAlgorithm.h"

void BbdAlgorithm::prepare (float fs) noexcept
{
    sampleRate = fs;
    left.line.clear();
    right.line.clear();
    smoother.reset (0.4f * fs, fs);
}

void BbdAlgorithm::setTime (float ms, bool jump) noexcept { smoother.setTarget (ms * 0.001f * sampleRate, jump); }
void BbdAlgorithm::setFeedback (float) noexcept {}
void BbdAlgorithm::setModRate (float) noexcept {}
void BbdAlgorithm::setModDepth (float) noexcept {}
void BbdAlgorithm::setTone (float) noexcept {}
void BbdAlgorithm::setPingPong (bool) noexcept {}
void BbdAlgorithm::setReverse (bool) noexcept {}

void BbdAlgorithm::process (float inL, float inR, float& outL, float& outR) noexcept
{
    smoother.tick();
    outL = readSmoothed (left.line, smoother, 0.0f);
    outR = readSmoothed (right.line, smoother, 0.0f);
    left.line.write (inL);
    right.line.write (inR);
}

void BbdAlgorithm::idle (float inL, float inR) noexcept
{
    smoother.tick();
    left.line.write (inL);
    right.line.write (inR);
}
