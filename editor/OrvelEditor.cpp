/*
 * Builds the plug-in window and links its parts. The engine panels report changes to
 * handleEngineChange, which copies their widgets into the LCD record and sets the modified mark if
 * a watched parameter has really changed. The centre panel reports preset actions; loading, saving
 * and importing end in clearModified, exporting does not. The file dialogs run asynchronously and
 * hand their result to the finish methods. The update checker calls back into updateCheckFinished,
 * so the window registers on construction and must unregister on destruction.
 */
#include "editor/OrvelEditor.h"

#include "BinaryData.h"
#include "editor/DrawingHelpers.h"
#include "editor/EditorFonts.h"
#include "editor/Palette.h"
#include "processor/OrvelAudioProcessor.h"
#include "processor/ParameterIds.h"
#include "processor/presets/Preset.h"
#include "processor/presets/PresetFiles.h"

#include <cmath>

using tervane::updater::OrvelUpdateChecker;

namespace
{
constexpr int headerHeight = 78;
constexpr int footerHeight = 30;
const juce::Colour hairlineColour { 0xffc7ba45 };
} // namespace

OrvelEditor::OrvelEditor (juce::AudioProcessor& p, juce::AudioProcessorValueTreeState& tree)
    : juce::AudioProcessorEditor (p),
      apvts (tree),
      enginePanelA (tree, 'a'),
      enginePanelB (tree, 'b'),
      centerPanel (tree),
      setupOverlay (tree)
{
    setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (enginePanelA);
    addAndMakeVisible (enginePanelB);
    addAndMakeVisible (centerPanel);
    // Added without being made visible; showSetup reveals it.
    addChildComponent (setupOverlay);

    // A look set on the button itself wins over the window's. setupButtonLook is declared before
    // setupButton, so the button is destroyed first and its look outlives it.
    setupButton.setLookAndFeel (&setupButtonLook);
    setupButton.onClick = [this]
    { showSetup(); };
    addAndMakeVisible (setupButton);

    // The children were built, and added, after the look-and-feel was set; JUCE tells
    // no child of it on adding. Widgets that copy colours when they build their parts
    // (a slider's value box) would keep the default scheme's.
    sendLookAndFeelChange();

    // A check starts each time an editor opens, unless one is already running.
    auto& checker = OrvelUpdateChecker::getInstance();
    // Registered before the check starts, so that its result can't arrive while this window isn't
    // yet listening.
    checker.addListener (this);
    checker.checkForUpdates();

    enginePanelA.onChange = [this]
    { handleEngineChange(); };
    enginePanelB.onChange = [this]
    { handleEngineChange(); };

    // Fills the record straight from the widgets, so the first picture doesn't depend on a panel
    // reporting a change.
    auto& lcd = centerPanel.lcdState;
    lcd.algorithmA = enginePanelA.algorithmBox.getText();
    lcd.engineAOn = enginePanelA.footswitch.getToggleState();
    lcd.octaveAOn = enginePanelA.octaveToggle.getToggleState();
    lcd.algorithmB = enginePanelB.algorithmBox.getText();
    lcd.engineBOn = enginePanelB.footswitch.getToggleState();
    lcd.octaveBOn = enginePanelB.octaveToggle.getToggleState();
    centerPanel.refreshDisplay();
    // The baseline for handleEngineChange. Left at zeros, the first report from a panel would
    // nearly always look like a change of sound.
    engineSwitches = readEngineSwitches();

    centerPanel.onPresetSelected = [this] (int id)
    { loadFactoryPreset (id); };
    centerPanel.onSave = [this] (int id)
    { savePreset (id); };
    centerPanel.onSaveAs = [this]
    { savePresetAs(); };
    centerPanel.onImport = [this]
    { importPreset(); };
    centerPanel.onExport = [this]
    { exportPreset(); };

    setResizable (true, true);
    // The limits are 80 and 150 percent of the default size, so they have the same aspect ratio as
    // the one fixed below: 944 / 608 and 1770 / 1140 both equal 1180 / 760.
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    if (auto* limits = getConstrainer())
        limits->setFixedAspectRatio ((double) defaultWidth / (double) defaultHeight);
    // Comes last because it triggers resized, which lays out the children added above.
    setSize (defaultWidth, defaultHeight);
}

OrvelEditor::~OrvelEditor()
{
    // The checker is reached through getInstance and isn't owned by the window, so it must not
    // keep a pointer to a destroyed listener.
    OrvelUpdateChecker::getInstance().removeListener (this);
    // lookAndFeel is a member and is destroyed before the Component base, which must not refer to
    // it any more by then.
    setLookAndFeel (nullptr);
}

