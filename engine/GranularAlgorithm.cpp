#include "GranularAlgorithm.h"

void GranularAlgorithm::prepare (float fs) noexcept
{
    sampleRate = fs;
    left.line.clear();
    right.line.clear();
    smoother.reset (0.4f * fs, fs);
}

void GranularAlgorithm::setTime (float ms) noexcept { smoother.setTarget (ms * 0.001f * sampleRate, false); }
void GranularAlgorithm::setFeedback (float) noexcept {}
void GranularAlgorithm::setModRate (float) noexcept {}
void GranularAlgorithm::setModDepth (float) noexcept {}
void GranularAlgorithm::setTone (float) noexcept {}
void GranularAlgorithm::setPitch (float) noexcept {}
void GranularAlgorithm::setDensity (float) noexcept {}
void GranularAlgorithm::setPingPong (bool) noexcept {}
void GranularAlgorithm::setReverse (bool) noexcept {}

void GranularAlgorithm::process (float inL, float inR, float& outL, float& outR) noexcept
{
    smoother.tick();
    outL = readSmoothed (left.line, smoother, 0.0f);
    outR = readSmoothed (right.line, smoother, 0.0f);
    left.line.write (inL);
    right.line.write (inR);
}

void GranularAlgorithm::idle (float inL, float inR) noexcept
{
    smoother.tick();
    left.line.write (inL);
    right.line.write (inR);
}
