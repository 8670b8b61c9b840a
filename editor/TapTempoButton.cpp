/*
 * Turns taps and typed tempos into a normalised delay time, and shows the current time back as BPM
 * and as a beat lamp. Both inputs end in writeTime: registerTap averages the tap intervals,
 * labelTextChanged converts the typed number, and normalisedTimeForPeriod maps the result to 0..1.
 * The way back runs on a 30 Hz timer, which reads "a_time", refreshes the read-out and updates
 * flash and beatGlow, the two brightness values that paint combines.
 */
#include "editor/TapTempoButton.h"

#include "editor/DrawingHelpers.h"
#include "editor/EditorFonts.h"
#include "editor/Palette.h"

#include <cmath>
#include <numeric>

namespace
{
const juce::Colour fieldInk { 0xff101a26 };
const juce::Colour hairlineGold { 0xffc7ba45 };

constexpr int shortestIntervalMs = 150;
constexpr int longestIntervalMs = 3000;
constexpr size_t intervalsAveraged = 4;

juce::Font monoFont (float height)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain);
}
} // namespace

//==============================================================================
TapTempoButton::BpmField::BpmField()
    : juce::Label ({}, {})
{
    setJustificationType (juce::Justification::centred);
    setFont (monoFont (10.0f));
    setColour (textColourId, Palette::textTertiary);
    setColour (textWhenEditingColourId, Palette::goldLight);
    setColour (backgroundColourId, juce::Colours::transparentBlack);
    setColour (backgroundWhenEditingColourId, fieldInk);
    setColour (outlineWhenEditingColourId, Palette::gold);
    // Opens on a single or a double click; the last argument keeps the typed text when focus is
    // lost, so clicking elsewhere commits it.
    setEditable (true, true, false);
    setTooltip ("Clique para digitar o BPM manualmente");
    setMouseCursor (juce::MouseCursor::IBeamCursor);
}

void TapTempoButton::BpmField::mouseDown (const juce::MouseEvent& e)
{
    juce::Label::mouseDown (e);
    showEditor(); // on the press, not on the release
}

juce::TextEditor* TapTempoButton::BpmField::createEditorComponent()
{
    auto* textEditor = juce::Label::createEditorComponent();

    textEditor->setJustification (juce::Justification::centred);
    textEditor->setColour (juce::TextEditor::backgroundColourId, fieldInk);
    textEditor->setColour (juce::TextEditor::textColourId, Palette::goldLight);
    textEditor->setColour (juce::TextEditor::highlightColourId, Palette::gold.withAlpha (0.4f));
    textEditor->setColour (juce::TextEditor::outlineColourId, Palette::gold);
    textEditor->setColour (juce::TextEditor::focusedOutlineColourId, Palette::goldLight);
    textEditor->setFont (monoFont (10.5f));
    // Restricts what the user types, not what setText puts in, so editorShown still has to strip
    // the suffix. Six characters hold "119.75".
    textEditor->setInputRestrictions (6, "0123456789.");

    return textEditor;
}

void TapTempoButton::BpmField::editorShown (juce::TextEditor* textEditor)
{
    if (textEditor == nullptr)
        return;

    // Edit the bare number: "599 BPM" opens as "599", all selected.
    textEditor->setText (withoutBpmSuffix (textEditor->getText()), false);
    textEditor->selectAll();
}

//==============================================================================
TapTempoButton::TapTempoButton (juce::AudioProcessorValueTreeState& tree)
    : apvts (tree)
{
    setTooltip (juce::String::fromUTF8 ("Tap Tempo \xe2\x80\x94 Clique para definir o tempo, ou clique no BPM para digitar manualmente"));
    bpmField.addListener (this);
    addAndMakeVisible (bpmField);
    updateBpmText();
    startTimerHz (30);
}

juce::String TapTempoButton::withoutBpmSuffix (const juce::String& text)
{
    auto t = text.trim();

    if (t.endsWithIgnoreCase ("BPM"))
        t = t.dropLastCharacters (3).trim();

    return t;
}

