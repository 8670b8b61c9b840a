#include "SwellAlgorithm.h"

void SwellAlgorithm::prepare (float fs) noexcept
{
    sampleRate = fs;
    left.line.clear();
    right.line.clear();
    smoother.reset (0.4f * fs, fs);
}

void SwellAlgorithm::setTime (float ms, bool jump) noexcept { smoother.setTarget (ms * 0.001f * sampleRate, jump); }
void SwellAlgorithm::setFeedback (float) noexcept {}
void SwellAlgorithm::setModRate (float) noexcept {}
void SwellAlgorithm::setModDepth (float) noexcept {}
void SwellAlgorithm::setTone (float) noexcept {}
void SwellAlgorithm::setPingPong (bool) noexcept {}
void SwellAlgorithm::setReverse (bool) noexcept {}

void SwellAlgorithm::process (float inL, float inR, float& outL, float& outR) noexcept
{
    smoother.tick();
    outL = readSmoothed (left.line, smoother, 0.0f);
    outR = readSmoothed (right.line, smoother, 0.0f);
    left.line.write (inL);
    right.line.write (inR);
}

void SwellAlgorithm::idle (float inL, float inR) noexcept
{
    smoother.tick();
    left.line.write (inL);
    right.line.write (inR);
}
