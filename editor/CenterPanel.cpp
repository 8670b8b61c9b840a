/*
 * Builds and runs the editor's middle column: preset browsing, file buttons, an LCD summary,
 * routing, spillover, delay times, tap tempo, master level and bypass. Parameter values travel
 * through attachments to the processor's tree, while preset and file actions leave through
 * optional callbacks that the owner sets. Button and box events end in refreshDisplay, which
 * rebuilds the LCD state from the widgets themselves, so the widgets are the one source for what
 * is shown. The arrow and routing buttons only move a box's selection; the work then happens in
 * comboBoxChanged.
 */
#include "editor/CenterPanel.h"

#include "editor/DrawingHelpers.h"
#include "editor/EditorChoices.h"
#include "editor/Palette.h"
#include "editor/ValueFormatters.h"
#include "processor/presets/Preset.h"

namespace
{
/** An open two-stroke arrow in a 12 x 12 box, pointing left or right. */
std::unique_ptr<juce::Drawable> makeArrow (bool pointsLeft)
{
    juce::Path path;

    if (pointsLeft)
    {
        path.startNewSubPath (8.0f, 2.0f);
        path.lineTo (4.0f, 6.0f);
        path.lineTo (8.0f, 10.0f);
    }
    else
    {
        path.startNewSubPath (4.0f, 2.0f);
        path.lineTo (8.0f, 6.0f);
        path.lineTo (4.0f, 10.0f);
    }

    auto arrow = std::make_unique<juce::DrawablePath>();
    arrow->setPath (path);
    // A path is filled as if it were closed, so a visible fill would turn the open arrow into a
    // solid triangle.
    arrow->setFill (juce::Colours::transparentBlack);
    arrow->setStrokeFill (Palette::textSecondary);
    arrow->setStrokeThickness (1.7f);
    return arrow;
}

// Pads to at least two digits: 7 gives "07", 12 stays "12", and 100 would keep all three.
juce::String twoDigits (int number)
{
    return juce::String (number).paddedLeft ('0', 2);
}
} // namespace