// Inverse of the curve in readPeriodMs; change both together. 20 to 2000 ms is a factor of 100,
// spread logarithmically over 0..1: 200 ms gives 0.5 * log10 (10) = 0.5 and 500 ms about 0.7. A
// tap interval of 2500 ms is first limited to 2000 and gives 1.
float TapTempoButton::normalisedTimeForPeriod (float periodMs)
{
    const auto p = juce::jlimit (20.0f, 2000.0f, periodMs);
    return juce::jlimit (0.0f, 1.0f, 0.5f * std::log10 (p / 20.0f));
}

bool TapTempoButton::readPeriodMs (float& periodMs) const
{
    const auto* time = apvts.getRawParameterValue ("a_time");

    if (time == nullptr)
        return false;

    const auto v = juce::jlimit (0.0f, 1.0f, time->load());
    periodMs = juce::jlimit (20.0f, 2000.0f, 20.0f * std::pow (100.0f, v));
    return true;
}

void TapTempoButton::writeTime (float normalised)
{
    // No gesture: a tap is a single jump, not a drag.
    for (auto* id : { "a_time", "b_time" })
        if (auto* parameter = apvts.getParameter (id))
            parameter->setValueNotifyingHost (normalised);
}

void TapTempoButton::registerTap()
{
    const auto now = millisecondCounter();

    // 0 stands for no tap yet, so the first tap just sets the reference.
    if (lastTapMs != 0)
    {
        // Unsigned subtraction stays right when the 32-bit counter wraps round between two taps.
        const auto interval = (int) (now - lastTapMs);

        if (interval > longestIntervalMs)
        {
            tapIntervals.clear(); // a new series starts with this tap
        }
        else if (interval >= shortestIntervalMs)
        {
            // Taps at 1000, 1500 and 2010 ms store 500 and 510: the second tap sets 500 ms, the
            // third the mean of 505 ms. From the fifth interval on, the oldest drops out.
            tapIntervals.push_back (interval);

            if (tapIntervals.size() > intervalsAveraged)
                tapIntervals.erase (tapIntervals.begin());

            const auto sum = std::accumulate (tapIntervals.begin(), tapIntervals.end(), 0);
            const auto average = (float) sum / (float) tapIntervals.size();
            writeTime (normalisedTimeForPeriod (average));
        }
    }

    // Even an ignored tap is the reference for the next one.
    lastTapMs = now;
    flash = 1.0f;
}

// A period of 500 ms reads 60000 / 500 = 120 BPM. A fractional tempo is rounded for display while
// the parameter keeps its own value.
void TapTempoButton::updateBpmText()
{
    float period;

    if (! readPeriodMs (period))
        return;

    const auto bpm = (int) std::nearbyint (60000.0f / period);
    const auto text = juce::String (bpm) + " BPM";

    if (bpmField.getText() != text && ! bpmField.isBeingEdited())
        bpmField.setText (text, juce::dontSendNotification);

    bpmField.setColour (juce::Label::textColourId, juce::jmax (flash, beatGlow) > 0.3f ? Palette::goldLight : Palette::textTertiary);
}

// The read-out is a child component, so it is moved by hand to sink one pixel with the pad. A
// press on it goes to the field and does not count as a tap.
void TapTempoButton::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    bpmField.setTopLeftPosition (bpmField.getX(), bpmFieldTop + 1);
    registerTap();
    repaint();
}

void TapTempoButton::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
    bpmField.setTopLeftPosition (bpmField.getX(), bpmFieldTop);
    repaint();
}

void TapTempoButton::mouseDoubleClick (const juce::MouseEvent&)
{
    bpmField.showEditor();
}

void TapTempoButton::timerCallback()
{
    auto changed = false;

    if (flash > 0.01f)
    {
        // At 30 ticks a second the flash loses a fifth per tick and snaps to zero after 21, about
        // 0.7 seconds, which ends the repaints it causes.
        flash *= 0.8f;

        if (flash <= 0.01f)
            flash = 0.0f;

        changed = true;
    }

    // The lamp runs free with line A's period: lit for the first 18 %, fading out.
    float period;

    if (readPeriodMs (period))
    {
        // Worked in double, as a large millisecond count would lose its fraction in a float. With
        // a 500 ms period, 45 ms into it is phase 0.09 and half brightness; from 90 ms on the
        // target is dark.
        const auto phase = std::fmod (millisecondCounterHiRes(), (double) period) / (double) period;
        const auto target = phase < 0.18 ? (float) (1.0 - phase / 0.18) : 0.0f;

        // Skips repaints for tiny changes. The remainder of up to 0.02 that may stay in beatGlow
        // lies under the 0.05 at which paint draws the lamp dark.
        if (std::abs (target - beatGlow) > 0.02f)
        {
            beatGlow = target;
            changed = true;
        }
    }

    if (! bpmField.isBeingEdited())
        updateBpmText();

    if (changed)
        repaint();
}

