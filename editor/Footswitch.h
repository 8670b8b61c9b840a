#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The pedal-style on/off switch of one delay line: a lamp, a round cap and a status
    text ("<label> ACTIVE" or "<label> BYPASSED"). On means the line is active.
    The owner sets the label, listens to it and binds it to the line's enable
    parameter.
*/
class Footswitch : public juce::Button
{
public:
    explicit Footswitch (int tone);
    ~Footswitch() override;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    juce::String label { "REV" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;

private:
    int tone;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Footswitch)
};
