#pragma once

#include "processor/OrvelAudioProcessor.h"

#include <gtest/gtest.h>

#include <memory>

/** A fresh processor, prepared at 48 kHz with the bus layout the test picks.
    The processor is about 54 MiB, so it always lives on the heap. */
class ProcessorTest : public ::testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    void SetUp() override { processor = std::make_unique<OrvelAudioProcessor>(); }

    void prepare (const juce::AudioChannelSet& channels)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (channels);
        layout.outputBuses.add (channels);
        ASSERT_TRUE (processor->setBusesLayout (layout));
        processor->prepareToPlay (sampleRate, blockSize);
    }

    void setNormalised (const juce::String& id, float normalised)
    {
        auto* parameter = processor->apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (normalised);
    }

    /** Every parameter is finite and inside its range. */
    void expectAllParametersLegal() const
    {
        for (auto* parameter : processor->getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_NE (ranged, nullptr);
            const auto value = processor->getParameterValue (ranged->paramID);
            const auto& range = ranged->getNormalisableRange();
            EXPECT_TRUE (std::isfinite (value)) << ranged->paramID;
            EXPECT_GE (value, range.start) << ranged->paramID;
            EXPECT_LE (value, range.end) << ranged->paramID;
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<OrvelAudioProcessor> processor;
};
