/*
 * Draws a pedal switch that each click flips. The picture follows from two inputs: the toggle
 * state, which colours lamp and text, and whether the button is held down, which moves the cap.
 * paintButton derives its positions from the local bounds: lamp and cap hang from the top centre,
 * while the status text sits at the bottom edge.
 */
#include "editor/Footswitch.h"

#include "editor/DrawingHelpers.h"
#include "editor/EditorFonts.h"
#include "editor/Palette.h"

Footswitch::Footswitch (int toneToUse)
    : juce::Button ("fs"), tone (toneToUse)
{
    // Makes a click flip the toggle state by itself; paintButton and a ButtonAttachment both work
    // from that state.
    setClickingTogglesState (true);
}

Footswitch::~Footswitch() = default;

void Footswitch::paintButton (juce::Graphics& g, bool, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const auto on = getToggleState();
    const auto c = toneColour (tone);
    const auto cx = x + 0.5f * w;

    // Lamp
    const auto lampY = y + 13.0f;
    const juce::Rectangle<float> lamp (cx - 6.0f, lampY - 6.0f, 12.0f, 12.0f);

    if (on)
    {
        // The halo has twice the lamp's diameter and goes first, so the solid lamp covers its
        // middle.
        g.setColour (c.withAlpha (0.35f));
        g.fillEllipse (cx - 12.0f, lampY - 12.0f, 24.0f, 24.0f);
        g.setColour (c);
        g.fillEllipse (lamp);
    }
    else
    {
        g.setColour (juce::Colour (0xff101a26));
        g.fillEllipse (lamp);
        g.setColour (juce::Colour (0xff23334a));
        g.drawEllipse (lamp, 1.2f);
    }

    // Cap: sinks one pixel while pressed, the lamp stays put.
    const auto left = cx - 24.0f;
    const auto top = y + 31.0f + (down ? 1.0f : 0.0f);

    g.setColour (juce::Colours::black.withAlpha (0.55f));
    // The shadow is placed from top as well, so it sinks together with the cap.
    g.fillEllipse (left, top + 4.0f, 48.0f, 48.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3d4854), left + 18.0f, top + 14.0f, juce::Colour (0xff131b24), left + 48.0f, top + 48.0f, true));
    g.fillEllipse (left, top, 48.0f, 48.0f);

    g.setColour (juce::Colour (0xff0a1017));
    g.drawEllipse (left + 1.0f, top + 1.0f, 46.0f, 46.0f, 2.0f);

    // Status text
    const auto stripHeight = juce::jmin (h, 14.0f);
    g.setFont (sansFont (10.0f, true));
    g.setColour (on ? c : Palette::textTertiary);
    drawTrackedText (g, label + (on ? " ACTIVE" : " BYPASSED"), { x, y + h - stripHeight, w, stripHeight }, 2.0f, juce::Justification::centred);
}
