/*
 * Builds the control panel of one delay line and adapts it to the chosen algorithm. The
 * constructor binds the controls to the line's parameters; later changes of the algorithm or a
 * switch arrive as callbacks, which refresh the affected section, repaint and then tell the owner.
 * The algorithm box's index is the shared key: updateAlgorithmControls() picks visibility,
 * captions and formatters by it, and resized() reads it again to place the controls, so the two
 * must agree. resized() also stores the rectangle in which paint() draws the octave heading.
 */
#include "editor/EnginePanel.h"

#include "editor/DrawingHelpers.h"
#include "editor/EditorChoices.h"
#include "editor/EditorFonts.h"
#include "editor/Palette.h"
#include "editor/ValueFormatters.h"
#include "processor/ParameterIds.h"

namespace
{
// The values must equal the item indexes of EditorChoices::algorithmChoices: "Granular" is the
// fifth text, hence 4. The order counts as well, because updateAlgorithmControls() tests a range
// with `i <= reelix`.
enum Algorithm
{
    digital = 0,
    bbd = 1,
    reelix = 2,
    dualReelix = 3,
    granular = 4,
    multitap = 5,
    band = 6,
    lofi = 7,
    swell = 8
};

// The algorithm-dependent captions and formatters of four knobs. modulationLabelsFor() fills it by
// position, so a reordered member would need every return there changed too.
struct ModulationLabels
{
    const char* feedback;
    const char* tone;
    const char* rate;
    LabeledKnob::Formatter rateFormat;
    const char* depth;
    LabeledKnob::Formatter depthFormat;
};

// The modulation knobs mean something else in each algorithm.
ModulationLabels modulationLabelsFor (int algorithm)
{
    switch (algorithm)
    {
        case reelix:
            return { "Feedback", "Tone", "WOW", formatPercent, "FLUTTER", formatPercent };
        case dualReelix:
            return { "Feed A", "Saturat.", "WOW", formatPercent, "FLUTTER", formatPercent };
        case granular:
            return { "Feedback", "Tone", "SIZE", formatGrainSize, "SPRAY", formatPercent };
        case multitap:
            return { "Feedback", "Tone", "TAPS", formatTapCount, "SPREAD", formatPercent };
        case band:
            return { "Feedback", "Tone", "FREQ", formatBandFrequency, "RESO", formatPercent };
        case lofi:
            return { "Feedback", "Tone", "BITS", formatBitDepth, "RATE", formatSampleRate };
        case swell:
            return { "Feedback", "Tone", "ATTACK", formatSwellAttack, "DEPTH", formatPercent };
        // Digital and BBD land here, as would an index without a case of its own.
        default:
            return { "Feedback", "Tone", "MOD RATE", formatModRate, "MOD DEPTH", formatPercent };
    }
}

/** Lays knobs side by side in a row, each `cell` wide; the last one gets no remainder. */
void placeRow (juce::Rectangle<int> row, int cell, std::initializer_list<juce::Component*> knobs)
{
    int j = 0;

    // With a row 350 px wide and four knobs the cell is 350 / 4 = 87, so the knobs start at 0, 87,
    // 174 and 261 and 2 px stay free on the right.
    for (auto* knob : knobs)
        knob->setBounds (row.getX() + j++ * cell, row.getY(), cell, row.getHeight());
}

// Returns a w by h rectangle centred in r. It does not clip: a width of 180 in a 100 px area
// starts 40 px left of it and sticks out equally on the right.
juce::Rectangle<int> centred (juce::Rectangle<int> r, int w, int h)
{
    return { r.getX() + (r.getWidth() - w) / 2, r.getY() + (r.getHeight() - h) / 2, w, h };
}

const juce::Colour hairlineGold { 0xffc7ba45 };
} // namespace

