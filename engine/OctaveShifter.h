#pragma once

#include "OctaveResonator.h"

#include <cstdint>

/**
    The history of one multirate filter of the octave shifter: a 6:1 decimator
    or the 1:6 interpolator, each made of two stages.

    A push moves the index down before it stores, so the value pushed k pushes
    ago sits at (index + k) mod size. Each history is also kept twice over, end
    to end, so the filters read any run of ages as one block without wrapping.
*/
struct OctaveFilterState
{
    static constexpr int wideSize = 32;
    static constexpr int narrowSize = 16;

    void pushWide (float x) noexcept
    {
        wideIndex = (wideIndex + wideSize - 1) & (wideSize - 1);
        wide[wideIndex] = x;
        wideTwice[wideIndex] = wideTwice[wideIndex + wideSize] = x;
    }

    void pushNarrow (float x) noexcept
    {
        narrowIndex = (narrowIndex + narrowSize - 1) & (narrowSize - 1);
        narrow[narrowIndex] = x;
        narrowTwice[narrowIndex] = narrowTwice[narrowIndex + narrowSize] = x;
    }

    float wideAt (int age) const noexcept { return wide[(wideIndex + age) & (wideSize - 1)]; }
    float narrowAt (int age) const noexcept { return narrow[(narrowIndex + age) & (narrowSize - 1)]; }

    /** The histories by age: element k is the value pushed k pushes ago. */
    const float* wideByAge() const noexcept { return wideTwice + wideIndex; }
    const float* narrowByAge() const noexcept { return narrowTwice + narrowIndex; }

    void clear() noexcept { *this = OctaveFilterState(); }

    float wide[wideSize] {};
    int32_t wideIndex = 0;
    float narrow[narrowSize] {};
    int32_t narrowIndex = 0;

private:
    float wideTwice[2 * wideSize] {};
    float narrowTwice[2 * narrowSize] {};
};

/**
    The octave/shimmer stage in front of each delay line's core.

    It shifts the mono sum of its input one octave up or down and mixes that
    with the dry input. The work runs once per frame of 6 samples: the input
    (and the fed-back wet signal) is decimated 6:1, split into 80 narrow complex
    bands whose phase is doubled or halved while their magnitude is kept, summed,
    interpolated back to the full rate and smoothed by a one-pole at 5 kHz. The
    whole output, dry part included, lags the input by 5 samples.

    Nothing here allocates; the engine calls process only while its line and the
    stage are both on.
*/
class OctaveShifter
{
public:
    static constexpr int numBands = 80;
    static constexpr int frameLength = 6;

    /** The bank's working copy: every resonator field, sixteen bands side by side. */
    static constexpr int laneCount = 16;
    static constexpr int fieldsPerBand = 19;
    using BandLanes = float[fieldsPerBand][laneCount];

    OctaveShifter() = default;
    OctaveShifter (const OctaveShifter&) = delete;
    OctaveShifter& operator= (const OctaveShifter&) = delete;

    /** Designs the bank for this rate and clears all state and settings. */
    void reset (float sampleRate) noexcept;

    /** Empties the feedback path only; everything else resumes where it stopped. */
    void clearFeedback() noexcept;

    /** One stereo sample; feedback is the engine's previous mono wet sample. */
    void process (float inL, float inR, float feedback, float& outL, float& outR) noexcept
    {
        if (! enabled)
        {
            outL = inL;
            outR = inR;
            return;
        }

        const int j = frameIndex;
        frameMono[j] = (inL + inR) * 0.5f;
        frameInL[j] = inL;
        frameInR[j] = inR;
        frameFeedback[j] = feedback;

        if (j == frameLength - 1)
            endFrame();

        frameIndex = j + 1 < frameLength ? j + 1 : 0;
        outL = frameOutL[frameIndex];
        outR = frameOutR[frameIndex];
    }

    // The frame's internal steps.
    void designBank (float decimatedRate) noexcept;
    static float decimate (OctaveFilterState& state, const float* in) noexcept;
    void processBank (float x) noexcept;
    void interpolate (float x, float* out) noexcept;

    float sampleRate = 48000.0f;
    OctaveResonator bank[numBands];
    float upSum = 0.0f;
    float downSum = 0.0f;
    OctaveFilterState signalDecimator;
    OctaveFilterState feedbackDecimator;
    OctaveFilterState interpolator;
    float smoothState = 0.0f;
    float smoothingCoefficient = 0.5f;
    float frameMono[frameLength] {};
    float frameInL[frameLength] {};
    float frameInR[frameLength] {};
    float frameFeedback[frameLength] {};
    float frameOutL[frameLength] {};
    float frameOutR[frameLength] {};
    int32_t frameIndex = 0;

    bool enabled = false;
    int32_t octaveUp = 1;
    float level = 1.0f;
    float dryLevel = 0.5f;
    float feedbackGain = 0.0f;

private:
    /** The frame's work, once its six samples are in: the bank's input, the bank, the output. */
    void endFrame() noexcept;

    static constexpr int numLaneGroups = numBands / laneCount;

    // A decimator's output and both its D3 values read only the history from before the
    // frame's pushes, so each frame works them out for the next one as soon as its own
    // pushes are done; the next frame's bank then starts without waiting for them.
    struct DecimatorLookahead
    {
        float first = 0.0f, second = 0.0f, output = 0.0f;
    };

    static DecimatorLookahead lookAhead (const OctaveFilterState& state) noexcept;
    static float decimate (OctaveFilterState& state, const float* in, const DecimatorLookahead& ahead) noexcept;
    void lookAheadBothDecimators() noexcept;

    DecimatorLookahead signalAhead, feedbackAhead;

    // The bank transposed, which is how the SIMD passes work on it without shuffling the
    // records in every frame. A design fills it from the records; a frame updates it and
    // then writes every field it changed back, so the records always hold the bank's state.
    // The space for one more group lets it start on a 64-byte boundary wherever the shifter is.
    BandLanes* bandLanes() noexcept;
    BandLanes laneStorage[numLaneGroups + 1] {};
};
