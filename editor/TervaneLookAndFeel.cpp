/*
 * Paints the editor's buttons, toggles, combo boxes, menus and sliders in the palette's colours.
 * JUCE calls the draw, font and position methods while it paints or lays out a widget, and what
 * varies is read from that widget: its toggle state, and the "tone" and "bipolar" component
 * properties. Toggles and rotary sliders turn the tone into an accent colour through toneIndex and
 * toneColour. The draw methods store nothing, so a changed property shows at the widget's next
 * repaint.
 */
#include "editor/TervaneLookAndFeel.h"

#include "editor/EditorFonts.h"
#include "editor/Palette.h"

namespace
{
// A one pixel outline is centred on its path, so moving the edges half a pixel inwards puts it on
// whole pixels: 100 x 20 becomes 99 x 19 at 0.5, 0.5. The clamps keep an empty widget from getting
// a negative size.
juce::Rectangle<float> reducedByHalfPixel (juce::Rectangle<float> r)
{
    return { r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f), juce::jmax (0.0f, r.getHeight() - 1.0f) };
}

juce::PathStrokeType roundStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}
} // namespace

// These defaults serve the parts JUCE draws by itself, such as label text. The draw methods below
// name palette colours directly, so the combo box outline, for one, has to be changed here and in
// drawComboBox.
TervaneLookAndFeel::TervaneLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, Palette::inkWindow);
    setColour (juce::Label::textColourId, Palette::textPrimary);
    setColour (juce::ComboBox::backgroundColourId, Palette::inkWindow);
    setColour (juce::ComboBox::textColourId, Palette::textPrimary);
    setColour (juce::ComboBox::outlineColourId, Palette::gold.withAlpha (0.16f));
    setColour (juce::ComboBox::arrowColourId, Palette::textSecondary);
    setColour (juce::PopupMenu::backgroundColourId, Palette::inkDeep);
    setColour (juce::PopupMenu::textColourId, Palette::textSecondary);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::inkRaised);
    setColour (juce::PopupMenu::highlightedTextColourId, Palette::textPrimary);
    setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    setColour (juce::TextButton::buttonOnColourId, Palette::gold.withAlpha (0.12f));
    setColour (juce::TextButton::textColourOffId, Palette::textPrimary);
    setColour (juce::TextButton::textColourOnId, Palette::goldLight);
    setColour (juce::Slider::textBoxTextColourId, Palette::textPrimary);
    setColour (juce::TooltipWindow::backgroundColourId, Palette::inkDeep);
}

TervaneLookAndFeel::~TervaneLookAndFeel() = default;

//==============================================================================
void TervaneLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    const auto b = reducedByHalfPixel (button.getLocalBounds().toFloat());
    juce::Colour outline;

    // A switched-on button keeps the gold look whether or not it is hovered or pressed.
    // SetupOverlay's close button stays switched on and so keeps this look.
    if (button.getToggleState())
    {
        g.setColour (Palette::gold.withAlpha (0.12f));
        g.fillRoundedRectangle (b, 2.0f);
        outline = Palette::gold;
    }
    else
    {
        if (down)
        {
            g.setColour (Palette::inkRaised);
            g.fillRoundedRectangle (b, 2.0f);
        }

        outline = highlighted ? Palette::gold : Palette::gold.withAlpha (0.16f);
    }

    g.setColour (outline);
    g.drawRoundedRectangle (b, 2.0f, 1.0f);
}

// One size for any button height. SetupOverlay::resized asks its look and feel for this font to
// measure the install label, so a larger font here can also widen that button.
juce::Font TervaneLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return sansFont (11.0f, true);
}

void TervaneLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    drawButtonLabel (g, button, button.getToggleState() || highlighted ? Palette::goldLight : Palette::textPrimary);
}

void TervaneLookAndFeel::drawButtonLabel (juce::Graphics& g, juce::TextButton& button, juce::Colour colour)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (colour);
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

void TervaneLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto on = button.getToggleState();
    const auto c = toneColour (toneIndex (button));
    const auto b = reducedByHalfPixel (button.getLocalBounds().toFloat());

    g.setColour (on ? c : (highlighted ? Palette::gold : Palette::gold.withAlpha (0.16f)));
    g.drawRoundedRectangle (b, 2.0f, 1.0f);

    // The switch is 26 x 14 pixels with a 10 pixel thumb. The thumb starts 2 pixels in when off
    // and 14 when on, which leaves the same margin at both ends: 14 + 10 + 2 = 26.
    const juce::Rectangle<float> trackArea (b.getX() + 8.0f, b.getY() + b.getHeight() / 2.0f - 7.0f, 26.0f, 14.0f);
    g.setColour (on ? c.withAlpha (0.25f) : Palette::line);
    g.fillRoundedRectangle (trackArea, 7.0f);

    const auto thumbY = trackArea.getY() + 2.0f;

    if (on)
    {
        const auto thumbX = trackArea.getX() + 14.0f;
        g.setColour (c.withAlpha (0.45f));
        g.fillEllipse (thumbX - 3.0f, thumbY - 3.0f, 16.0f, 16.0f);
        g.setColour (c);
        g.fillEllipse (thumbX, thumbY, 10.0f, 10.0f);
    }
    else
    {
        g.setColour (Palette::textSecondary);
        g.fillEllipse (trackArea.getX() + 2.0f, thumbY, 10.0f, 10.0f);
    }

    const auto local = button.getLocalBounds();
    // The text starts right of the switch and ends 10 pixels before the edge: a toggle 120 wide
    // leaves 120 - 42 - 10 = 68. The clamps stop a narrow widget from giving a negative width.
    const juce::Rectangle<int> textArea (local.getX() + 42, local.getY(), juce::jmax (juce::jmax (local.getWidth() - 42, 0) - 10, 0), local.getHeight());

    g.setFont (sansFont (10.5f, true));
    g.setColour (on ? c : Palette::textSecondary);
    g.drawText (button.getButtonText(), textArea, juce::Justification::centredLeft, false);
}

//==============================================================================
void TervaneLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (Palette::inkDeep);
    g.setColour (Palette::gold.withAlpha (0.16f));
    g.drawRect (0, 0, width, height, 1);
}

juce::Font TervaneLookAndFeel::getPopupMenuFont()
{
    return sansFont (12.0f, false);
}

//==============================================================================
void TervaneLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0));

    g.setColour (Palette::inkWindow);
    g.fillRoundedRectangle (r, 2.0f);

    // Passing true counts the box's children too; without it the highlight would end when the
    // mouse is over the text label.
    const auto active = box.isMouseOver (true) || box.isPopupActive();
    g.setColour (active ? Palette::gold : Palette::gold.withAlpha (0.16f));
    g.drawRoundedRectangle (r, 2.0f, 1.0f);

    // Same 65 pixel limit as in positionComboBoxText; change both together, or arrow and text may
    // overlap.
    const auto ax = (float) (width >= 65 ? width - 14 : width - 10);
    const auto cy = (float) height / 2.0f;

    juce::Path arrow;
    arrow.startNewSubPath (ax - 3.5f, cy - 2.0f);
    arrow.lineTo (ax, cy + 2.0f);
    arrow.lineTo (ax + 3.5f, cy - 2.0f);

    g.setColour (Palette::textSecondary);
    g.strokePath (arrow, roundStroke (1.5f));
}

juce::Font TervaneLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return sansFont (12.5f, false);
}

// Leaves room for the arrow drawn by drawComboBox. A box 60 wide has text from 5 to 43 and the
// arrow from 46.5; one 197 wide has text from 10 to 171 and the arrow from 179.5.
void TervaneLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Narrow boxes (the subdivision pickers) need every pixel for their text.
    if (box.getWidth() < 65)
    {
        label.setBounds (5, 0, box.getWidth() - 22, box.getHeight());
        label.setFont (sansFont (11.5f, false));
    }
    else
    {
        label.setBounds (10, 0, box.getWidth() - 36, box.getHeight());
        label.setFont (getComboBoxFont (box));
    }
}