// `tone` is declared before the knobs in the class, so it already has its value when they are
// built with it. Any line other than 'a' gets tone 1.
EnginePanel::EnginePanel (juce::AudioProcessorValueTreeState& tree, char line)
    : apvts (tree),
      lineId (line),
      tone (line == 'a' ? 0 : 1),
      modRateKnob ("Mod Rate", tone, formatModRate, false),
      modDepthKnob ("Mod Depth", tone, formatPercent, false),
      feedbackKnob ("Feedback", tone, formatPercent, false),
      toneKnob ("Tone", tone, formatPercent, false),
      dryKnob ("Dry", tone, formatPercent, false),
      wetKnob ("Wet", tone, formatPercent, false),
      lowCutKnob ("Low cut", tone, formatLowCut, false),
      highCutKnob ("High cut", tone, formatHighCut, false),
      panKnob ("Pan", tone, formatPan, true),
      feedbackBKnob ("Feed B", tone, formatPercent, false),
      filterKnob ("Filter", tone, formatPercent, false),
      headsKnob ("Heads", tone, formatHeadMix, false),
      outputKnob ("Output", tone, formatOutputTrim, true),
      pitchKnob ("Pitch", tone, formatSemitones, true),
      densityKnob ("Density", tone, formatGrainCount, false),
      patternKnob ("Pattern", tone, formatPatternName, false),
      sweepKnob ("Sweep", tone, formatSweep, false),
      duckingKnob ("Ducking", tone, formatDucking, false),
      saturationKnob ("Saturat.", tone, formatPercent, false),
      octaveLevelKnob ("Level", tone, formatPercent, false),
      octaveFeedbackKnob ("Feedback", tone, formatPercent, false),
      octaveDryKnob ("Dry Input", tone, formatPercent, false),
      footswitch (tone)
{
    namespace id = ParameterIds;

    // These nine knobs serve all algorithms.
    for (auto* knob : { &feedbackKnob, &toneKnob, &dryKnob, &wetKnob, &modRateKnob, &modDepthKnob, &octaveLevelKnob, &octaveFeedbackKnob, &octaveDryKnob })
        addAndMakeVisible (knob);

    // These start hidden; updateAlgorithmControls() shows the ones the selected algorithm uses.
    for (auto* knob : { &lowCutKnob, &highCutKnob, &panKnob, &feedbackBKnob, &filterKnob, &headsKnob, &outputKnob, &pitchKnob, &densityKnob, &patternKnob, &sweepKnob, &duckingKnob, &saturationKnob })
        addChildComponent (knob);

    // Pairs each delay knob with its parameter key, still without the line prefix. The octave
    // knobs are attached further down.
    const std::pair<LabeledKnob*, const char*> delayKnobs[] = {
        { &modRateKnob, id::modRate },
        { &modDepthKnob, id::modDepth },
        { &feedbackKnob, id::feedback },
        { &toneKnob, id::tone },
        { &dryKnob, id::dry },
        { &wetKnob, id::wet },
        { &lowCutKnob, id::lowCut },
        { &highCutKnob, id::highCut },
        { &panKnob, id::pan },
        { &feedbackBKnob, id::feedbackB },
        { &filterKnob, id::filter },
        { &headsKnob, id::delayMix },
        { &outputKnob, id::output },
        { &pitchKnob, id::pitch },
        { &densityKnob, id::density },
        { &patternKnob, id::pattern },
        { &sweepKnob, id::sweep },
        { &duckingKnob, id::duck },
        { &saturationKnob, id::saturation },
    };

    for (const auto& [knob, key] : delayKnobs)
        knob->attach (apvts, parameterId (key));

    // Neutral points of their own: exact unity trim and pitch, and a double-click on
    // Sweep switches the sweep off instead of returning to its default.
    outputKnob.slider.setDoubleClickReturnValue (true, 2.0 / 3.0, juce::ModifierKeys::altModifier);
    // The modifier argument lets a single Alt-click return to the same value as a double-click.
    pitchKnob.slider.setDoubleClickReturnValue (true, 0.5, juce::ModifierKeys::altModifier);
    sweepKnob.slider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    duckingKnob.slider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    saturationKnob.slider.setDoubleClickReturnValue (true, 0.3, juce::ModifierKeys::altModifier);

    // Each listener goes on before its attachment, so the attachment's first
    // synchronisation already reaches the panel.
    pingPongButton.getProperties().set ("tone", tone);
    pingPongButton.addListener (this);
    addChildComponent (pingPongButton);
    pingPongAttachment = std::make_unique<ButtonAttachment> (apvts, parameterId (id::pingPong), pingPongButton);

    reverseButton.getProperties().set ("tone", tone);
    reverseButton.addListener (this);
    addChildComponent (reverseButton);
    reverseAttachment = std::make_unique<ButtonAttachment> (apvts, parameterId (id::reverse), reverseButton);

    // The items go in before the attachment, which selects one by index as soon as it is made. Ids
    // start at 1 because a JUCE combo box reserves 0 for "nothing selected".
    algorithmBox.addItemList (EditorChoices::algorithmChoices, 1);
    algorithmBox.addListener (this);
    addAndMakeVisible (algorithmBox);
    algorithmAttachment = std::make_unique<ComboAttachment> (apvts, parameterId (id::algo), algorithmBox);

    // The panel does not listen to the subdivision boxes: a new subdivision changes neither
    // captions nor layout, and onChange stays silent.
    subdivisionBox.addItemList (EditorChoices::subdivisionChoices, 1);
    subdivisionBox.setTooltip ("Subdivision (Head A in Dual Reelix)");
    addAndMakeVisible (subdivisionBox);
    subdivisionAttachment = std::make_unique<ComboAttachment> (apvts, parameterId (id::subdiv), subdivisionBox);

    subdivisionBBox.addItemList (EditorChoices::subdivisionChoices, 1);
    subdivisionBBox.setTooltip ("Subdivision Head B (Dual Reelix)");
    addChildComponent (subdivisionBBox);
    subdivisionBAttachment = std::make_unique<ComboAttachment> (apvts, parameterId (id::subdivB), subdivisionBBox);

    octaveModeBox.addItemList (EditorChoices::octaveModeChoices, 1);
    addAndMakeVisible (octaveModeBox);
    octaveModeAttachment = std::make_unique<ComboAttachment> (apvts, parameterId (id::octMode), octaveModeBox);

    // Matches the button's initial state, which is off; updateOctaveSection() takes over from
    // here.
    octaveToggle.setButtonText ("Off");
    octaveToggle.getProperties().set ("tone", tone);
    octaveToggle.addListener (this);
    addAndMakeVisible (octaveToggle);
    octaveEnableAttachment = std::make_unique<ButtonAttachment> (apvts, parameterId (id::octEnable), octaveToggle);

    octaveLevelKnob.attach (apvts, parameterId (id::octLevel));
    octaveFeedbackKnob.attach (apvts, parameterId (id::octFeedback));
    octaveDryKnob.attach (apvts, parameterId (id::octDry));

    footswitch.label = "DELAY " + lineLetter();
    footswitch.addListener (this);
    addAndMakeVisible (footswitch);
    // This attachment is stored in the footswitch itself, not among the panel's own attachments.
    footswitch.attachment = std::make_unique<ButtonAttachment> (apvts, parameterId (id::enable), footswitch);

    // Called explicitly because the first synchronisation may send nothing: a switch whose
    // parameter is off already shows the right state, so no click reaches the panel.
    updateAlgorithmControls();
    updateOctaveSection();
    repaint();
}

