/*
 * Does the tape maths that runs at setup, on a setting change or only for loud samples, and keeps
 * no state between calls. Smoothing coefficients and oscillator banks are set once in prepare, and
 * tapeModulation then advances the banks per sample. updateToneCurve turns a tone curve point into
 * filter coefficients, while saturate calls the knee function once the envelope is above the
 * knee's foot.
 */
#include "TapeRoutines.h"

float smoothingCoefficient (float seconds, float sampleRate) noexcept
{
    return std::exp (-1.0f / (seconds * sampleRate));
}

float saturateInKnee (float x, float envelope, float above, float width, float threshold, float drive, float makeup) noexcept
{
    const float s = std::clamp (above / width, 0.0f, 1.0f);
    // Smoothstep has zero slope at both ends, so the saturation blends in without a kink: s = 0.25
    // gives 0.156, s = 0.5 gives 0.5.
    const float w = (3.0f - 2.0f * s) * s * s;

    // A weight that rounds to 0 leaves x as it is, as below the knee.
    if (w == 0.0f && std::isfinite (x))
        return (x + 0.0f) * makeup;

    // An envelope at twice the threshold halves x, which holds the level at the threshold before
    // the tanh.
    const float g = envelope > threshold ? threshold / envelope : 1.0f;
    float y = g * x;

    // As drive nears 0, tanh (drive * y) / drive tends to y, so skipping it avoids a division by
    // zero without a jump.
    if (drive > 0.00001f)
        y = std::tanh (drive * y) / drive;

    return (x + w * (y - x)) * makeup;
}

ToneCurvePoint toneCurvePoint (float tone) noexcept
{
    const float a = std::clamp (tone, 0.0f, 100.0f);

    // Two straight segments on a logarithmic frequency axis, meeting at 3350 Hz.
    const auto logLerp = [] (float start, float end, float t)
    { return std::exp (t * (std::log (end) - std::log (start)) + std::log (start)); };

    if (a <= 50.0f)
    {
        const float t = a / 50.0f;
        return { logLerp (20000.0f, 3350.0f, t), 0.707f - 0.399f * t, 1.07f * t };
    }

    // Q 0.308 and gain 1.07 dB continue the first segment's end values; tone 75 gives t = 0.5 and
    // about 1229 Hz.
    const float t = (a - 50.0f) / 50.0f;
    return { logLerp (3350.0f, 451.0f, t), 0.308f + 0.148f * t, 1.07f + 1.76f * t };
}

void prepareTapeOscillators (SineOscillator (&wow)[numWowOscillators],
                             SineOscillator (&flutter)[numFlutterOscillators],
                             float& wowNormaliser,
                             float& flutterNormaliser,
                             float sampleRate) noexcept
{
    constexpr float pi = 3.14159265f;
    constexpr float twoPi = 6.2831855f;
    constexpr float goldenAngle = 3.883222f; // 2 pi * 0.618034: the banks never start in phase

    float theta = 0.0f;

    const auto start = [&theta] (SineOscillator& oscillator, float step)
    {
        oscillator.sine = std::sin (theta);
        oscillator.cosine = std::cos (theta);
        oscillator.step = step;

        theta += goldenAngle;

        // One subtraction is enough, as theta and the golden angle are each below 2 pi.
        if (theta >= twoPi)
            theta -= twoPi;
    };

    for (int i = 0; i < numWowOscillators; ++i)
        start (wow[i], 2.0f * std::sin (0.7413f * (float) (i + 1) * pi / sampleRate));

    // theta runs on from the wow bank, so swapping the loops would change every start phase.
    for (int i = 0; i < numFlutterOscillators; ++i)
        start (flutter[i], 2.0f * std::sin (flutterStepProducts[i] / sampleRate));

    // Scale each bank to an RMS of 1.
    const auto normaliser = [] (const float* amplitudes, int count)
    {
        float sum = 0.0f;

        for (int i = 0; i < count; ++i)
            sum += amplitudes[i] * amplitudes[i];

        // A sine of amplitude a has a mean square of a * a / 2, and these add up across different
        // frequencies.
        return 1.0f / std::sqrt (0.5f * sum);
    };

    wowNormaliser = normaliser (wowAmplitudes, numWowOscillators);
    flutterNormaliser = normaliser (flutterAmplitudes, numFlutterOscillators);
}