// Returns null when the editor was built on another kind of processor; the preset actions then do
// nothing.
OrvelAudioProcessor* OrvelEditor::orvelProcessor() const
{
    return dynamic_cast<OrvelAudioProcessor*> (&processor);
}

//==============================================================================
void OrvelEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();

    // A peer exists only once the window is on the desktop. Before that the method returns, and a
    // later change of hierarchy brings it back here to set the icon.
    auto* peer = getTopLevelComponent()->getPeer();
    if (peer == nullptr)
        return;

    const auto icon = juce::ImageFileFormat::loadFrom (BinaryData::WindowIcon_png, (size_t) BinaryData::WindowIcon_pngSize);
    if (icon.isValid())
        peer->setIcon (icon);
}

juce::String OrvelEditor::sampleRateText (double sampleRate)
{
    // Written as a negation so that NaN takes this branch too, along with zero and negative rates.
    if (! (sampleRate > 0.0))
        return "48.0 KHZ";

    // std::round takes halves away from zero: 22050 Hz shows 22.1.
    return juce::String (std::round (sampleRate / 100.0) / 10.0, 1) + " KHZ";
}

void OrvelEditor::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    g.fillAll (Palette::inkWindow);
    // A radial glow centred on the top edge; it fades out at 55 percent of the height, 418 pixels
    // down at the default 760.
    g.setGradientFill (juce::ColourGradient (Palette::gold.withAlpha (0.1f), (float) w / 2.0f, 0.0f, juce::Colours::transparentBlack, (float) w / 2.0f, 0.55f * (float) h, true));
    g.fillAll();

    g.setColour (Palette::line);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, w - 1), (float) juce::jmax (0, h - 1), 4.0f, 1.0f);

    const auto header = juce::jmin (headerHeight, h);
    g.setColour (hairlineColour.withAlpha (0.08f));
    g.fillRect (0, header - 1, w, 1);

    const auto left = (w - 400) / 2;
    // Zero at normal heights. In a window lower than the header it turns negative and keeps the
    // lettering centred: a height of 60 gives -9.
    const auto y0 = (header - headerHeight) / 2;

    g.setFont (sansFont (9.5f, true));
    g.setColour (Palette::goldDark);
    drawTrackedText (g, "KESTA EFFECTS", juce::Rectangle<int> (left, y0 + 8, 400, 16).toFloat(), 2.1f, juce::Justification::centred);

    g.setFont (displayFont (36.0f));
    g.setColour (Palette::goldLight);
    drawTrackedText (g, "ORVEL", juce::Rectangle<int> (left, y0 + 22, 400, 36).toFloat(), 5.5f, juce::Justification::centred);

    g.setFont (sansFont (10.0f, false));
    g.setColour (Palette::textTertiary);
    drawTrackedText (g, juce::String::fromUTF8 ("OMBREL SERIES  \xc2\xb7  DUAL DELAY"), juce::Rectangle<int> (left, y0 + 56, 400, 14).toFloat(), 2.0f, juce::Justification::centred);

    g.setColour (hairlineColour.withAlpha (0.08f));
    g.fillRect (0, h - footerHeight, w, 1);

    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 9.5f, juce::Font::plain));
    g.setColour (Palette::textTertiary);
    // The rate is read while painting, so a new one shows at the next repaint.
    drawTrackedText (g, juce::String::fromUTF8 ("MIDI IN  \xc2\xb7  ") + sampleRateText (processor.getSampleRate()), juce::Rectangle<int> (22, h - footerHeight, juce::jmax (0, w - 44), footerHeight).toFloat(), 1.2f, juce::Justification::centredRight);
}

void OrvelEditor::resized()
{
    auto area = getLocalBounds();
    const auto header = area.removeFromTop (headerHeight);

    // The 172 pixels at the right less the 22 pixel margin leave exactly the button's width of
    // 150; withSizeKeepingCentre then centres it vertically.
    auto buttonArea = header.withTrimmedLeft (juce::jmax (0, header.getWidth() - 172)).withTrimmedRight (22);
    setupButton.setBounds (buttonArea.withSizeKeepingCentre (150, 30));

    area.removeFromBottom (footerHeight);
    auto content = area.reduced (22, 14);

    // The 340 stands for the centre panel's 312 and two gaps of 14. At the default width the
    // content is 1136 wide, so each engine panel gets (1136 - 340) / 2 = 398. Panel B takes
    // whatever remains, including the odd pixel from the division. Changing the centre width or a
    // gap means changing the 340 too.
    enginePanelA.setBounds (content.removeFromLeft ((content.getWidth() - 340) / 2));
    content.removeFromLeft (14);
    centerPanel.setBounds (content.removeFromLeft (312));
    content.removeFromLeft (14);
    enginePanelB.setBounds (content);

    // Covers the header and footer as well, so it uses the full bounds and not the reduced content
    // area.
    setupOverlay.setBounds (getLocalBounds());
}