EnginePanel::~EnginePanel() = default;

// Joins line letter and key with an underscore, so line 'a' and a key "x" give "a_x". Both panels
// can thus share one set of keys.
juce::String EnginePanel::parameterId (const char* key) const
{
    return juce::String::charToString ((juce::juce_wchar) lineId) + "_" + key;
}

juce::String EnginePanel::lineLetter() const
{
    return juce::String::charToString ((juce::juce_wchar) lineId).toUpperCase();
}

// A box without a selection reports -1, which is raised to 0 and so counts as Digital.
int EnginePanel::selectedAlgorithm() const
{
    return juce::jmax (0, algorithmBox.getSelectedItemIndex());
}

// Works in three steps: visibility, then captions and formatters, then layout. A control shown
// here needs a place in the matching branch of resized(), otherwise it would appear at old or
// empty bounds.
void EnginePanel::updateAlgorithmControls()
{
    const auto i = selectedAlgorithm();
    const auto dual = i == dualReelix;

    for (auto* knob : { &feedbackKnob, &toneKnob, &dryKnob, &wetKnob, &modRateKnob, &modDepthKnob, &octaveLevelKnob, &octaveFeedbackKnob, &octaveDryKnob })
        knob->setVisible (true);

    // Dual Reelix has two heads, so it brings in the second subdivision and feedback and gives up
    // the cut and pan knobs.
    subdivisionBBox.setVisible (dual);
    feedbackBKnob.setVisible (dual);
    filterKnob.setVisible (dual);
    headsKnob.setVisible (dual);
    outputKnob.setVisible (dual);

    lowCutKnob.setVisible (! dual);
    highCutKnob.setVisible (! dual);
    panKnob.setVisible (! dual);

    // True for Digital, BBD and Reelix, the values 0 to 2.
    duckingKnob.setVisible (i <= reelix);
    saturationKnob.setVisible (i == reelix);
    pitchKnob.setVisible (i == granular);
    densityKnob.setVisible (i == granular);
    patternKnob.setVisible (i == multitap);
    sweepKnob.setVisible (i == band);

    // The layouts of Dual Reelix and Multitap have no row for the two switches.
    const auto switches = i != dualReelix && i != multitap;
    pingPongButton.setVisible (switches);
    reverseButton.setVisible (switches);

    const auto labels = modulationLabelsFor (i);
    feedbackKnob.nameLabel.setText (labels.feedback, juce::dontSendNotification);
    // Set although the formatter is the same for all algorithms; the modulation formatters below
    // do change.
    feedbackKnob.setFormatter (formatPercent);
    toneKnob.nameLabel.setText (labels.tone, juce::dontSendNotification);
    toneKnob.setFormatter (formatPercent);
    modRateKnob.nameLabel.setText (labels.rate, juce::dontSendNotification);
    modRateKnob.setFormatter (labels.rateFormat);
    modDepthKnob.nameLabel.setText (labels.depth, juce::dontSendNotification);
    modDepthKnob.setFormatter (labels.depthFormat);

    // Called directly, since JUCE calls resized() itself when the size changes, and here just the
    // algorithm did.
    resized();
}

