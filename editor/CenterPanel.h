#pragma once

#include "editor/LabeledKnob.h"
#include "editor/LcdDisplay.h"
#include "editor/TapTempoButton.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The middle column of the editor: preset navigation and file buttons, the LCD,
    routing, spillover, both delay-time knobs with the tap pad, the master level and
    the master bypass.

    It does no preset work itself; it reports the user's preset actions through the
    five callbacks, which the editor window sets. Everything is public because the
    window reads and writes the LCD record and the Save mark.
*/
class CenterPanel : public juce::Component,
                    public juce::Button::Listener,
                    public juce::ComboBox::Listener
{
public:
    explicit CenterPanel (juce::AudioProcessorValueTreeState& tree);
    ~CenterPanel() override = default;

    /** Fills the panel's own fields of lcdState, copies it to the screen and repaints. */
    void refreshDisplay();

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    std::function<void (int)> onPresetSelected;
    std::function<void (int)> onSave;
    std::function<void()> onSaveAs;
    std::function<void()> onImport;
    std::function<void()> onExport;

    juce::AudioProcessorValueTreeState& apvts;

    juce::DrawableButton prevButton { "prev", juce::DrawableButton::ImageFitted };
    juce::DrawableButton nextButton { "next", juce::DrawableButton::ImageFitted };
    juce::ComboBox presetBox;
    juce::ComboBox routingBox;
    juce::TextButton saveButton { "Save" };
    juce::TextButton saveAsButton { "Save as..." };
    juce::TextButton importButton { "Import" };
    juce::TextButton exportButton { "Export" };
    juce::TextButton parallelButton { "Parallel  A | B" };
    juce::TextButton seriesButton { "Series  A -> B" };
    juce::TextButton masterBypassButton { "      Master active" };
    juce::ToggleButton spilloverToggle { "Spillover" };
    LcdDisplay lcd;
    LcdDisplay::State lcdState;
    LabeledKnob timeAKnob;
    LabeledKnob timeBKnob;
    TapTempoButton tapTempo;
    LabeledKnob masterKnob;

    // Declared after the controls, so they let go of them first.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> routingAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> spilloverAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> masterBypassAttachment;

private:
    void mirrorRouting();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CenterPanel)
};
