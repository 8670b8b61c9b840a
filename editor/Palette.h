#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's fixed colours. Every paint routine takes its colours from here. */
namespace Palette
{
inline const juce::Colour inkWindow { 0xff04121f };
inline const juce::Colour inkDeep { 0xff071a2b };
inline const juce::Colour inkPanel { 0xff0a1c2d };
inline const juce::Colour inkRaised { 0xff0e2236 };
inline const juce::Colour lcdBackground { 0xff050a12 };
inline const juce::Colour lcdGhost { 0xff1c2a39 };
inline const juce::Colour lcdText { 0xfff4f1d8 };
inline const juce::Colour line { 0xff1c2f44 };
inline const juce::Colour track { 0xff1a2738 };
inline const juce::Colour gold { 0xffbdb133 };
inline const juce::Colour goldDark { 0xff80772f };
inline const juce::Colour goldLight { 0xffe0d462 };
inline const juce::Colour textPrimary { 0xfff1ebad };
inline const juce::Colour textSecondary { 0xff8d9aac };
inline const juce::Colour textTertiary { 0xff5e6d80 };
inline const juce::Colour engineA { 0xffe6d74a };
inline const juce::Colour engineB { 0xff5dc3d1 };
inline const juce::Colour okGreen { 0xff5dd39e };
inline const juce::Colour warningAmber { 0xffe0a040 };
} // namespace Palette

/** The "tone" component property: which part of the effect a widget belongs to
    (0 line A, 1 line B, 2 master, 3 off). 0 when the property is missing.
*/
int toneIndex (const juce::Component& c);

/** The accent colour of a tone index; anything outside 0..2 is the dimmed colour. */
juce::Colour toneColour (int tone);