//==============================================================================
void OrvelEditor::updateCheckFinished (const tervane::updater::UpdateInfo& info)
{
    if (info.updateAvailable)
    {
        setupButton.setButtonText (juce::String::fromUTF8 ("Setup / MIDI  \xe2\x80\xa2  UPDATE"));
        setupButton.setColour (juce::TextButton::textColourOffId, Palette::goldLight);
        setupButton.setColour (juce::TextButton::buttonColourId, Palette::gold.withAlpha (0.18f));
    }
    else
    {
        // Restores the text and both colours, so a later check that finds nothing also removes an
        // earlier notice.
        setupButton.setButtonText ("Setup / MIDI");
        setupButton.setColour (juce::TextButton::textColourOffId, Palette::textSecondary);
        setupButton.setColour (juce::TextButton::buttonColourId, Palette::inkPanel);
    }
}

// A hovered or toggled button is drawn in light gold; otherwise the colour set by
// updateCheckFinished applies.
void OrvelEditor::HeaderButtonLook::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    // Until a check reports, the button has no colour of its own and finds the scheme's.
    drawButtonLabel (g, button, button.getToggleState() || highlighted ? Palette::goldLight : button.findColour (juce::TextButton::textColourOffId));
}

void OrvelEditor::showSetup()
{
    setupOverlay.setVisible (true);
    // The argument true also asks for keyboard focus.
    setupOverlay.toFront (true);
}

void OrvelEditor::handleEngineChange()
{
    // The record is refreshed on every report, even when the comparison below finds no change of
    // sound, because the widgets may only now have caught up.
    auto& lcd = centerPanel.lcdState;
    lcd.algorithmA = enginePanelA.algorithmBox.getText();
    lcd.engineAOn = enginePanelA.footswitch.getToggleState();
    lcd.octaveAOn = enginePanelA.octaveToggle.getToggleState();
    lcd.algorithmB = enginePanelB.algorithmBox.getText();
    lcd.engineBOn = enginePanelB.footswitch.getToggleState();
    lcd.octaveBOn = enginePanelB.octaveToggle.getToggleState();
    centerPanel.refreshDisplay();

    // A host may build the editor where JUCE defers the attachments' first
    // synchronisation; the widgets then report values the parameters already had.
    const auto switches = readEngineSwitches();
    if (switches == engineSwitches)
        return;

    // The comparison is with the previous report, not with the loaded preset: switching reverse on
    // and off again counts as two changes and leaves the mark set.
    engineSwitches = switches;

    // The lit Save button tells the user the sound differs from the loaded preset.
    lcd.modified = true;
    // Lights the button without notifying its listeners, as this is not a click.
    centerPanel.saveButton.setToggleState (true, juce::dontSendNotification);
    centerPanel.refreshDisplay();
}

OrvelEditor::EngineSwitches OrvelEditor::readEngineSwitches() const
{
    namespace ids = ParameterIds;
    // Two prefixes times five keys fill the ten slots: line A takes 0 to 4, line B 5 to 9. Another
    // key needs a larger EngineSwitches, or next would run past the end.
    EngineSwitches values {};
    auto next = values.begin();

    for (const juce::String prefix : { ids::lineAPrefix, ids::lineBPrefix })
    {
        for (const auto* key : { ids::algo, ids::enable, ids::pingPong, ids::reverse, ids::octEnable })
        {
            // From the parameter itself: the tree's plain copy may not have caught up yet
            // when an attachment's notification gets here first.
            const auto* parameter = apvts.getParameter (prefix + key);
            // getValue is normalised to 0..1, so it is converted to the parameter's own range
            // first. An unknown id reads as 0. Adding 0.5 protects the choice index from rounding:
            // 1.9999 becomes 2.4999 and truncates to 2, not 1.
            const auto plain = parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
            // A choice index is the value plus 0.5 truncated; a flag is on above 0.5.
            *next++ = key == ids::algo ? (int) (plain + 0.5f) : (plain > 0.5f ? 1 : 0);
        }
    }

    return values;
}

