#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The status screen of the centre column: title with a live/bypass lamp, the preset
    number and name, one card per delay line, the routing as a small signal-flow
    diagram and the spillover state.

    It is passive: it reads no parameter and draws exactly what `state` holds. The
    centre panel fills the record and repaints the display.
*/
class LcdDisplay : public juce::Component
{
public:
    /** Everything the screen shows. */
    struct State
    {
        juce::String presetNumber { "P01" };
        juce::String presetName { "Celestial Cathedral" };
        bool modified = false;
        juce::String algorithmA { "Spring" };
        juce::String algorithmB { "Cathedral" };
        bool engineAOn = true;
        bool engineBOn = true;
        bool octaveAOn = false;
        bool octaveBOn = false;
        bool parallel = true;
        bool spillover = true;
        bool bypassed = false;
    };

    LcdDisplay() = default;

    void paint (juce::Graphics&) override;

    /** The text of a flow-diagram block: the algorithm name in capitals, with the
        two-head tape shortened so that it fits its block. */
    static juce::String blockLabel (const juce::String& algorithmName);

    /** The status line of a line's card: "ACTIVE" or "MUTED", plus " · OCT" when the
        line's octave stage is on. */
    static juce::String cardStatusText (bool on, bool octave);

    /** Font height and tracking of a block label: 9.5 with tracking 0.5 when it fits
        the block, else a smaller size (never below 7.5) with tracking 0.2. */
    struct BlockText
    {
        float fontHeight;
        float tracking;
    };
    static BlockText fitBlockLabel (const juce::String& label, float blockWidth);

    State state;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LcdDisplay)
};
