/*
 * Checks the display formatters against a table of input values and the exact text expected for
 * each. One test walks the whole table, so covering a new value or formatter takes only another
 * row. The rows concentrate on the places where a text changes: range ends, rounding ties, unit
 * switches and special words such as "Off" or "C".
 */
#include "editor/ValueFormatters.h"

#include <gtest/gtest.h>

namespace
{
// One row of the table: a formatter, its input and the text it must return.
struct FormatterCase
{
    // Used only in the failure message, since a function pointer cannot print its own name.
    const char* name;
    // A plain function pointer, so a formatter has to take one float and return a juce::String to
    // be listed here.
    juce::String (*format) (float);
    float value;
    // Turned into a juce::String from a plain const char*, so it must stay ASCII.
    const char* expected;
};

// Passes the formatter twice, once as text through #fn and once as the function, so the name in a
// failure cannot drift from the function called. It is undefined again right after the table.
#define ORVEL_CASE(fn, v, text) \
    FormatterCase { #fn, fn, v, text }

// Neighbouring values bracket a change of text. Delay time follows 20 ms * 10^(2v): 0.849 gives
// about 998 ms, while 0.85 gives about 1002 ms and switches to "1.00 s". Pan is (v - 0.5) * 200
// rounded: 0.502 gives 0.4, still "C", and 0.503 gives 0.6, so "R1". Ties go to the even number,
// as in bit depth, where 16 - 12 * 0.125 = 14.5 reads "14 bits". Level 0.0005 is about -66 dB but
// is shown as -60.0 dB, and 0.0001 reads "-inf dB".
const FormatterCase formatterCases[] = {
    // Percent: ties to even, no clamp.
    ORVEL_CASE (formatPercent, 0.0f, "0%"),
    ORVEL_CASE (formatPercent, 0.125f, "12%"),
    ORVEL_CASE (formatPercent, 0.375f, "38%"),
    ORVEL_CASE (formatPercent, 1.0f, "100%"),
    ORVEL_CASE (formatPercent, 1.5f, "150%"),
    ORVEL_CASE (formatPercent, -0.2f, "-20%"),

    ORVEL_CASE (formatModRate, 0.0f, "0.05 Hz"),
    ORVEL_CASE (formatModRate, 0.25f, "0.18 Hz"),
    ORVEL_CASE (formatModRate, 0.5f, "0.63 Hz"),
    ORVEL_CASE (formatModRate, 1.0f, "8.00 Hz"),
    ORVEL_CASE (formatModRate, 3.0f, "8.00 Hz"),

    ORVEL_CASE (formatLowCut, 0.0f, "20 Hz"),
    ORVEL_CASE (formatLowCut, 0.99f, "962 Hz"),
    ORVEL_CASE (formatLowCut, 1.0f, "1.0 kHz"),
    ORVEL_CASE (formatLowCut, -1.0f, "20 Hz"),
    ORVEL_CASE (formatLowCut, 5.0f, "1.0 kHz"),

    ORVEL_CASE (formatHighCut, 0.0f, "20.0 kHz"),
    ORVEL_CASE (formatHighCut, 0.81f, "1.0 kHz"),
    ORVEL_CASE (formatHighCut, 0.82f, "971 Hz"),
    ORVEL_CASE (formatHighCut, 1.0f, "500 Hz"),
    ORVEL_CASE (formatHighCut, 2.0f, "500 Hz"),

    ORVEL_CASE (formatPan, 0.0f, "L100"),
    ORVEL_CASE (formatPan, 0.3f, "L40"),
    ORVEL_CASE (formatPan, 0.5f, "C"),
    ORVEL_CASE (formatPan, 0.502f, "C"),
    ORVEL_CASE (formatPan, 0.503f, "R1"),
    ORVEL_CASE (formatPan, 1.0f, "R100"),

    ORVEL_CASE (formatHeadMix, 0.005f, "A ONLY"),
    ORVEL_CASE (formatHeadMix, 0.01f, "A ONLY"),
    ORVEL_CASE (formatHeadMix, 0.0625f, "A + 12%"),
    ORVEL_CASE (formatHeadMix, 0.25f, "A + 50%"),
    ORVEL_CASE (formatHeadMix, 0.49f, "A | B"),
    ORVEL_CASE (formatHeadMix, 0.5f, "A | B"),
    ORVEL_CASE (formatHeadMix, 0.75f, "B + 50%"),
    ORVEL_CASE (formatHeadMix, 0.99f, "B ONLY"),
    ORVEL_CASE (formatHeadMix, 0.995f, "B ONLY"),

    ORVEL_CASE (formatOutputTrim, 0.0f, "-24 dB"),
    ORVEL_CASE (formatOutputTrim, 0.5f, "-6 dB"),
    ORVEL_CASE (formatOutputTrim, 0.667f, "0 dB"),
    ORVEL_CASE (formatOutputTrim, 0.7f, "+1 dB"),
    ORVEL_CASE (formatOutputTrim, 1.0f, "+12 dB"),

    ORVEL_CASE (formatSemitones, 0.0f, "-12 st"),
    ORVEL_CASE (formatSemitones, 0.5f, "0 st"),
    ORVEL_CASE (formatSemitones, 0.55f, "+1 st"),
    ORVEL_CASE (formatSemitones, 1.0f, "+12 st"),
    ORVEL_CASE (formatSemitones, 2.0f, "+12 st"),

    // 0.5 is where the two counts part: nearest (1.5) + 1 against nearest (2.5).
    ORVEL_CASE (formatGrainCount, 0.0f, "1"),
    ORVEL_CASE (formatGrainCount, 0.5f, "3"),
    ORVEL_CASE (formatGrainCount, 1.0f, "4"),
    ORVEL_CASE (formatGrainCount, 9.0f, "4"),
    ORVEL_CASE (formatTapCount, 0.0f, "1"),
    ORVEL_CASE (formatTapCount, 0.5f, "2"),
    ORVEL_CASE (formatTapCount, 1.0f, "4"),
    ORVEL_CASE (formatTapCount, -9.0f, "1"),

    ORVEL_CASE (formatPatternName, 0.0f, "EVEN"),
    ORVEL_CASE (formatPatternName, 0.3f, "CASCADE"),
    ORVEL_CASE (formatPatternName, 0.5f, "GALLOP"),
    ORVEL_CASE (formatPatternName, 1.0f, "TRIPLET"),
    ORVEL_CASE (formatPatternName, -1.0f, "EVEN"),
    ORVEL_CASE (formatPatternName, 2.0f, "TRIPLET"),

    ORVEL_CASE (formatSweep, 0.0f, "Off"),
    ORVEL_CASE (formatSweep, 0.005f, "Off"),
    ORVEL_CASE (formatSweep, 0.006f, "0.0 oct"),
    ORVEL_CASE (formatSweep, 0.5f, "1.0 oct"),
    ORVEL_CASE (formatSweep, 1.0f, "2.0 oct"),

    ORVEL_CASE (formatDucking, 0.004f, "Off"),
    ORVEL_CASE (formatDucking, 0.005f, "Off"),
    ORVEL_CASE (formatDucking, 0.006f, "1%"),
    ORVEL_CASE (formatDucking, 0.5f, "50%"),

    ORVEL_CASE (formatGrainSize, 0.0f, "20 ms"),
    ORVEL_CASE (formatGrainSize, 0.5f, "100 ms"),
    ORVEL_CASE (formatGrainSize, 1.0f, "500 ms"),

    ORVEL_CASE (formatBandFrequency, 0.0f, "100 Hz"),
    ORVEL_CASE (formatBandFrequency, 0.5f, "707 Hz"),
    ORVEL_CASE (formatBandFrequency, 0.6f, "1.0 kHz"),
    ORVEL_CASE (formatBandFrequency, 1.0f, "5.0 kHz"),

    ORVEL_CASE (formatBitDepth, 0.0f, "16 bits"),
    ORVEL_CASE (formatBitDepth, 0.125f, "14 bits"),
    ORVEL_CASE (formatBitDepth, 0.5f, "10 bits"),
    ORVEL_CASE (formatBitDepth, 1.0f, "4 bits"),
    ORVEL_CASE (formatBitDepth, -1.0f, "16 bits"),

    ORVEL_CASE (formatSampleRate, 0.0f, "48.0 kHz"),
    ORVEL_CASE (formatSampleRate, 0.5f, "9.8 kHz"),
    ORVEL_CASE (formatSampleRate, 1.0f, "2.0 kHz"),

    ORVEL_CASE (formatSwellAttack, 0.0f, "10 ms"),
    ORVEL_CASE (formatSwellAttack, 0.5f, "141 ms"),
    ORVEL_CASE (formatSwellAttack, 0.87f, "1.0 s"),
    ORVEL_CASE (formatSwellAttack, 1.0f, "2.0 s"),

    ORVEL_CASE (formatDelayTime, 0.0f, "20 ms"),
    ORVEL_CASE (formatDelayTime, 0.35f, "100 ms"),
    ORVEL_CASE (formatDelayTime, 0.5f, "200 ms"),
    ORVEL_CASE (formatDelayTime, 0.849f, "998 ms"),
    ORVEL_CASE (formatDelayTime, 0.85f, "1.00 s"),
    ORVEL_CASE (formatDelayTime, 1.0f, "2.00 s"),
    ORVEL_CASE (formatDelayTime, -0.5f, "20 ms"),
    ORVEL_CASE (formatDelayTime, 1.5f, "2.00 s"),

    ORVEL_CASE (formatLevelDb, 0.0f, "-inf dB"),
    ORVEL_CASE (formatLevelDb, 0.0001f, "-inf dB"),
    ORVEL_CASE (formatLevelDb, -1.0f, "-inf dB"),
    ORVEL_CASE (formatLevelDb, 0.0005f, "-60.0 dB"),
    ORVEL_CASE (formatLevelDb, 0.5f, "-6.0 dB"),
    ORVEL_CASE (formatLevelDb, 0.999f, "-0.0 dB"),
    ORVEL_CASE (formatLevelDb, 1.0f, "+0.0 dB"),
    ORVEL_CASE (formatLevelDb, 2.0f, "+6.0 dB"),
};

#undef ORVEL_CASE
} // namespace

// EXPECT_EQ lets the loop carry on after a mismatch, so one run reports every wrong row. The
// message adds the formatter's name and input, for example "formatPan (0.503)", because all rows
// fail on the same source line.
TEST (ValueFormatters, GiveTheDocumentedTexts)
{
    for (const auto& c : formatterCases)
        EXPECT_EQ (c.format (c.value), juce::String (c.expected)) << c.name << " (" << c.value << ")";
}