// Resets the record's flag and the Save button together, since both show the same fact.
// engineSwitches stays as it is, so a repeated report of unchanged values doesn't set the mark
// again.
void OrvelEditor::clearModified()
{
    centerPanel.lcdState.modified = false;
    centerPanel.saveButton.setToggleState (false, juce::dontSendNotification);
    centerPanel.refreshDisplay();
}

//==============================================================================
void OrvelEditor::loadFactoryPreset (int itemId)
{
    const auto& factory = getFactoryPresets();
    auto* target = orvelProcessor();

    // Item ids count from 1 and the list from 0, so id 1 loads factory[0]. Ids outside the list
    // are ignored.
    if (target == nullptr || itemId < 1 || itemId > (int) factory.size())
        return;

    factory[(size_t) itemId - 1].applyTo (*target);
    // After the apply, so the panels' change notifications don't leave the mark set.
    clearModified();
}

void OrvelEditor::savePreset (int itemId)
{
    auto* source = orvelProcessor();
    if (source == nullptr)
        return;

    const auto& factory = getFactoryPresets();
    // The id only selects a name: a factory id gives that preset's name, while any other, such as
    // 500 in a shorter list, gives "Preset 500". The sound is captured from the processor, and the
    // factory list is only read.
    const auto name = (itemId >= 1 && itemId <= (int) factory.size()) ? factory[(size_t) itemId - 1].name
                                                                      : "Preset " + juce::String (itemId);
    const auto preset = Preset::capture (name, *source);
    preset.saveToFile (getPresetFileForName (preset.name));
    clearModified();
}

void OrvelEditor::launchChooser (const juce::String& title, const juce::File& folder, bool saving, std::function<void (const juce::File&)> completion)
{
    // Held in a member because launchAsync returns at once and the chooser must live until its
    // callback runs. Opening another dialog replaces the previous chooser.
    fileChooser = std::make_unique<juce::FileChooser> (title, folder, "*.orvel", true);

    const auto modeFlags = (saving ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode)
                           | juce::FileBrowserComponent::canSelectFiles;

    // The window may be closed while the dialog is open. The completions capture a plain this, so
    // they may run only while the SafePointer still finds the window.
    fileChooser->launchAsync (modeFlags, [safeThis = juce::Component::SafePointer<OrvelEditor> (this), completion] (const juce::FileChooser& chooser)
                              {
                                  // A cancelled dialog gets here too, with an empty File; the
                                  // finish methods have to deal with it.
                                  if (safeThis != nullptr)
                                      completion (chooser.getResult()); });
}

void OrvelEditor::savePresetAs()
{
    launchChooser ("Save Preset As...", getPresetsFolder(), true, [this] (const juce::File& f)
                   { finishSaveAs (f); });
}

void OrvelEditor::importPreset()
{
    launchChooser ("Import Preset...", getPresetsFolder(), false, [this] (const juce::File& f)
                   { finishImport (f); });
}

void OrvelEditor::exportPreset()
{
    // Starts on the desktop, unlike the other two dialogs, which open in the presets folder.
    launchChooser ("Export Preset...", juce::File::getSpecialLocation (juce::File::userDesktopDirectory), true, [this] (const juce::File& f)
                   { finishExport (f); });
}

void OrvelEditor::captureInto (const juce::File& chosen)
{
    // The preset's name and the file's name both come from the choice: Hall or Hall.txt gives a
    // preset named Hall in Hall.orvel.
    if (auto* source = orvelProcessor())
        Preset::capture (chosen.getFileNameWithoutExtension(), *source).saveToFile (chosen.withFileExtension ("orvel"));
}

void OrvelEditor::finishSaveAs (const juce::File& chosen)
{
    // The dialog was cancelled, so nothing is written and the modified mark stays.
    if (chosen == juce::File())
        return;

    captureInto (chosen);
    clearModified();
}

void OrvelEditor::finishExport (const juce::File& chosen)
{
    // Writes a copy but leaves the modified mark alone, unlike finishSaveAs.
    if (chosen != juce::File())
        captureInto (chosen);
}

void OrvelEditor::finishImport (const juce::File& chosen)
{
    auto* target = orvelProcessor();
    // existsAsFile is false for an empty File too, so this also covers a cancelled dialog.
    if (target == nullptr || ! chosen.existsAsFile())
        return;

    // Loaded into a local preset first, so a file that fails to load changes neither the sound nor
    // the mark.
    Preset preset;
    if (Preset::loadFromFile (chosen, preset))
    {
        preset.applyTo (*target);
        // Follows applyTo for the same reason as in loadFactoryPreset.
        clearModified();
    }
}
