#include "MultitapAlgorithm.h"

void MultitapAlgorithm::prepare (float fs) noexcept
{
    sampleRate = fs;
    left.line.clear();
    right.line.clear();
    smoother.reset (0.4f * fs, fs);
}

void MultitapAlgorithm::setTime (float ms, bool jump) noexcept { smoother.setTarget (ms * 0.001f * sampleRate, jump); }
void MultitapAlgorithm::setFeedback (float) noexcept {}
void MultitapAlgorithm::setModRate (float) noexcept {}
void MultitapAlgorithm::setModDepth (float) noexcept {}
void MultitapAlgorithm::setTone (float) noexcept {}
void MultitapAlgorithm::setPattern (float) noexcept {}

void MultitapAlgorithm::process (float inL, float inR, float& outL, float& outR) noexcept
{
    smoother.tick();
    outL = readSmoothed (left.line, smoother, 0.0f);
    outR = readSmoothed (right.line, smoother, 0.0f);
    left.line.write (inL);
    right.line.write (inR);
}

void MultitapAlgorithm::idle (float inL, float inR) noexcept
{
    smoother.tick();
    left.line.write (inL);
    right.line.write (inR);
}
