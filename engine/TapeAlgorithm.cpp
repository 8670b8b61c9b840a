#include "TapeAlgorithm.h"

void TapeAlgorithm::prepare (float fs) noexcept
{
    sampleRate = fs;
    left.line.clear();
    right.line.clear();
    smoother.reset (0.4f * fs, fs);
}

void TapeAlgorithm::setTime (float ms, bool jump) noexcept { smoother.setTarget (ms * 0.001f * sampleRate, jump); }
void TapeAlgorithm::setFeedback (float) noexcept {}
void TapeAlgorithm::setModRate (float) noexcept {}
void TapeAlgorithm::setModDepth (float) noexcept {}
void TapeAlgorithm::setTone (float) noexcept {}
void TapeAlgorithm::setSaturation (float) noexcept {}
void TapeAlgorithm::setPingPong (bool) noexcept {}
void TapeAlgorithm::setReverse (bool) noexcept {}

void TapeAlgorithm::process (float inL, float inR, float& outL, float& outR) noexcept
{
    smoother.tick();
    outL = readSmoothed (left.line, smoother, 0.0f);
    outR = readSmoothed (right.line, smoother, 0.0f);
    left.line.write (inL);
    right.line.write (inR);
}

void TapeAlgorithm::idle (float inL, float inR) noexcept
{
    smoother.tick();
    left.line.write (inL);
    right.line.write (inR);
}
