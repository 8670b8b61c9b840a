#include "HostedPlugin.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <cmath>

namespace
{
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (128) == name)
            return p;

    ADD_FAILURE() << "no parameter named " << name;
    return nullptr;
}

/** A parameter's plain value as the plug-in saves it. */
float savedValue (juce::AudioPluginInstance& instance, const juce::String& id)
{
    const auto xml = pluginStateXml (instance);

    if (xml != nullptr)
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            if (child->getStringAttribute ("id") == id)
                return (float) child->getDoubleAttribute ("value");

    ADD_FAILURE() << "no saved value for " << id;
    return -1.0f;
}
} // namespace

TEST_F (HostedPluginTest, ListsOneProgramWithAName)
{
    // Hosts and the SDK's validator read the program list from the plug-in's unit
    // information. (JUCE's own AudioPluginInstance lists programs only through a
    // program-change parameter, which its wrapper adds for more than one program.)
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;

    plugin->getExtensions (visitor);
    ASSERT_NE (visitor.component, nullptr);

    Steinberg::FUnknownPtr<Steinberg::Vst::IUnitInfo> units (visitor.component);
    ASSERT_TRUE (units);
    ASSERT_EQ (units->getProgramListCount(), 1);

    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultOk);
    EXPECT_EQ (list.programCount, 1);

    Steinberg::Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultOk);
    EXPECT_TRUE (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))).trim().isNotEmpty());
}

TEST_F (HostedPluginTest, TheHostsBypassSwitchesMasterBypassAndKeepsTheSpilloverTails)
{
    // JUCE's wrapper keeps calling processBlock under the host's bypass when the
    // plug-in names its own bypass parameter, so the engine decides what sounds.
    const struct
    {
        bool spillover;
        bool ringsOut;
    } cases[] = { { true, true }, { false, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.spillover ? "spillover on" : "spillover off");
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (setLayout (*instance, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));

        auto* bypass = instance->getBypassParameter();
        ASSERT_NE (bypass, nullptr);
        EXPECT_EQ (bypass->getName (128), "Master Bypass");

        parameterNamed (*instance, "Delay B Enable")->setValueNotifyingHost (0.0f);
        parameterNamed (*instance, "Spillover")->setValueNotifyingHost (c.spillover ? 1.0f : 0.0f);
        instance->prepareToPlay (sampleRate, blockSize);

        // An impulse while line A plays, well before its first echo.
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (1, 0, 1.0f);
        instance->processBlock (buffer, midi);
        EXPECT_EQ (savedValue (*instance, "master_bypass"), 0.0f);

        // Line A is switched off and the host bypasses the plug-in from the same block
        // on, for a second and a half of silence.
        parameterNamed (*instance, "Delay A Enable")->setValueNotifyingHost (0.0f);
        double energy = 0.0;
        bool silent = true;

        for (int done = 0; done < (int) (1.5 * sampleRate); done += blockSize)
        {
            buffer.clear();
            instance->processBlockBypassed (buffer, midi);

            for (int channel = 0; channel < 2; ++channel)
            {
                for (int k = 0; k < blockSize; ++k)
                {
                    const auto x = buffer.getSample (channel, k);
                    ASSERT_TRUE (std::isfinite (x));
                    energy += (double) x * x;
                    silent = silent && x == 0.0f;
                }
            }
        }

        EXPECT_EQ (bypass->getValue(), 1.0f);
        EXPECT_EQ (savedValue (*instance, "master_bypass"), 1.0f) << "the host's bypass is the effect's own";

        if (c.ringsOut)
            EXPECT_GT (std::sqrt (energy / (1.5 * sampleRate)), 1.0e-3) << "line A's tail rings out under the bypass";
        else
            EXPECT_TRUE (silent) << "without spillover the bypass passes the (silent) input alone";

        // Back from the host's bypass.
        buffer.clear();
        instance->processBlock (buffer, midi);
        EXPECT_EQ (bypass->getValue(), 0.0f);
        EXPECT_EQ (savedValue (*instance, "master_bypass"), 0.0f);
    }
}

TEST_F (HostedPluginTest, ProgramChangesAndControllersFromJucesHostingReachTheMapping)
{
    // JUCE's hosting sends a program change on as a legacy MIDI controller event and a
    // controller through the wrapper's hidden controller parameters; the wrapper turns
    // both back into MIDI for processBlock.
    plugin->prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (1, 3), 0);
    plugin->processBlock (buffer, midi);

    // The fourth factory preset, "Granular Cloud": line A Granular (4) at time 0.5,
    // density 0.75, feedback 0.6 and wet 0.6, line B off.
    EXPECT_EQ (savedValue (*plugin, "a_algo"), 4.0f);
    EXPECT_NEAR (savedValue (*plugin, "a_time"), 0.5f, 1.0e-6f);
    EXPECT_NEAR (savedValue (*plugin, "a_density"), 0.75f, 1.0e-6f);
    EXPECT_NEAR (savedValue (*plugin, "a_feedback"), 0.6f, 1.0e-6f);
    EXPECT_EQ (savedValue (*plugin, "b_enable"), 0.0f);

    // Controller 7 at 127: master level 2 * 127 / 127.
    midi.clear();
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 10);
    plugin->processBlock (buffer, midi);
    EXPECT_EQ (savedValue (*plugin, "master_level"), 2.0f);
}
