/*
 * Builds, lays out and paints the setup card and ties it to the parameter tree and the update
 * checker. Attachments carry the spillover, fade-in, tail and channel values both ways. The update
 * buttons call the shared OrvelUpdateChecker, whose answers come back through the four listener
 * methods and end in statusLabel and the state of the two buttons. resized works out the
 * rectangles that paint and mouseDown read, so it has to run before them.
 */
#include "editor/SetupOverlay.h"

#include "editor/DrawingHelpers.h"
#include "editor/EditorFonts.h"
#include "editor/Palette.h"

#include <cmath>

using tervane::updater::OrvelUpdateChecker;

namespace
{
const juce::Colour dimColour { 0xff020912 };
const juce::Colour dividerColour { 0xffc7ba45 };
const juce::Colour tableTextColour { 0xffc9c6b0 };
constexpr int installTextMargin = 8;

// Literals with accented letters must pass through here, since juce::String's plain const char*
// constructor expects ASCII.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace

// Built on the first call and shared afterwards. The text is printed, not derived from the MIDI
// map, so a change of the map has to be repeated here by hand. paint has 176 pixels for rows of
// 18, which holds these nine (162); a tenth would get 14. Keep the strings ASCII, as drawText
// turns them into juce::String.
const std::vector<SetupOverlay::TableRow>& SetupOverlay::midiTableRows()
{
    // Matches what the processor's MIDI map really does.
    static const std::vector<TableRow> rows {
        { "PC 0..4", "Recall factory presets 01..05  |  PC 5..127: user presets (by file name)" },
        { "CC 102", "Delay A bypass/on (0..63 = mute, 64..127 = on)" },
        { "CC 103", "Delay B bypass/on (0..63 = mute, 64..127 = on)" },
        { "CC 104", "Master bypass (0..63 = active, 64..127 = bypass)" },
        { "CC 105", "Routing mode (0..63 = parallel, 64..127 = series)" },
        { "CC 106", "Spillover mode (0..63 = off, 64..127 = on)" },
        { "CC 7", "Master output volume (0..127)" },
        { "CC 14..17", "Delay A time / feedback / tone / wet  |  CC 22: Delay A dry" },
        { "CC 18..21", "Delay B time / feedback / tone / wet  |  CC 23: Delay B dry" },
    };
    return rows;
}

SetupOverlay::SetupOverlay (juce::AudioProcessorValueTreeState& tree)
{
    spilloverToggle.setButtonText ("Enabled");
    addAndMakeVisible (spilloverToggle);
    spilloverAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, "spillover", spilloverToggle);
    // The attachment switches the toggle with a click notification, so this follows
    // automation and MIDI as well as the user.
    spilloverToggle.onClick = [this]
    { showSpilloverState(); };

    for (auto* slider : { &fadeInSlider, &tailSlider })
    {
        slider->setSliderStyle (juce::Slider::LinearHorizontal);
        slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, 62, 22);
        slider->setTextValueSuffix (" ms");
        addAndMakeVisible (slider);
    }
    fadeInAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, "spill_fade_in", fadeInSlider);
    tailAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, "spill_tail_ms", tailSlider);

    // Order and ids matter: the attachment picks items by position, so Omni is index 0 and channel
    // n is index n, and the list must be full before the attachment is made. Ids start at 1
    // because a ComboBox uses 0 for no selection; channel 16 gets id 17.
    midiChannelBox.addItem ("Omni (All Channels)", 1);
    for (int channel = 1; channel <= 16; ++channel)
        midiChannelBox.addItem ("Channel " + juce::String (channel), channel + 1);
    addAndMakeVisible (midiChannelBox);
    midiChannelAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, "midi_channel", midiChannelBox);

    closeButton.setButtonText ("Close setup");
    // Kept switched on so that it is drawn in the toggled style; a click does not flip it.
    closeButton.setToggleState (true, juce::dontSendNotification);
    closeButton.onClick = [this]
    { setVisible (false); };
    addAndMakeVisible (closeButton);

    // The attachment set the toggle before onClick was assigned, so the first state has to be
    // shown by hand.
    showSpilloverState();

    OrvelUpdateChecker::getInstance().addListener (this);

    checkButton.setButtonText ("Check for updates");
    checkButton.onClick = []
    { OrvelUpdateChecker::getInstance().checkForUpdates(); };
    addAndMakeVisible (checkButton);

    updateNowButton.setButtonText ("Atualizar agora");
    updateNowButton.setColour (juce::TextButton::buttonColourId, Palette::gold.withAlpha (0.25f));
    updateNowButton.setColour (juce::TextButton::textColourOffId, Palette::goldLight);
    updateNowButton.onClick = [this]
    {
        OrvelUpdateChecker::getInstance().startDownload();
        // Blocks a second click while the download runs; updateDownloadFinished enables it again,
        // after success and failure alike.
        updateNowButton.setEnabled (false);
    };
    // Added hidden: updateCheckFinished shows it once a newer version is reported.
    addChildComponent (updateNowButton);

    statusLabel.setFont (sansFont (10.0f, false));
    statusLabel.setColour (juce::Label::textColourId, Palette::textSecondary);
    statusLabel.setText ("Orvel Delay v" + tervane::updater::getAppVersion(), juce::dontSendNotification);
    addAndMakeVisible (statusLabel);
}