// The tree must outlive the panel, because the attachments made here keep referring to its
// parameters.
CenterPanel::CenterPanel (juce::AudioProcessorValueTreeState& tree)
    : apvts (tree),
      timeAKnob ("Time A", 0, formatDelayTime, false),
      timeBKnob ("Time B", 1, formatDelayTime, false),
      tapTempo (tree),
      masterKnob ("Master", 2, formatLevelDb, false)
{
    auto leftArrow = makeArrow (true);
    auto rightArrow = makeArrow (false);
    prevButton.setImages (leftArrow.get());
    nextButton.setImages (rightArrow.get());

    for (auto* b : { &prevButton, &nextButton })
    {
        addAndMakeVisible (b);
        b->addListener (this);
    }

    presetBox.clear (juce::dontSendNotification);
    // Item ids are the preset index plus one, since a ComboBox reserves id 0 for "nothing
    // selected". refreshDisplay undoes the offset when it looks up a name.
    const auto& factory = getFactoryPresets();
    for (int i = 0; i < (int) factory.size(); ++i)
        presetBox.addItem (twoDigits (i + 1) + "  " + factory[(size_t) i].name, i + 1);
    // Selected silently and before the listener is added, so building the panel does not report a
    // preset as chosen.
    presetBox.setSelectedId (1, juce::dontSendNotification);
    presetBox.addListener (this);
    addAndMakeVisible (presetBox);

    for (auto* b : { &saveButton, &saveAsButton, &importButton, &exportButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }

    addAndMakeVisible (lcd);

    // The shared radio group keeps one of the two lit: clicking the lit button again does not
    // switch it off.
    for (auto* b : { &parallelButton, &seriesButton })
    {
        b->setClickingTogglesState (true);
        b->setRadioGroupId (1);
    }
    parallelButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    seriesButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
    for (auto* b : { &parallelButton, &seriesButton })
    {
        addAndMakeVisible (b);
        b->addListener (this);
    }

    // The hidden box carries the routing attachment; the two buttons mirror it.
    addChildComponent (routingBox);
    // The items must be in place before the attachment is made, because its first sync selects one
    // of them by position.
    routingBox.addItemList (EditorChoices::routingChoices, 1);
    routingAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (apvts, "routing", routingBox);
    // Added after the attachment, so the first sync does not reach comboBoxChanged; the
    // mirrorRouting call at the end of the constructor makes up for it.
    routingBox.addListener (this);

    // Listening before the attachment exists lets its first sync reach buttonClicked.
    spilloverToggle.setButtonText ("Spillover");
    spilloverToggle.addListener (this);
    addAndMakeVisible (spilloverToggle);
    spilloverAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (apvts, "spillover", spilloverToggle);

    addAndMakeVisible (timeAKnob);
    addAndMakeVisible (timeBKnob);
    addAndMakeVisible (tapTempo);

    timeAKnob.attach (apvts, "a_time");
    timeBKnob.attach (apvts, "b_time");
    // A double-click, or a single click with alt held, returns either time to 0.35 in the slider's
    // own units.
    for (auto* knob : { &timeAKnob, &timeBKnob })
        knob->slider.setDoubleClickReturnValue (true, 0.35, juce::ModifierKeys::altModifier);

    addAndMakeVisible (masterKnob);
    masterKnob.attach (apvts, "master_level");

    masterBypassButton.setClickingTogglesState (true);
    masterBypassButton.addListener (this);
    addAndMakeVisible (masterBypassButton);
    masterBypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (apvts, "master_bypass", masterBypassButton);

    mirrorRouting();
    refreshDisplay();
}

// Sets both buttons without notification; a notifying change would come back through buttonClicked
// and write to the box again.
void CenterPanel::mirrorRouting()
{
    const auto index = routingBox.getSelectedItemIndex();
    parallelButton.setToggleState (index == 0, juce::dontSendNotification);
    seriesButton.setToggleState (index != 0, juce::dontSendNotification);
}

void CenterPanel::refreshDisplay()
{
    const auto id = presetBox.getSelectedId();
    const auto& factory = getFactoryPresets();

    lcdState.presetNumber = "P" + twoDigits (id);
    // Factory names are read from the list because the box's own text carries the number prefix,
    // which the LCD shows separately. An id outside the list falls back to the box's text.
    lcdState.presetName = (id >= 1 && id <= (int) factory.size()) ? factory[(size_t) id - 1].name
                                                                  : presetBox.getText();
    lcdState.parallel = routingBox.getSelectedItemIndex() == 0;
    lcdState.spillover = spilloverToggle.getToggleState();
    lcdState.bypassed = masterBypassButton.getToggleState();

    lcd.state = lcdState;
    lcd.repaint();
    // The panel needs its own repaint as well, since the bypass lamp is drawn in its paint method
    // and not by the button.
    repaint();
}

void CenterPanel::buttonClicked (juce::Button* button)
{
    if (button == &prevButton || button == &nextButton)
    {
        const auto n = presetBox.getNumItems();

        if (n > 0)
        {
            const auto id = presetBox.getSelectedId();
            // Steps through ids 1 to n and wraps at both ends. With n = 10, previous from 1 gives
            // (10 + 1 - 2) % 10 + 1 = 10, and next from 10 gives 20 % 10 + 1 = 1. Adding n keeps
            // the left side of the remainder from going negative.
            const auto target = button == &prevButton ? (n + id - 2) % n + 1 : (n + id) % n + 1;
            presetBox.setSelectedId (target, juce::sendNotificationAsync);
        }

        // No refresh is needed here: the asynchronous selection change arrives in comboBoxChanged,
        // which reports the preset and refreshes.
        return;
    }

    if (button == &parallelButton || button == &seriesButton)
    {
        // Changing the box lets its attachment update the parameter, so a click and a host change
        // follow the same path back to the buttons.
        routingBox.setSelectedItemIndex (button == &parallelButton ? 0 : 1, juce::sendNotificationAsync);
        return;
    }

    if (button == &saveButton)
    {
        if (onSave)
            onSave (presetBox.getSelectedId());
    }
    else if (button == &saveAsButton)
    {
        if (onSaveAs)
            onSaveAs();
    }
    else if (button == &importButton)
    {
        if (onImport)
            onImport();
    }
    else if (button == &exportButton)
    {
        if (onExport)
            onExport();
    }

    // Reached by the file, spillover and bypass buttons alike, so the label is derived from the
    // toggle state and not from which button was clicked. The leading spaces leave room for the
    // lamp.
    masterBypassButton.setButtonText (masterBypassButton.getToggleState() ? "      Master bypass" : "      Master active");
    refreshDisplay();
}

void CenterPanel::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &routingBox)
        mirrorRouting();
    else if (box == &presetBox && onPresetSelected)
        onPresetSelected (presetBox.getSelectedId());

    refreshDisplay();
}