//==============================================================================
juce::Font TervaneLookAndFeel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

//==============================================================================
void TervaneLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float, float, juce::Slider::SliderStyle, juce::Slider&)
{
    const auto fx = (float) x;
    const auto cy = (float) y + (float) height / 2.0f;

    g.setColour (Palette::line);
    g.fillRoundedRectangle (fx, cy - 1.5f, (float) width, 3.0f, 1.5f);

    g.setColour (Palette::gold);
    // Here sliderPos is a pixel position, not a proportion, so the filled part is its distance
    // from the left edge.
    g.fillRoundedRectangle (fx, cy - 1.5f, sliderPos - fx, 3.0f, 1.5f);

    g.setColour (Palette::goldLight.withAlpha (0.4f));
    g.fillEllipse (sliderPos - 9.0f, cy - 9.0f, 18.0f, 18.0f);

    g.setColour (Palette::goldLight);
    g.fillEllipse (sliderPos - 6.0f, cy - 6.0f, 12.0f, 12.0f);
}

void TervaneLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto tone = toneIndex (slider);
    const auto c = toneColour (tone);
    const auto bipolar = static_cast<bool> (slider.getProperties().getWithDefault ("bipolar", false));

    // The 4 pixel margin holds the 7 pixel glow stroke, which reaches 3.5 beyond the arc. A 60 x
    // 70 area gives r = 26 and a centre 30 right and 35 down.
    const auto w = (float) juce::jmax (width - 8, 0);
    const auto h = (float) juce::jmax (height - 8, 0);
    const auto r = juce::jmin (w, h) / 2.0f;
    const auto cx = (float) x + 4.0f + w / 2.0f;
    const auto cy = (float) y + 4.0f + h / 2.0f;
    // For rotary sliders sliderPos is a proportion from 0 to 1.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    juce::Path trackArc;
    trackArc.addCentredArc (cx, cy, r, r, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (Palette::track);
    g.strokePath (trackArc, roundStroke (3.0f));

    // On a bipolar knob the value arc grows from the middle of the sweep: at sliderPos 0.25 it
    // runs from a quarter to a half, and jmin and jmax below put its ends in order.
    const auto fixedEnd = bipolar ? (rotaryStartAngle + rotaryEndAngle) / 2.0f : rotaryStartAngle;

    // Close to the fixed end no arc is drawn, as the rounded caps would leave a dot there.
    if (std::abs (angle - fixedEnd) > 0.01f)
    {
        juce::Path valueArc;
        valueArc.addCentredArc (cx, cy, r, r, 0.0f, juce::jmin (angle, fixedEnd), juce::jmax (angle, fixedEnd), true);

        // The switched-off tone gets no glow, so it reads as dormant.
        if (tone != 3)
        {
            g.setColour (c.withAlpha (0.35f));
            g.strokePath (valueArc, roundStroke (7.0f));
        }

        g.setColour (c);
        g.strokePath (valueArc, roundStroke (3.0f));
    }

    const auto br = r - 7.0f;
    const juce::Rectangle<float> body (cx - br, cy - br, 2.0f * br, 2.0f * br);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff34404d), cx - 0.25f * br, cy - 0.4f * br, juce::Colour (0xff0d151f), cx + br, cy + br, true));
    g.fillEllipse (body);
    g.setColour (juce::Colour (0xff000000));
    g.drawEllipse (body, 1.0f);

    const auto sinA = std::sin (angle);
    const auto cosA = std::cos (angle);
    juce::Path pointer;
    // JUCE arc angles run clockwise from twelve o'clock, hence sine for x and minus cosine for y.
    // With r = 26 the pointer spans 10 to 17 pixels from the centre, inside the body's radius of
    // 19.
    pointer.startNewSubPath (cx + sinA * (r - 16.0f), cy - cosA * (r - 16.0f));
    pointer.lineTo (cx + sinA * (r - 9.0f), cy - cosA * (r - 9.0f));
    g.setColour (c);
    g.strokePath (pointer, roundStroke (2.2f));
}