SetupOverlay::~SetupOverlay()
{
    // The checker is a process-wide singleton that outlives this card, so a listener left
    // registered would be called on a deleted object.
    OrvelUpdateChecker::getInstance().removeListener (this);
}

// Brings what hangs on the spillover toggle into line with it: the toggle's own text, and the tail
// slider, which is disabled while spillover is off. The fade-in slider stays enabled in both
// states.
void SetupOverlay::showSpilloverState()
{
    const auto on = spilloverToggle.getToggleState();
    spilloverToggle.setButtonText (on ? "Enabled" : "Disabled");
    tailSlider.setEnabled (on);
}

//==============================================================================
void SetupOverlay::updateCheckStarted()
{
    statusLabel.setText (utf8 ("Verificando atualizações..."), juce::dontSendNotification);
    checkButton.setEnabled (false);
}

// Shows one of three outcomes: a newer version, which also reveals the install button; an error
// text; or, with no update and an empty error, that the newest version is installed.
void SetupOverlay::updateCheckFinished (const tervane::updater::UpdateInfo& info)
{
    checkButton.setEnabled (true);

    if (info.updateAvailable)
    {
        statusLabel.setText (utf8 ("Nova versão ") + info.latestVersion + utf8 (" disponível!"), juce::dontSendNotification);
        updateNowButton.setVisible (true);
    }
    else
    {
        statusLabel.setText (info.error.isNotEmpty() ? info.error : utf8 ("Versão mais recente instalada."), juce::dontSendNotification);
        updateNowButton.setVisible (false);
    }
}

void SetupOverlay::updateDownloadProgress (float fraction)
{
    // The cast cuts off decimals: a fraction of 0.256 shows as 25%.
    statusLabel.setText ("Baixando: " + juce::String ((int) (fraction * 100.0f)) + "%", juce::dontSendNotification);
}

void SetupOverlay::updateDownloadFinished (bool success, const juce::String& message)
{
    if (success)
        statusLabel.setText ("Instalador iniciado! Feche a DAW para concluir.", juce::dontSendNotification);
    else
        statusLabel.setText (message.isNotEmpty() ? message : juce::String ("Falha no download."), juce::dontSendNotification);

    updateNowButton.setEnabled (true);
}

//==============================================================================
void SetupOverlay::mouseDown (const juce::MouseEvent& e)
{
    // Rectangle::contains leaves out the right and bottom edges, as wanted.
    if (! cardBounds.contains (e.getEventRelativeTo (this).getPosition()))
        setVisible (false);
}

