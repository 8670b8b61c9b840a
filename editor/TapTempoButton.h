#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The tap pad of the centre column. Tapping it in rhythm, or typing a tempo into its
    BPM read-out, sets the delay time of both lines ("a_time" and "b_time") to the same
    value. A lamp flashes on each tap and pulses with line A's delay period, and the
    read-out follows "a_time" whatever moves it.
*/
class TapTempoButton : public juce::Component,
                       public juce::SettableTooltipClient,
                       public juce::Timer,
                       public juce::Label::Listener
{
public:
    /** The BPM read-out: a label that opens its editor on a press and edits the bare
        number. */
    class BpmField : public juce::Label
    {
    public:
        BpmField();

        void mouseDown (const juce::MouseEvent&) override;

    protected:
        juce::TextEditor* createEditorComponent() override;
        void editorShown (juce::TextEditor*) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BpmField)
    };

    explicit TapTempoButton (juce::AudioProcessorValueTreeState& tree);
    ~TapTempoButton() override = default;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void timerCallback() override;

    void labelTextChanged (juce::Label*) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override;

    /** One tap: from the second tap on, sets both delay times to the mean of the last
        (up to four) intervals between 150 and 3000 ms. */
    void registerTap();

    /** Shows "a_time" as a tempo in the read-out, unless the user is typing in it. */
    void updateBpmText();

    /** The clocks of the tap series and of the beat lamp, in milliseconds. */
    std::function<juce::uint32()> millisecondCounter = []
    { return juce::Time::getMillisecondCounter(); };
    std::function<double()> millisecondCounterHiRes = []
    { return juce::Time::getMillisecondCounterHiRes(); };

private:
    static juce::String withoutBpmSuffix (const juce::String& text);
    static float normalisedTimeForPeriod (float periodMs);

    void writeTime (float normalised);
    bool readPeriodMs (float& periodMs) const;

    juce::AudioProcessorValueTreeState& apvts;
    bool pressed = false;
    juce::uint32 lastTapMs = 0;
    std::vector<int> tapIntervals;
    float flash = 0.0f;
    float beatGlow = 0.0f;
    int bpmFieldTop = 50;

public:
    BpmField bpmField;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapTempoButton)
};
