#include "editor/ValueFormatters.h"

#include <cmath>
#include <cstdio>

namespace
{
// Ties go to the even integer (the default rounding mode), so 2.5 reads 2.
int nearest (float x)
{
    return static_cast<int> (std::nearbyint (x));
}

float clamp01 (float v)
{
    return juce::jlimit (0.0f, 1.0f, v);
}

juce::String fixed (float x, int decimals)
{
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), "%.*f", decimals, static_cast<double> (x));
    return buffer;
}

juce::String integer (int n)
{
    return juce::String (n);
}
} // namespace

juce::String formatPercent (float v)
{
    return integer (nearest (100.0f * v)) + "%";
}

juce::String formatModRate (float v)
{
    const auto rate = 0.05f * std::pow (160.0f, clamp01 (v));
    return fixed (rate, 2) + " Hz";
}

juce::String formatLowCut (float v)
{
    const auto f = 20.0f * std::pow (50.0f, clamp01 (v));
    return f < 1000.0f ? integer (nearest (f)) + " Hz" : juce::String ("1.0 kHz");
}

juce::String formatHighCut (float v)
{
    const auto f = 20000.0f * std::pow (0.025f, clamp01 (v));
    return f >= 1000.0f ? fixed (f / 1000.0f, 1) + " kHz" : integer (nearest (f)) + " Hz";
}

juce::String formatPan (float v)
{
    const auto n = nearest ((v - 0.5f) * 200.0f);

    if (n == 0)
        return "C";

    return n < 0 ? "L" + integer (-n) : "R" + integer (n);
}

juce::String formatHeadMix (float v)
{
    if (v <= 0.01f)
        return "A ONLY";

    if (v >= 0.99f)
        return "B ONLY";

    if (std::abs (v - 0.5f) < 0.02f)
        return "A | B";

    if (v < 0.5f)
        return "A + " + integer (nearest (200.0f * v)) + "%";

    return "B + " + integer (nearest (200.0f * (1.0f - v))) + "%";
}

juce::String formatOutputTrim (float v)
{
    const auto n = nearest (36.0f * v) - 24;
    return (n > 0 ? "+" : "") + integer (n) + " dB";
}

juce::String formatSemitones (float v)
{
    const auto n = nearest (24.0f * clamp01 (v)) - 12;
    return (n > 0 ? "+" : "") + integer (n) + " st";
}

juce::String formatGrainCount (float v)
{
    return integer (nearest (3.0f * clamp01 (v)) + 1);
}

juce::String formatTapCount (float v)
{
    return integer (nearest (3.0f * clamp01 (v) + 1.0f));
}

juce::String formatPatternName (float v)
{
    static const char* const names[] = { "EVEN", "CASCADE", "GALLOP", "TRIPLET" };
    return names[juce::jlimit (0, 3, nearest (3.0f * v))];
}

juce::String formatSweep (float v)
{
    return v <= 0.005f ? juce::String ("Off") : fixed (2.0f * v, 1) + " oct";
}

juce::String formatDucking (float v)
{
    return v <= 0.005f ? juce::String ("Off") : integer (nearest (100.0f * v)) + "%";
}

juce::String formatGrainSize (float v)
{
    const auto t = 20.0f * std::pow (25.0f, clamp01 (v));
    return integer (nearest (t)) + " ms";
}

juce::String formatBandFrequency (float v)
{
    const auto f = 100.0f * std::pow (50.0f, clamp01 (v));
    return f < 1000.0f ? integer (nearest (f)) + " Hz" : fixed (f / 1000.0f, 1) + " kHz";
}

juce::String formatBitDepth (float v)
{
    return integer (nearest (16.0f - 12.0f * clamp01 (v))) + " bits";
}

juce::String formatSampleRate (float v)
{
    const auto f = 48000.0f * std::pow (1.0f / 24.0f, clamp01 (v));
    return fixed (f / 1000.0f, 1) + " kHz";
}

juce::String formatSwellAttack (float v)
{
    const auto t = 10.0f * std::pow (200.0f, clamp01 (v));
    return t < 1000.0f ? integer (nearest (t)) + " ms" : fixed (t / 1000.0f, 1) + " s";
}

juce::String formatDelayTime (float v)
{
    const auto t = 20.0f * std::pow (100.0f, clamp01 (v));
    return t < 1000.0f ? integer (nearest (t)) + " ms" : fixed (t / 1000.0f, 2) + " s";
}

juce::String formatLevelDb (float v)
{
    if (v <= 0.0001f)
        return "-inf dB";

    const auto d = juce::jmax (20.0f * std::log10 (v), -60.0f);
    return (d >= 0.0f ? "+" : "") + fixed (d, 1) + " dB";
}
