/*
 * Keeps a rotary slider, its caption and its value text in step. A change of the slider's value
 * runs onValueChange, which passes the value through the formatter into valueLabel. attach ties
 * the slider to a parameter, so automation from the host reaches the text by the same path.
 */
#include "editor/LabeledKnob.h"

#include "editor/EditorFonts.h"
#include "editor/Palette.h"

LabeledKnob::LabeledKnob (const juce::String& caption, int tone, Formatter formatterToUse, bool bipolar)
    : formatter (std::move (formatterToUse))
{
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // Angles run clockwise from the top: 225 to 495 degrees, a sweep of 270 whose middle points
    // straight up. The final true stops a drag at either end.
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    slider.getProperties().set ("tone", tone);
    slider.getProperties().set ("bipolar", bipolar);
    slider.setDoubleClickReturnValue (true, 0.5);
    slider.onValueChange = [this]
    { refreshValueLabel(); };
    addAndMakeVisible (slider);

    nameLabel.setText (caption, juce::dontSendNotification);
    nameLabel.setFont (sansFont (9.5f, true));
    nameLabel.setColour (juce::Label::textColourId, Palette::textSecondary);
    nameLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (nameLabel);

    valueLabel.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 10.5f, juce::Font::plain));
    valueLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (valueLabel);
}

LabeledKnob::~LabeledKnob() = default;

void LabeledKnob::attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId)
{
    // The old attachment must go first; otherwise two would be tied to the slider while
    // make_unique builds the new one.
    attachment.reset();
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, parameterId, slider);

    // The attachment sets the value without a callback when it already matches.
    if (slider.onValueChange != nullptr)
        slider.onValueChange();
}

void LabeledKnob::setFormatter (Formatter newFormatter)
{
    formatter = std::move (newFormatter);
    refreshValueLabel();
}

void LabeledKnob::setTone (int tone)
{
    slider.getProperties().set ("tone", tone);
    repaint();
}

void LabeledKnob::refreshValueLabel()
{
    // Calling an empty std::function throws, so without a formatter the text stays as it is.
    if (formatter)
        valueLabel.setText (formatter ((float) slider.getValue()), juce::dontSendNotification);
}

void LabeledKnob::resized()
{
    auto r = getLocalBounds();

    nameLabel.setBounds (r.removeFromTop (juce::jmin (13, r.getHeight())));
    valueLabel.setBounds (r.removeFromBottom (juce::jmin (14, r.getHeight())));

    // Keeps the dial square and centred: 60 by 80 pixels leave 60 by 53 between the labels, so
    // side is 53 and x is 3.
    const auto side = juce::jmin (r.getWidth(), r.getHeight());
    slider.setBounds (r.getX() + (r.getWidth() - side) / 2, r.getY() + (r.getHeight() - side) / 2, side, side);
}
