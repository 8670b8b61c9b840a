#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** A rotary knob with its caption above and its value text below, bound to one
    parameter of the processor's tree. The value text comes from a formatter, so each
    knob can show the quantity its parameter means (ms, Hz, dB...).
*/
class LabeledKnob : public juce::Component
{
public:
    using Formatter = std::function<juce::String (float)>;

    LabeledKnob (const juce::String& caption, int tone, Formatter formatter, bool bipolar);
    ~LabeledKnob() override;

    /** Binds the knob to a parameter and shows its value at once. After this a
        double-click returns the knob to the parameter's default.
    */
    void attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId);

    /** Replaces the formatter (the modulation knobs change meaning with the algorithm). */
    void setFormatter (Formatter newFormatter);

    /** Changes the accent; tone 3 draws the knob dimmed. */
    void setTone (int tone);

    void resized() override;

    juce::Slider slider;
    juce::Label nameLabel;
    juce::Label valueLabel;

private:
    void refreshValueLabel();

    Formatter formatter;
    // Declared last so it lets go of the slider before the slider goes.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledKnob)
};