void TapTempoButton::labelTextChanged (juce::Label* label)
{
    if (label != &bpmField)
        return;

    const auto bpm = withoutBpmSuffix (bpmField.getText()).getFloatValue();

    // Empty or zero input reads as 0 and fails this test; updateBpmText then puts the current
    // tempo back.
    if (bpm >= 20.0f && bpm <= 3000.0f)
        writeTime (normalisedTimeForPeriod (60000.0f / bpm));

    updateBpmText();
}

void TapTempoButton::editorHidden (juce::Label* label, juce::TextEditor&)
{
    if (label != &bpmField)
        return;

    // On Return, Tab or a click elsewhere the label calls this with the typed text
    // already in place and only then reports it: refreshing now would put the old
    // read-out back before labelTextChanged reads what the user typed. So refresh
    // once the commit is over; an edit that changed nothing gets its read-out then.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<TapTempoButton> (this)]
                                     {
                                         // The pad may have been deleted before the queued call
                                         // runs.
                                         if (safeThis != nullptr)
                                             safeThis->updateBpmText(); });
}

void TapTempoButton::paint (juce::Graphics& g)
{
    const auto glow = juce::jmax (flash, beatGlow);

    auto b = getLocalBounds().toFloat().reduced (2.0f);

    if (pressed)
        b.translate (0.0f, 1.0f);

    g.setColour (pressed ? Palette::inkDeep : Palette::inkPanel);
    g.fillRoundedRectangle (b, 5.0f);

    g.setColour (Palette::gold.interpolatedWith (Palette::goldLight, glow).withAlpha (0.35f + 0.65f * glow));
    g.drawRoundedRectangle (b, 5.0f, pressed ? 1.5f : 1.0f);

    // Lamp
    const juce::Point<float> lampCentre (b.getCentreX(), b.getY() + 15.0f);
    const auto core = juce::Rectangle<float> (10.0f, 10.0f).withCentre (lampCentre);

    if (glow <= 0.05f)
    {
        g.setColour (fieldInk);
        g.fillEllipse (core);
        g.setColour (hairlineGold.withAlpha (0.08f));
        g.drawEllipse (core, 1.0f);
    }
    else
    {
        const auto haloSize = 10.0f + 10.0f * glow;
        g.setColour (Palette::gold.withAlpha (0.5f * glow));
        g.fillEllipse (juce::Rectangle<float> (haloSize, haloSize).withCentre (lampCentre));
        g.setColour (Palette::goldLight.interpolatedWith (juce::Colours::white, 0.6f * glow));
        g.fillEllipse (core);
    }

    g.setFont (displayFont (16.0f));
    g.setColour (pressed || glow > 0.3f ? Palette::goldLight : Palette::gold);
    drawTrackedText (g, "TAP", { b.getX(), b.getY() + 27.0f, b.getWidth(), 22.0f }, 2.5f, juce::Justification::centred);

    // Backdrop of the read-out, drawn on the pad behind the field.
    const auto r = bpmField.getBounds().toFloat();
    g.setColour (fieldInk.withAlpha (0.7f));
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (hairlineGold.withAlpha (0.5f));
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
}

void TapTempoButton::resized()
{
    const auto b = getLocalBounds().toFloat().reduced (2.0f);
    bpmFieldTop = juce::roundToInt (b.getY() + 48.0f);
    // Repeats the press offset, so a resize while the pad is held does not lift the field. A pad
    // 80 wide gives a field 68 wide at x = 6.
    bpmField.setBounds ((int) (b.getX() + 4.0f), pressed ? bpmFieldTop + 1 : bpmFieldTop, (int) juce::jmax (0.0f, b.getWidth() - 8.0f), 18);
}
