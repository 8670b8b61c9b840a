#pragma once

#include "editor/CenterPanel.h"
#include "editor/EnginePanel.h"
#include "editor/SetupOverlay.h"
#include "editor/TervaneLookAndFeel.h"
#include "updater/OrvelUpdateChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class OrvelAudioProcessor;

/** The effect's window: header with the maker's lettering and the setup button, the
    two engine panels around the centre panel, the footer with the sample rate, and
    the setup overlay on top when it is open.

    It performs the preset actions the centre panel reports, keeps the LCD record and
    the Save mark in step with the engine panels, and starts an update check each time
    it opens; a newer version turns the setup button into a notice.
*/
class OrvelEditor : public juce::AudioProcessorEditor,
                    public tervane::updater::OrvelUpdateChecker::Listener
{
public:
    OrvelEditor (juce::AudioProcessor& owner, juce::AudioProcessorValueTreeState& tree);
    ~OrvelEditor() override;

    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void updateCheckFinished (const tervane::updater::UpdateInfo&) override;

    void showSetup();
    void handleEngineChange();

    void loadFactoryPreset (int itemId);
    void savePreset (int itemId);
    void savePresetAs();
    void importPreset();
    void exportPreset();

    /** What the three dialogs do with the file the user chose. */
    void finishSaveAs (const juce::File& chosen);
    void finishExport (const juce::File& chosen);
    void finishImport (const juce::File& chosen);

    /** The footer's rate: "44.1 KHZ" for 44100 Hz, "48.0 KHZ" when no rate is known. */
    static juce::String sampleRateText (double sampleRate);

    static constexpr int defaultWidth = 1180, defaultHeight = 760;
    static constexpr int minWidth = 944, minHeight = 608, maxWidth = 1770, maxHeight = 1140;

    /** The header button's look: the window's own, but with the text in the colour the
        window gives the button, so that the update notice reads in light gold. */
    class HeaderButtonLook : public TervaneLookAndFeel
    {
    public:
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    };

    juce::AudioProcessorValueTreeState& apvts;
    TervaneLookAndFeel lookAndFeel;
    EnginePanel enginePanelA;
    EnginePanel enginePanelB;
    CenterPanel centerPanel;
    SetupOverlay setupOverlay;
    HeaderButtonLook setupButtonLook;
    juce::TextButton setupButton { "Setup / MIDI" };
    std::unique_ptr<juce::FileChooser> fileChooser;

private:
    OrvelAudioProcessor* orvelProcessor() const;
    void clearModified();
    void captureInto (const juce::File& chosen);
    void launchChooser (const juce::String& title, const juce::File& folder, bool saving, std::function<void (const juce::File&)> completion);

    /** Per line: the algorithm index and the enable, ping-pong, reverse and octave flags,
        the settings whose change marks the sound as modified. */
    using EngineSwitches = std::array<int, 10>;
    EngineSwitches readEngineSwitches() const;

    // What the mark last compared against: a panel may report a widget catching up with
    // its parameter, which is no change of sound.
    EngineSwitches engineSwitches {};

    // The panels set tooltips; without a tooltip window none would ever show.
    juce::TooltipWindow tooltipWindow { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelEditor)
};
