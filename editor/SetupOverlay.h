#pragma once

#include "updater/OrvelUpdateChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The "GLOBAL SETUP & MIDI" card drawn over the dimmed editor: the spillover times,
    the MIDI input channel, the update controls with the version and update status,
    and a printed reference of the MIDI map.

    The editor shows it; it hides itself on its close button or on a press outside
    the card. It follows every step of the process-wide update checker.
*/
class SetupOverlay : public juce::Component,
                     public tervane::updater::OrvelUpdateChecker::Listener
{
public:
    explicit SetupOverlay (juce::AudioProcessorValueTreeState& tree);
    ~SetupOverlay() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void updateCheckStarted() override;
    void updateCheckFinished (const tervane::updater::UpdateInfo&) override;
    void updateDownloadProgress (float fraction) override;
    void updateDownloadFinished (bool success, const juce::String& message) override;

    /** One line of the printed MIDI table. */
    struct TableRow
    {
        const char* key;
        const char* description;
    };

    /** The printed table, in drawing order. */
    static const std::vector<TableRow>& midiTableRows();

    juce::Rectangle<int> cardBounds;
    juce::Rectangle<int> tableBounds;
    juce::Rectangle<int> spilloverHeadingBounds;
    juce::Rectangle<int> midiHeadingBounds;
    juce::Rectangle<int> updatesHeadingBounds;

    juce::ToggleButton spilloverToggle;
    juce::Slider fadeInSlider;
    juce::Slider tailSlider;
    juce::ComboBox midiChannelBox;
    juce::TextButton closeButton;
    juce::TextButton checkButton;
    juce::TextButton updateNowButton;
    juce::Label statusLabel;

    // Declared after the widgets, so they let go of them first.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> spilloverAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> fadeInAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> tailAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> midiChannelAttachment;

private:
    void showSpilloverState();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SetupOverlay)
};