// While the octave is off, its knobs take tone 3 and drop to 40 % opacity. That is a matter of
// looks: nothing here disables them, so their values can still be set in advance.
void EnginePanel::updateOctaveSection()
{
    const auto on = octaveToggle.getToggleState();
    octaveToggle.setButtonText (on ? "On" : "Off");

    for (auto* knob : { &octaveLevelKnob, &octaveFeedbackKnob, &octaveDryKnob })
    {
        knob->setTone (on ? tone : 3);

        const auto alpha = on ? 1.0f : 0.4f;
        knob->slider.setAlpha (alpha);
        knob->nameLabel.setAlpha (alpha);
        knob->valueLabel.setAlpha (alpha);
    }
}

// The controls are updated before onChange runs, so an owner that reads the panel in its callback
// sees the new state. The null test matters during construction, when an attachment can trigger
// this before the owner has set onChange.
void EnginePanel::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &algorithmBox)
        updateAlgorithmControls();

    repaint();

    if (onChange)
        onChange();
}

// Serves the ping-pong, reverse and octave switches and the footswitch. Just the octave switch
// needs its section refreshed, but the repaint matters for the footswitch, whose state decides
// about the tint in paint().
void EnginePanel::buttonClicked (juce::Button* button)
{
    if (button == &octaveToggle)
        updateOctaveSection();

    repaint();

    if (onChange)
        onChange();
}

