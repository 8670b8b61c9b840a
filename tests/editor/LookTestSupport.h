/*
 * Shared helpers for the widget tests: a silent processor with a small parameter tree to bind
 * widgets to, a wait that keeps the message loop running, and a way to render a component and
 * compare its pixels. Tests change parameters through the processor, wait for the widgets to
 * follow, then read widget state or pixels.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace looktest
{
/** A processor with just the parameters the widget tests bind to. */
class TinyProcessor : public juce::AudioProcessor
{
public:
    // The tree is built while the processor is still under construction, which is why createLayout
    // is static and touches no members.
    TinyProcessor()
        : tree (*this, nullptr, "Parameters", createLayout())
    {
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "a_enable", 0 }, "Delay A Enable", true));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "a_time", 0 }, "Delay A Time", juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f), 0.35f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "a_pan", 0 }, "Delay A Pan", juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f), 0.5f));
        // Unlike the other two float parameters this one runs to 2, so a plain value differs from
        // its normalised one: 1.5 becomes 0.75.
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "master_level", 0 }, "Master Level", juce::NormalisableRange<float> (0.0f, 2.0f, 0.01f), 1.0f));
        return layout;
    }

    /** Sets a plain value as a host would (normalised, with notification). */
    void setPlain (const juce::String& id, float plain)
    {
        // The id must be one from createLayout; getParameter gives null for others and the next
        // line dereferences it. The same holds for getPlain.
        auto* p = tree.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    float getPlain (const juce::String& id) const { return tree.getRawParameterValue (id)->load(); }

    const juce::String getName() const override { return "Tiny"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    // The using-declaration above keeps the double-precision overload visible, which this override
    // would otherwise hide.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState tree;
};

/** Runs the message loop until the condition holds or twenty seconds pass. */
inline bool runUntil (const std::function<bool()>& condition)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    // Call this on the message thread. The condition is tested before any dispatching, so one that
    // already holds returns at once.
    while (! condition() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    // Asked once more, so a change made by the last dispatch still counts. Conditions must
    // therefore bear repeated calls.
    return condition();
}

/** Renders a component (with the given look-and-feel) on a black image. */
inline juce::Image render (juce::Component& c)
{
    // An image needs at least one pixel each way, even for a component that has no size yet.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    // Paints the children too, and applies the component's own alpha.
    c.paintEntireComponent (g, false);
    return image;
}

/** True when two colours differ by at most `tolerance` in every channel. */
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    // Channels are promoted to int, so the difference can be negative before abs. Alpha is not
    // compared.
    return std::abs (a.getRed() - b.getRed()) <= tolerance
           && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace looktest