void SetupOverlay::paint (juce::Graphics& g)
{
    const auto card = cardBounds.toFloat();

    g.fillAll (dimColour.withAlpha (0.72f));

    g.setColour (Palette::gold.withAlpha (0.12f));
    // The glow reaches 30 pixels beyond the card; the opaque card drawn next hides its middle.
    g.fillRoundedRectangle (card.expanded (30.0f), 30.0f);

    g.setColour (Palette::inkPanel);
    g.fillRoundedRectangle (card, 3.0f);
    g.setColour (Palette::gold);
    g.drawRoundedRectangle (card.reduced (0.5f), 3.0f, 1.0f);

    g.setFont (displayFont (20.0f));
    g.setColour (Palette::goldLight);
    drawTrackedText (g, "GLOBAL SETUP & MIDI", juce::Rectangle<int> (cardBounds.getX() + 22, cardBounds.getY() + 16, cardBounds.getWidth() - 44, juce::jmin (26, cardBounds.getHeight() - 32)).toFloat(), 2.0f, juce::Justification::centredLeft);

    g.setColour (dividerColour.withAlpha (0.08f));
    g.fillRect (cardBounds.getX(), cardBounds.getY() + 58, cardBounds.getWidth(), 1);

    drawSectionHeading (g, "Spillover & transitions", spilloverHeadingBounds);
    drawSectionHeading (g, "MIDI input", midiHeadingBounds);
    drawSectionHeading (g, "Updates & version", updatesHeadingBounds);

    g.setFont (sansFont (11.0f, false));
    g.setColour (Palette::textSecondary);
    // Each caption fills 120 of the 130 pixels that resized keeps free to the left of its control,
    // leaving a 10 pixel gap; change these numbers together.
    const std::pair<const char*, juce::Component*> captions[] {
        { "Spillover", &spilloverToggle },
        { "Attack / fade-in", &fadeInSlider },
        { "Tail drain time", &tailSlider },
        { "MIDI in channel", &midiChannelBox },
    };
    for (const auto& [text, control] : captions)
        g.drawText (text, control->getX() - 130, control->getY(), 120, control->getHeight(), juce::Justification::centredLeft, true);

    const auto table = tableBounds.toFloat();
    g.setColour (Palette::lcdBackground);
    g.fillRoundedRectangle (table, 3.0f);
    g.setColour (juce::Colour (0xff000000));
    g.drawRoundedRectangle (table.reduced (0.5f), 3.0f, 1.0f);

    auto inner = tableBounds.reduced (14, 12);
    g.setFont (sansFont (9.5f, true));
    g.setColour (Palette::engineB);
    drawTrackedText (g, "ORVEL HARDWARE MIDI CC & PC SPECIFICATION", inner.removeFromTop (16).toFloat(), 1.8f, juce::Justification::centredLeft);
    inner.removeFromTop (4);

    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 10.5f, juce::Font::plain));
    const auto keyWidth = juce::jmin (80, inner.getWidth());

    for (const auto& row : midiTableRows())
    {
        auto line = inner.removeFromTop (18);
        const auto keyArea = line.removeFromLeft (keyWidth);
        g.setColour (Palette::goldLight);
        g.drawText (row.key, keyArea, juce::Justification::centredLeft, true);
        g.setColour (tableTextColour);
        g.drawText (row.description, line, juce::Justification::centredLeft, true);
    }
}

void SetupOverlay::resized()
{
    // The card has a fixed size, so the numbers below are constant: 676 pixels of content width,
    // and 428 of height under the title.
    cardBounds = getLocalBounds().withSizeKeepingCentre (720, 520);

    auto content = cardBounds.reduced (22, 16);
    content.removeFromTop (60);

    auto band = content.removeFromTop (150);
    // Two equal columns with a 22 pixel gap: 676 / 2 - 11 = 327 on the left, 676 - 327 - 22 = 327
    // on the right.
    auto left = band.removeFromLeft (band.getWidth() / 2 - 11);
    band.removeFromLeft (22);
    auto right = band;

    spilloverHeadingBounds = left.removeFromTop (14);
    left.removeFromTop (8);
    auto row = left.removeFromTop (28);
    row.removeFromLeft (130);
    spilloverToggle.setBounds (row.removeFromLeft (120));
    left.removeFromTop (10);
    row = left.removeFromTop (28);
    row.removeFromLeft (130);
    fadeInSlider.setBounds (row);
    left.removeFromTop (10);
    row = left.removeFromTop (28);
    row.removeFromLeft (130);
    tailSlider.setBounds (row);

    midiHeadingBounds = right.removeFromTop (14);
    right.removeFromTop (8);
    // Cuts off the caption column for the rest of the right side, so the update heading, status
    // and buttons line up under the channel box, 197 pixels wide.
    right.removeFromLeft (130);
    midiChannelBox.setBounds (right.removeFromTop (30));
    right.removeFromTop (6);
    updatesHeadingBounds = right.removeFromTop (14);
    right.removeFromTop (4);
    statusLabel.setBounds (right.removeFromTop (18));
    row = right.removeFromTop (26);
    // A 130 pixel check button leaves the install label too little room: the install
    // button takes the width its text needs from the check button, whose text needs
    // far less.
    const auto textWidth = getLookAndFeel().getTextButtonFont (updateNowButton, row.getHeight()).getStringWidthFloat (updateNowButton.getButtonText());
    // In this row of 197 pixels the first term is 59. A label measured at 80.3 pixels asks for 81
    // + 16 = 97, so the install button takes 97 and the check button gets 197 - 97 - 8 = 92.
    const auto installWidth = juce::jmax (row.getWidth() - 130 - 8, (int) std::ceil (textWidth) + 2 * installTextMargin);
    updateNowButton.setBounds (row.removeFromRight (juce::jmin (installWidth, row.getWidth() - 8)));
    row.removeFromRight (8);
    checkButton.setBounds (row.removeFromLeft (130));

    content.removeFromTop (14);
    // Taken from the bottom, so that the table gets all the height in between, 220 pixels.
    auto closeRow = content.removeFromBottom (30);
    closeButton.setBounds (closeRow.removeFromRight (140));
    content.removeFromBottom (14);
    tableBounds = content;
}