// Draws from back to front: background, badge and title, hairline, octave heading, and last the
// tint of a bypassed line.
void EnginePanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const auto c = toneColour (tone);
    const auto letter = lineLetter();

    drawPanelBackground (g, bounds);

    const auto area = bounds.reduced (18, 14);
    // The margins, the 30 px header and the 26 px badge repeat the numbers in resized(); change
    // them together, or the drawing and the controls drift apart.
    auto header = area.withHeight (juce::jmin (30, area.getHeight()));
    const auto badge = header.removeFromLeft (26);

    g.setColour (c.withAlpha (0.3f));
    // A wider translucent square under the badge gives it a soft halo.
    g.fillRoundedRectangle (badge.expanded (3).toFloat(), 4.0f);
    g.setColour (c);
    g.fillRoundedRectangle (badge.toFloat(), 2.0f);
    g.setColour (Palette::inkWindow);
    g.setFont (displayFont (19.0f));
    g.drawText (letter, badge, juce::Justification::centred, true);

    header.removeFromLeft (8);
    g.setColour (c);
    g.setFont (sansFont (11.5f, true));
    drawTrackedText (g, "DELAY " + letter, header.toFloat(), 1.6f, juce::Justification::centredLeft);

    g.setColour (hairlineGold.withAlpha (0.08f));
    // With a full header, from y 14 to y 44, the hairline lies at y 56.
    g.fillRect (area.getX(), header.getBottom() + 12, area.getWidth(), 1);

    // The rectangle comes from the last resized().
    drawSectionHeading (g, "Octave / Shimmer", octaveSectionBounds);

    // A bypassed line darkens everything above its footswitch strip.
    if (! footswitch.getToggleState())
    {
        g.setColour (Palette::inkPanel.withAlpha (0.45f));
        // In a panel 600 px high the tint covers the top 490 px. JUCE paints child components
        // after their parent's paint(), so it lies beneath the controls and dims what the panel
        // itself has drawn.
        g.fillRoundedRectangle (bounds.withHeight (juce::jmax (bounds.getHeight() - 110, 0)).toFloat(), 3.0f);
    }
}

