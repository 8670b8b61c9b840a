#include "BandAlgorithm.h"

void BandAlgorithm::prepare (float fs) noexcept
{
    sampleRate = fs;
    left.line.clear();
    right.line.clear();
    smoother.reset (0.4f * fs, fs);
}

void BandAlgorithm::setTime (float ms, bool jump) noexcept { smoother.setTarget (ms * 0.001f * sampleRate, jump); }
void BandAlgorithm::setFeedback (float) noexcept {}
void BandAlgorithm::setModRate (float) noexcept {}
void BandAlgorithm::setModDepth (float) noexcept {}
void BandAlgorithm::setTone (float) noexcept {}
void BandAlgorithm::setSweep (float) noexcept {}
void BandAlgorithm::setPingPong (bool) noexcept {}
void BandAlgorithm::setReverse (bool) noexcept {}

void BandAlgorithm::process (float inL, float inR, float& outL, float& outR) noexcept
{
    smoother.tick();
    outL = readSmoothed (left.line, smoother, 0.0f);
    outR = readSmoothed (right.line, smoother, 0.0f);
    left.line.write (inL);
    right.line.write (inR);
}

void BandAlgorithm::idle (float inL, float inR) noexcept
{
    smoother.tick();
    left.line.write (inL);
    right.line.write (inR);
}
