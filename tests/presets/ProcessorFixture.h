#pragma once

#include "TempHome.h"

#include "processor/OrvelAudioProcessor.h"
#include "processor/presets/Preset.h"

#include <juce_events/juce_events.h>

#include <map>
#include <memory>

/** A real processor over a fresh home folder. */
class ProcessorTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        processor = std::make_unique<OrvelAudioProcessor>();
    }

    void TearDown() override
    {
        processor.reset();
        TempHomeTest::TearDown();
    }

    float value (const juce::String& id) const { return processor->getParameterValue (id); }
    void set (const juce::String& id, float plainValue) { processor->setParameterValue (id, plainValue); }

    /** Every parameter's plain value by ID. */
    std::map<juce::String, float> allValues() const
    {
        std::map<juce::String, float> values;

        for (auto* parameter : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                values[ranged->paramID] = ranged->convertFrom0to1 (ranged->getValue());

        return values;
    }

    /** Moves every parameter but the receive channel away from its default. */
    void scrambleParameters()
    {
        juce::Random random (1234);

        for (auto* parameter : processor->getParameters())
            parameter->setValueNotifyingHost (random.nextFloat());

        // Omni, so that MIDI on channel 1 still reaches the map.
        set ("midi_channel", 0.0f);
    }

    /** Two records match when their texts match and their numbers agree to
        within float rounding (the parameters snap values to their steps).
    */
    static void expectSameRecord (const juce::var& a, const juce::var& b, const juce::String& path = {})
    {
        if (auto* objectA = a.getDynamicObject())
        {
            auto* objectB = b.getDynamicObject();
            ASSERT_NE (objectB, nullptr) << path;
            ASSERT_EQ (objectA->getProperties().size(), objectB->getProperties().size()) << path;

            for (const auto& property : objectA->getProperties())
                expectSameRecord (property.value, objectB->getProperty (property.name), path + "/" + property.name.toString());
        }
        else if (a.isDouble() || b.isDouble())
        {
            EXPECT_NEAR ((double) a, (double) b, 1.0e-6) << path;
        }
        else
        {
            EXPECT_EQ (a.toString(), b.toString()) << path;
            EXPECT_EQ (a.isBool(), b.isBool()) << path;
        }
    }

    static void expectSameRecord (const Preset& a, const Preset& b)
    {
        expectSameRecord (juce::JSON::parse (a.toJson()), juce::JSON::parse (b.toJson()));
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<OrvelAudioProcessor> processor;
};