// Cuts strips off one shrinking rectangle: the header from the top, then footswitch and octave
// section from the bottom up, and the knob grid gets what remains. Each cut depends on the ones
// before it, so their order is the layout. JUCE limits a cut to the space left, so in a small
// panel the later strips shrink to nothing rather than overlap.
void EnginePanel::resized()
{
    const auto i = selectedAlgorithm();
    auto area = getLocalBounds().reduced (18, 14);

    auto header = area.removeFromTop (30);
    header.removeFromLeft (26);

    if (i == dualReelix)
    {
        // Two subdivision boxes must fit here: 232 - 52 - 5 - 52 - 5 leaves 118 px for the
        // algorithm box.
        auto r = header.removeFromRight (232);
        subdivisionBBox.setBounds (r.removeFromRight (52));
        r.removeFromRight (5);
        subdivisionBox.setBounds (r.removeFromRight (52));
        r.removeFromRight (5);
        algorithmBox.setBounds (r);
    }
    else
    {
        // With one subdivision box, 202 - 56 - 6 leaves 140 px for the algorithm box.
        auto r = header.removeFromRight (202);
        subdivisionBox.setBounds (r.removeFromRight (56));
        r.removeFromRight (6);
        algorithmBox.setBounds (r);
    }

    footswitch.setBounds (centred (area.removeFromBottom (100), 180, 100));

    area.removeFromBottom (8);
    auto octaveKnobRow = area.removeFromBottom (68);
    // The third knob takes the rounding remainder: a width of 350 gives 116, 116 and 118.
    const auto k = area.getWidth() / 3;
    octaveLevelKnob.setBounds (octaveKnobRow.removeFromLeft (k));
    octaveFeedbackKnob.setBounds (octaveKnobRow.removeFromLeft (k));
    octaveDryKnob.setBounds (octaveKnobRow);

    area.removeFromBottom (6);
    auto octaveControlRow = area.removeFromBottom (26);
    octaveToggle.setBounds (octaveControlRow.removeFromLeft (96));
    octaveControlRow.removeFromLeft (8);
    octaveModeBox.setBounds (octaveControlRow);

    area.removeFromBottom (6);
    // Kept for paint(), which draws the heading here.
    octaveSectionBounds = area.removeFromBottom (14);
    area.removeFromBottom (10);

    // The knob grid, centred vertically when there is room.
    const auto W = area.getWidth();
    // Margins, header and the strips below take 296 px in total, so a panel 640 px high leaves H =
    // 344.
    const auto H = area.getHeight();

    if (i == dualReelix || i == multitap)
    {
        // 274 is the grid's height, three rows of 82 and two gaps of 14. H = 344 gives a top gap
        // of (344 - 274) / 2 = 35; a tight panel gets 12, but no more than H itself.
        area.removeFromTop (juce::jmin (H, juce::jmax (12, (H - 274) / 2)));
        const auto row1 = area.removeFromTop (82);
        area.removeFromTop (14);
        const auto row2 = area.removeFromTop (82);
        area.removeFromTop (14);
        const auto row3 = area.removeFromTop (82);

        if (i == dualReelix)
        {
            placeRow (row1, W / 4, { &feedbackKnob, &feedbackBKnob, &filterKnob, &wetKnob });
            placeRow (row2, W / 4, { &modRateKnob, &modDepthKnob, &dryKnob, &toneKnob });
            placeRow (row3, W / 2, { &headsKnob, &outputKnob });
        }
        else
        {
            placeRow (row1, W / 4, { &feedbackKnob, &toneKnob, &wetKnob, &dryKnob });
            placeRow (row2, W / 4, { &modRateKnob, &modDepthKnob, &lowCutKnob, &highCutKnob });
            placeRow (row3, W / 2, { &patternKnob, &panKnob });
        }
    }
    else if (i == granular)
    {
        // Four rows here: 3 x 72 + 3 x 8 + 70 = 310, so H = 344 gives a gap of 17.
        area.removeFromTop (juce::jmin (H, juce::jmax (10, (H - 310) / 2)));
        const auto row1 = area.removeFromTop (72);
        area.removeFromTop (8);
        const auto row2 = area.removeFromTop (72);
        area.removeFromTop (8);
        const auto row3 = area.removeFromTop (72);
        area.removeFromTop (8);
        auto row4 = area.removeFromTop (70);

        placeRow (row1, W / 4, { &feedbackKnob, &toneKnob, &wetKnob, &dryKnob });
        placeRow (row2, W / 4, { &modRateKnob, &modDepthKnob, &pitchKnob, &densityKnob });
        placeRow (row3, W / 2, { &lowCutKnob, &highCutKnob });

        // The fourth row is shared by pan and the switches. With W = 350, pan takes 116 and the
        // gap 12, which leaves 222 and makes each switch (222 - 8) / 2 = 107 px wide.
        panKnob.setBounds (row4.removeFromLeft (W / 3));
        row4.removeFromLeft (12);
        const auto switchWidth = (row4.getWidth() - 8) / 2;
        const auto switchTop = row4.getY() + (row4.getHeight() - 26) / 2;
        pingPongButton.setBounds (row4.getX(), switchTop, switchWidth, 26);
        reverseButton.setBounds (row4.getX() + switchWidth + 8, switchTop, switchWidth, 26);
    }
    else
    {
        // 292 also counts the switch row: 3 x 78 + 2 x 10 + 12 + 26. H = 344 gives a gap of 26.
        area.removeFromTop (juce::jmin (H, juce::jmax (12, (H - 292) / 2)));
        const auto row1 = area.removeFromTop (78);
        area.removeFromTop (10);
        const auto row2 = area.removeFromTop (78);
        area.removeFromTop (10);
        const auto row3 = area.removeFromTop (78);

        placeRow (row1, W / 4, { &feedbackKnob, &toneKnob, &wetKnob, &dryKnob });
        placeRow (row2, W / 4, { &modRateKnob, &modDepthKnob, &lowCutKnob, &highCutKnob });

        // The third row holds pan and whichever extra knobs updateAlgorithmControls() has shown.
        // Lo-Fi and Swell have none, so pan stands alone in the middle.
        if (i == reelix)
            placeRow (row3, W / 3, { &saturationKnob, &duckingKnob, &panKnob });
        else if (i == digital || i == bbd)
            placeRow (row3, W / 2, { &duckingKnob, &panKnob });
        else if (i == band)
            placeRow (row3, W / 2, { &sweepKnob, &panKnob });
        else
            panKnob.setBounds (centred (row3, 78, 78));

        area.removeFromTop (12);
        auto switchRow = area.removeFromTop (26);
        // Insets the switches by 30 px on both sides: W = 350 leaves 290, and each switch gets
        // (290 - 8) / 2 = 141.
        switchRow = switchRow.reduced (30, 0);
        const auto switchWidth = (switchRow.getWidth() - 8) / 2;
        pingPongButton.setBounds (switchRow.getX(), switchRow.getY(), switchWidth, switchRow.getHeight());
        reverseButton.setBounds (switchRow.getX() + switchWidth + 8, switchRow.getY(), switchWidth, switchRow.getHeight());
    }
}