void CenterPanel::paint (juce::Graphics& g)
{
    drawPanelBackground (g, getLocalBounds());

    // The lamp shows through the bypass button's translucent background.
    const auto lamp = masterBypassButton.getToggleState() ? Palette::warningAmber : Palette::okGreen;
    // A parent paints before its children, so the lamp lies under the button, centred 22 pixels in
    // from its left edge.
    const auto centre = juce::Point<float> ((float) masterBypassButton.getX() + 22.0f,
                                            (float) masterBypassButton.getBounds().getCentreY());
    g.setColour (lamp.withAlpha (0.4f));
    g.fillEllipse (juce::Rectangle<float> (16.0f, 16.0f).withCentre (centre));
    g.setColour (lamp);
    g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (centre));
}

void CenterPanel::resized()
{
    // Fixed rows, gaps and margins take 498 pixels of height, and the master knob gets the
    // remainder. It reaches its full 90 pixels from a panel height of 588.
    auto area = getLocalBounds().reduced (16, 14);
    const auto width = area.getWidth();

    auto presetRow = area.removeFromTop (32);
    prevButton.setBounds (presetRow.removeFromLeft (32));
    nextButton.setBounds (presetRow.removeFromRight (32));
    presetBox.setBounds (presetRow.reduced (6, 0));

    area.removeFromTop (8);
    auto fileRow = area.removeFromTop (24);
    // Three gaps of 6 make the 18. The last button takes what integer division leaves: a width of
    // 300 gives three buttons of 70 and an export button of 72.
    const auto bw = (width - 18) / 4;
    saveButton.setBounds (fileRow.removeFromLeft (bw));
    fileRow.removeFromLeft (6);
    saveAsButton.setBounds (fileRow.removeFromLeft (bw));
    fileRow.removeFromLeft (6);
    importButton.setBounds (fileRow.removeFromLeft (bw));
    fileRow.removeFromLeft (6);
    exportButton.setBounds (fileRow);

    area.removeFromTop (10);
    lcd.setBounds (area.removeFromTop (186));

    area.removeFromTop (10);
    auto routingRow = area.removeFromTop (24);
    parallelButton.setBounds (routingRow.removeFromLeft (routingRow.getWidth() / 2));
    seriesButton.setBounds (routingRow);

    area.removeFromTop (6);
    spilloverToggle.setBounds (area.removeFromTop (24).withSizeKeepingCentre (130, 24));

    area.removeFromTop (10);
    auto knobRow = area.removeFromTop (82);
    timeAKnob.setBounds (knobRow.removeFromLeft (84));
    timeBKnob.setBounds (knobRow.removeFromRight (84));
    tapTempo.setBounds (knobRow.withSizeKeepingCentre (juce::jmin (96, knobRow.getWidth() - 8), 76));

    area.removeFromTop (8);
    // Taken from the bottom before the master knob is placed, so a short panel shrinks the knob
    // first.
    masterBypassButton.setBounds (area.removeFromBottom (38));
    area.removeFromBottom (8);

    // Below the default size the space left can be smaller than the knob's box.
    const auto side = juce::jmax (0, juce::jmin (90, area.getWidth(), area.getHeight()));
    masterKnob.setBounds (area.withSizeKeepingCentre (side, side));
}
