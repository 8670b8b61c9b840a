/*
 * Loads the built bundle as a host would and hands each test a live instance. SetUp() turns the
 * bundle path into a module path, scans that for a description and builds the plug-in from it.
 * Later createInstance() calls reuse the same description, so they depend on SetUp() having
 * passed.
 */
#include "HostedPlugin.h"

void HostedPluginTest::SetUp()
{
    const juce::File bundle (ORVEL_VST3_BUNDLE);
    ASSERT_TRUE (bundle.isDirectory()) << "no VST3 bundle at " << bundle.getFullPathName();

#if JUCE_WINDOWS
    // JUCE 7.0.5 hosts a Windows VST3 through the module inside its bundle.
    const auto module = bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName());
    ASSERT_TRUE (module.existsAsFile()) << "no Windows module at " << module.getFullPathName();
#else
    const auto& module = bundle;
#endif

    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, module.getFullPathName());
    // Guards the next line too, since found[0] is null for an empty array. The array owns the
    // description, so it is copied out before the array goes.
    ASSERT_EQ (found.size(), 1) << "the bundle holds exactly one plug-in";
    description = *found[0];

    plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
}

void HostedPluginTest::TearDown()
{
    plugin.reset();
}

std::unique_ptr<juce::AudioPluginInstance> HostedPluginTest::createInstance()
{
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
    // ASSERT macros need a void function, so a failure is only recorded here and null still goes
    // back; callers must check the pointer.
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

bool HostedPluginTest::setLayout (juce::AudioPluginInstance& instance,
                                  const juce::AudioChannelSet& input,
                                  const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return instance.setBusesLayout (layout);
}

juce::Array<juce::AudioProcessorParameter*> HostedPluginTest::ownParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;

    // The wrapper also adds MIDI CC parameters that hosts cannot automate.
    for (auto* parameter : instance.getParameters())
        if (parameter->isAutomatable())
            result.add (parameter);

    return result;
}

std::unique_ptr<juce::XmlElement> pluginStateXml (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);

    // The host's blob is binary XML holding the component's state as base64 text in an IComponent
    // child. A missing child or undecodable text gives null, not a test failure.
    const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (head == nullptr || head->getChildByName ("IComponent") == nullptr)
        return {};

    juce::MemoryBlock component;
    if (! component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText()))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}
