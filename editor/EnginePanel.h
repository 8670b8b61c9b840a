#pragma once

#include "editor/Footswitch.h"
#include "editor/LabeledKnob.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The editor panel of one delay line: algorithm and subdivision boxes, the knobs the
    selected algorithm uses (captioned and formatted for it), the ping-pong and reverse
    switches, the octave/shimmer section and the line's footswitch.

    Every control is bound to its parameter through the tree's attachments; the panel
    never writes a parameter itself. The owner learns about changes that alter the
    line's character (algorithm, switches, footswitch) through onChange.
*/
class EnginePanel : public juce::Component,
                    public juce::ComboBox::Listener,
                    public juce::Button::Listener
{
public:
    EnginePanel (juce::AudioProcessorValueTreeState& tree, char line);
    ~EnginePanel() override;

    /** Called after the algorithm box, a switch or the footswitch changes. */
    std::function<void()> onChange;

private:
    juce::AudioProcessorValueTreeState& apvts;
    const char lineId;
    const int tone;

public:
    // The controls are public so the editor window can read the line's state.
    LabeledKnob modRateKnob, modDepthKnob, feedbackKnob, toneKnob, dryKnob, wetKnob,
        lowCutKnob, highCutKnob, panKnob, feedbackBKnob, filterKnob, headsKnob,
        outputKnob, pitchKnob, densityKnob, patternKnob, sweepKnob, duckingKnob,
        saturationKnob;

    juce::ToggleButton pingPongButton { "Ping-Pong" }, reverseButton { "Reverse" };
    juce::ComboBox algorithmBox, subdivisionBox, subdivisionBBox, octaveModeBox;
    juce::ToggleButton octaveToggle;
    LabeledKnob octaveLevelKnob, octaveFeedbackKnob, octaveDryKnob;
    Footswitch footswitch;

    /** Applies the selected algorithm to visibility, captions, formatters and layout. */
    void updateAlgorithmControls();

    /** Applies the octave switch to its text and to the octave knobs. */
    void updateOctaveSection();

    /** Where the octave section's heading is drawn. */
    juce::Rectangle<int> getOctaveSectionBounds() const { return octaveSectionBounds; }

    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    using ComboAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    juce::String parameterId (const char* key) const;
    juce::String lineLetter() const;
    int selectedAlgorithm() const;

    juce::Rectangle<int> octaveSectionBounds;

    // Declared after the controls, so they let go of them first.
    std::unique_ptr<ComboAttachment> algorithmAttachment, subdivisionAttachment, subdivisionBAttachment, octaveModeAttachment;
    std::unique_ptr<ButtonAttachment> octaveEnableAttachment, pingPongAttachment, reverseAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnginePanel)
};
