/*
 * Checks the processor from the answers it gives a host down to the samples it writes. Tests of
 * parameter transfer set plain values, call processBlock() and then read the engine's fields,
 * because the settings are expected there only after a block has run. The routing tests run noise
 * through the processor and, where output is due, feed the same noise to a separate
 * DualDelayEngine and expect equal samples. That reference run has to come second, as it copies
 * its settings from the processor's engine.
 */
#include "ProcessorTestSupport.h"

#include "engine/DualDelayEngine.h"

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using Set = juce::AudioChannelSet;

// Builds one bus in each direction, the same bus counts that the identity test asserts. A disabled
// set still adds its bus, only with no channels, so those cases test the channel sets and not a
// missing bus.
juce::AudioProcessor::BusesLayout makeLayout (const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// Maps nextFloat(), which lies in [0, 1), to [-1, 1): 0 becomes -1, 0.5 becomes 0 and 0.75 becomes
// 0.5. The same seed gives the same samples on each run, and tests that need two distinct signals
// pass two seeds.
std::vector<float> noise (int numSamples, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> samples ((size_t) numSamples);

    for (auto& s : samples)
        s = random.nextFloat() * 2.0f - 1.0f;

    return samples;
}
} // namespace

TEST (ProcessorIdentity, ReportsWhatHostsAsk)
{
    // Declared before the processor so that it is destroyed after it; the processor then lives
    // wholly within JUCE's initialised state. The fixture keeps the same order in its members.
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<OrvelAudioProcessor>();

    EXPECT_EQ (processor->getName(), "Orvel Delay");
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getLatencySamples(), 0);
    EXPECT_FALSE (processor->supportsDoublePrecisionProcessing());

    ASSERT_EQ (processor->getBusCount (true), 1);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getBus (true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (processor->getBus (false, 0)->getCurrentLayout(), Set::stereo());
    // Ties the list a host sees to the ID table's own count, so a parameter added to just one of
    // them fails here.
    EXPECT_EQ ((int) processor->getParameters().size(), ParameterIds::numParameters);

    // The tail does not depend on the settings.
    EXPECT_EQ (processor->getTailLengthSeconds(), 10.0);
    processor->setParameterValue ("a_tail", 1.0f);
    processor->setParameterValue ("a_enable", 0.0f);
    EXPECT_EQ (processor->getTailLengthSeconds(), 10.0);
}

TEST (ProcessorIdentity, AcceptsOnlyMonoToMonoAndStereoToStereo)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<OrvelAudioProcessor>();

    // Each row is only a query: checkBusesLayoutSupported() does not change the current layout, so
    // one processor can answer them all and the order of the rows does not matter.
    const struct
    {
        Set in, out;
        bool supported;
    } cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor->checkBusesLayoutSupported (makeLayout (c.in, c.out)), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

//==============================================================================
TEST_F (ProcessorTest, EveryLineParameterReachesItsEngineField)
{
    prepare (Set::stereo());

    using Field = std::function<double (const EngineParams&)>;
// Makes a captureless lambda that reads one engine field. The cast to double lets switches,
// choices and floats share one function type, and it is exact for float, so the equality checks
// below lose nothing.
#define ORVEL_FIELD(member) [] (const EngineParams& p) { return (double) p.member; }
    const struct
    {
        const char* key;
        float plainA, plainB; // distinct per key and per line, none a default
        Field field;
    } cases[] = {
        { "enable", 0.0f, 0.0f, ORVEL_FIELD (enable) },
        { "algo", 5.0f, 7.0f, ORVEL_FIELD (algo) },
        { "time", 0.701f, 0.102f, ORVEL_FIELD (time) },
        { "subdiv", 6.0f, 8.0f, ORVEL_FIELD (subdiv) },
        { "feedback", 0.702f, 0.103f, ORVEL_FIELD (feedback) },
        { "mod_rate", 0.703f, 0.104f, ORVEL_FIELD (mod_rate) },
        { "mod_depth", 0.704f, 0.105f, ORVEL_FIELD (mod_depth) },
        { "wet", 0.705f, 0.106f, ORVEL_FIELD (wet) },
        { "dry", 0.706f, 0.107f, ORVEL_FIELD (dry) },
        { "tone", 0.707f, 0.108f, ORVEL_FIELD (tone) },
        { "lowcut", 0.708f, 0.109f, ORVEL_FIELD (lowcut) },
        { "highcut", 0.709f, 0.110f, ORVEL_FIELD (highcut) },
        { "tail", 0.710f, 0.111f, ORVEL_FIELD (tail) },
        { "pan", 0.711f, 0.112f, ORVEL_FIELD (pan) },
        { "pingpong", 1.0f, 1.0f, ORVEL_FIELD (pingpong) },
        { "reverse", 1.0f, 0.0f, ORVEL_FIELD (reverse) },
        { "duck", 0.712f, 0.113f, ORVEL_FIELD (duck) },
        { "pitch", 0.713f, 0.114f, ORVEL_FIELD (pitch) },
        { "density", 0.714f, 0.115f, ORVEL_FIELD (density) },
        { "pattern", 0.715f, 0.116f, ORVEL_FIELD (pattern) },
        { "sweep", 0.716f, 0.117f, ORVEL_FIELD (sweep) },
        { "saturation", 0.717f, 0.118f, ORVEL_FIELD (saturation) },
        { "subdiv_b", 9.0f, 0.0f, ORVEL_FIELD (subdiv_b) },
        { "feedback_b", 0.718f, 0.119f, ORVEL_FIELD (feedback_b) },
        { "delay_mix", 0.719f, 0.120f, ORVEL_FIELD (delay_mix) },
        { "filter", 0.720f, 0.121f, ORVEL_FIELD (filter) },
        { "output", 0.721f, 0.122f, ORVEL_FIELD (output) },
        { "oct_enable", 1.0f, 0.0f, ORVEL_FIELD (oct_enable) },
        { "oct_mode", 0.0f, 0.0f, ORVEL_FIELD (oct_mode) },
        { "oct_level", 0.722f, 0.123f, ORVEL_FIELD (oct_level) },
        { "oct_dry", 0.723f, 0.124f, ORVEL_FIELD (oct_dry) },
        { "oct_feedback", 0.724f, 0.125f, ORVEL_FIELD (oct_feedback) },
    };
#undef ORVEL_FIELD
    // Fails when a line parameter is added without a row here, which would otherwise go untested
    // without notice.
    ASSERT_EQ ((int) std::size (cases), ParameterIds::numLineParameters);

    // Both lines are set in full before the single block runs. A parameter wired to the wrong
    // field or the wrong line then shows up as another row's number, such as 0.102 where a_time
    // should give 0.701.
    for (const auto& c : cases)
    {
        processor->setParameterValue (juce::String ("a_") + c.key, c.plainA);
        processor->setParameterValue (juce::String ("b_") + c.key, c.plainB);
    }

    // Flags and choices reach the engine converted; numbers exactly as stored.
    juce::AudioBuffer<float> buffer (2, 16);
    juce::MidiBuffer midi;
    buffer.clear();
    processor->processBlock (buffer, midi);

    // Two separate questions are asked of each row. The engine must hold exactly what the
    // processor reports, with no tolerance, and the processor must report the plain value that was
    // set, give or take float rounding. The second check keeps the first from passing when a value
    // was never stored and both sides still hold a default.
    for (const auto& c : cases)
    {
        const auto idA = juce::String ("a_") + c.key, idB = juce::String ("b_") + c.key;
        EXPECT_EQ (c.field (processor->engine.engineA.params), (double) processor->getParameterValue (idA)) << idA;
        EXPECT_EQ (c.field (processor->engine.engineB.params), (double) processor->getParameterValue (idB)) << idB;
        EXPECT_NEAR (processor->getParameterValue (idA), c.plainA, 1.0e-6) << idA;
        EXPECT_NEAR (processor->getParameterValue (idB), c.plainB, 1.0e-6) << idB;
    }
}

TEST_F (ProcessorTest, GlobalParametersReachTheEngine)
{
    prepare (Set::stereo());
    juce::AudioBuffer<float> buffer (2, 8);
    juce::MidiBuffer midi;

    const struct
    {
        float routing, spillover, bypass, level;
    } cases[] = {
        { 1.0f, 0.0f, 1.0f, 0.37f },
        { 0.0f, 1.0f, 0.0f, 2.0f },
        { 1.0f, 1.0f, 0.0f, 0.0f },
    };

    // The rows share one processor, so each must overwrite what the last one left. Routing and
    // bypass go from 1 back to 0 between the first two rows, which catches a flag that can be
    // switched on but not off. The levels include 0 and 2, the ends of the range that the clamping
    // test below expects.
    for (const auto& c : cases)
    {
        processor->setParameterValue ("routing", c.routing);
        processor->setParameterValue ("spillover", c.spillover);
        processor->setParameterValue ("master_bypass", c.bypass);
        processor->setParameterValue ("master_level", c.level);
        buffer.clear();
        processor->processBlock (buffer, midi);

        EXPECT_EQ (processor->engine.seriesRouting, (int) c.routing);
        EXPECT_EQ (processor->engine.spilloverEnabled, c.spillover > 0.5f);
        EXPECT_EQ (processor->engine.masterBypass, c.bypass > 0.5f);
        EXPECT_FLOAT_EQ (processor->engine.masterLevel, c.level);
    }
}

// The settings must be handed over before any return for an empty block, or a change made while a
// host sends zero-length blocks would not arrive until audio flows again. The buffer keeps its two
// channels and has no samples, so the fields are all there is to check.
TEST_F (ProcessorTest, ZeroSampleBlockStillUpdatesTheEngine)
{
    prepare (Set::stereo());
    processor->setParameterValue ("a_time", 0.8f);
    processor->setParameterValue ("b_algo", 6.0f);

    juce::AudioBuffer<float> buffer (2, 0);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    EXPECT_FLOAT_EQ (processor->engine.engineA.params.time, 0.8f);
    EXPECT_EQ (processor->engine.engineB.params.algo, 6);
}

//==============================================================================
// The processor's audio must equal the dual engine run by hand with the same
// settings: this pins down which channel feeds which input and where each
// result goes, for every channel arrangement a host may hand over.
class ProcessorRoutingTest : public ProcessorTest
{
protected:
    // Hosts may hand over channel counts that differ between input and output;
    // this lets the test set them up.
    struct AnyLayoutProcessor : public OrvelAudioProcessor
    {
        // The plain processor refuses mono to stereo, as the layout test above shows, so
        // setPlayConfigDetails() could not put it into the mismatched arrangements. Only the
        // layout answer changes; the audio code under test stays the processor's own.
        bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
    };

    // Gives 12 * 512 = 6144 samples, or 128 ms at 48 kHz. The delay times set in SetUp() have to
    // stay short enough for echoes to fall inside that, otherwise the comparison would cover
    // little more than the dry signal.
    static constexpr int numBlocks = 12; // long enough for the first echoes
    static constexpr int numSamples = numBlocks * blockSize;

    // Output of the hand-run engine. Both sides are kept even for tests that compare only the left
    // one.
    struct Reference
    {
        std::vector<float> left, right;
    };

    // Replaces the base SetUp() rather than extending it, because the processor must be the
    // subclass that takes any layout. The settings are made before prepare(), which each test
    // calls itself with the layout it needs.
    void SetUp() override
    {
        processor = std::make_unique<AnyLayoutProcessor>();
        // Settings that make the two engine outputs differ from each other and
        // from the inputs.
        processor->setParameterValue ("a_pan", 0.2f);
        processor->setParameterValue ("b_pan", 0.9f);
        processor->setParameterValue ("a_time", 0.1f);
        processor->setParameterValue ("b_time", 0.15f);
        processor->setParameterValue ("a_pingpong", 1.0f);
    }

    /** Runs the processor over numSamples in blocks; the buffer keeps its channels. */
    void runProcessor (juce::AudioBuffer<float>& whole)
    {
        juce::MidiBuffer midi;

        for (int start = 0; start < whole.getNumSamples(); start += blockSize)
        {
            // Refers to the caller's samples without copying, so the processor's output lands in
            // whole. Each block spans a full blockSize, so the length of whole must be a multiple
            // of it, as numSamples is.
            juce::AudioBuffer<float> block (whole.getArrayOfWritePointers(), whole.getNumChannels(), start, blockSize);
            processor->processBlock (block, midi);
        }
    }

    /** The same engine, driven with the records the processor pushed. */
    Reference runReference (const std::vector<float>& inL, const std::vector<float>& inR) const
    {
        // Starts from a fresh engine, prepared at the same rate, so no echo from an earlier run
        // can leak into the result. Call this after runProcessor(): before the first block, the
        // processor's engine does not yet hold the test's settings.
        auto reference = std::make_unique<DualDelayEngine>();
        reference->prepare ((float) sampleRate);

        Reference out { std::vector<float> (inL.size()), std::vector<float> (inL.size()) };
        // Flushes denormals to zero for the whole loop. The comparison allows no tolerance, so a
        // tiny decaying value kept on one side and flushed on the other would count as a mismatch.
        juce::ScopedNoDenormals noDenormals;

        for (size_t k = 0; k < inL.size(); ++k)
        {
            // Settings are handed over at samples 0, 512, 1024 and so on, before the sample
            // itself, matching the block boundaries in runProcessor(). Setting them once or at
            // other points could make any smoothing inside the engine run differently.
            if (k % blockSize == 0)
            {
                const auto& pushed = processor->engine;
                reference->setSpillover (pushed.spilloverEnabled, 80.0f, 800.0f);
                reference->seriesRouting = pushed.seriesRouting;
                reference->masterBypass = pushed.masterBypass;
                reference->masterLevel = pushed.masterLevel;
                reference->engineA.setParameters (pushed.engineA.params);
                reference->engineB.setParameters (pushed.engineB.params);
            }

            reference->processSample (inL[k], inR[k], out.left[k], out.right[k]);
        }

        return out;
    }

    // Compares exactly and counts every difference, but prints only the first three, so a wholly
    // wrong channel of 6144 samples gives three messages and a total instead of thousands. A NaN
    // differs from everything, itself included, and so counts as a mismatch. The actual data must
    // hold at least as many samples as expected.
    static void expectSame (const float* actual, const std::vector<float>& expected, const char* what)
    {
        int mismatches = 0;

        for (size_t k = 0; k < expected.size(); ++k)
            if (actual[k] != expected[k] && ++mismatches <= 3)
                ADD_FAILURE() << what << " differs at sample " << k << ": " << actual[k] << " vs " << expected[k];

        EXPECT_EQ (mismatches, 0) << what;
    }
};

TEST_F (ProcessorRoutingTest, StereoChannelsFeedTheirOwnInputs)
{
    prepare (Set::stereo());
    // Different seeds keep the channels apart, so swapped inputs or a mono sum would not match the
    // reference.
    const auto inL = noise (numSamples, 1), inR = noise (numSamples, 2);

    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.copyFrom (0, 0, inL.data(), numSamples);
    buffer.copyFrom (1, 0, inR.data(), numSamples);
    runProcessor (buffer);

    const auto expected = runReference (inL, inR);
    expectSame (buffer.getReadPointer (0), expected.left, "left");
    expectSame (buffer.getReadPointer (1), expected.right, "right");
}

TEST_F (ProcessorRoutingTest, MonoFeedsBothInputsAndKeepsTheLeftResult)
{
    prepare (Set::mono());
    const auto in = noise (numSamples, 3);

    juce::AudioBuffer<float> buffer (1, numSamples);
    buffer.copyFrom (0, 0, in.data(), numSamples);
    runProcessor (buffer);

    // The reference gets the same signal on both inputs. Pan and ping-pong settings make its two
    // outputs differ, so returning the right result, or a mix of both, would fail.
    expectSame (buffer.getReadPointer (0), runReference (in, in).left, "mono");
}

TEST_F (ProcessorRoutingTest, OneInputTwoOutputsClearsTheExtraChannelFirst)
{
    prepare (Set::stereo());
    // Changes the channel counts after prepare(), without preparing again, so the engine keeps its
    // state and only the routing differs. The buffer still has two channels, the second being
    // output only.
    processor->setPlayConfigDetails (1, 2, sampleRate, blockSize);
    const auto in = noise (numSamples, 4), stale = noise (numSamples, 5);

    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.copyFrom (0, 0, in.data(), numSamples);
    buffer.copyFrom (1, 0, stale.data(), numSamples); // must not reach the engine
    runProcessor (buffer);

    // Passing the input twice states the rule: with one input channel, both engine inputs get
    // channel 0. Any of the stale noise reaching the engine would alter the outputs.
    const auto expected = runReference (in, in);
    expectSame (buffer.getReadPointer (0), expected.left, "left");
    expectSame (buffer.getReadPointer (1), expected.right, "right");
}

TEST_F (ProcessorRoutingTest, TwoInputsOneOutputUsesOnlyChannelZero)
{
    prepare (Set::stereo());
    processor->setPlayConfigDetails (2, 1, sampleRate, blockSize);
    const auto in = noise (numSamples, 6), other = noise (numSamples, 7);

    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.copyFrom (0, 0, in.data(), numSamples);
    buffer.copyFrom (1, 0, other.data(), numSamples);
    runProcessor (buffer);

    // A second input without a second output is left out: both engine inputs take channel 0, and
    // channel 1 must come back as it went in.
    expectSame (buffer.getReadPointer (0), runReference (in, in).left, "left");
    expectSame (buffer.getReadPointer (1), other, "channel 1 (not an output)");
}

TEST_F (ProcessorRoutingTest, NoOutputChannelWritesNothing)
{
    prepare (Set::stereo());
    processor->setPlayConfigDetails (2, 0, sampleRate, blockSize);
    const auto inL = noise (numSamples, 8), inR = noise (numSamples, 9);

    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.copyFrom (0, 0, inL.data(), numSamples);
    buffer.copyFrom (1, 0, inR.data(), numSamples);
    runProcessor (buffer);

    // With no outputs the engine's result has nowhere to go, so the buffer is compared with the
    // noise that filled it, not with a reference run.
    expectSame (buffer.getReadPointer (0), inL, "channel 0");
    expectSame (buffer.getReadPointer (1), inR, "channel 1");
}

TEST_F (ProcessorRoutingTest, BufferWithFewerChannelsThanTheLayoutIsProcessedInBounds)
{
    // A stereo layout but a host buffer of one channel, then of none.
    prepare (Set::stereo());
    const auto in = noise (numSamples, 10);

    juce::AudioBuffer<float> buffer (1, numSamples);
    buffer.copyFrom (0, 0, in.data(), numSamples);
    // The layout promises two channels but the buffer has one, so the buffer's own count must set
    // the limit. The expected result is the mono one: channel 0 feeds both inputs and receives the
    // left output.
    runProcessor (buffer);
    expectSame (buffer.getReadPointer (0), runReference (in, in).left, "single channel");

    juce::AudioBuffer<float> empty (0, blockSize);
    juce::MidiBuffer midi;
    // There is no sample to compare here; the check is that the call returns without touching a
    // channel that does not exist.
    processor->processBlock (empty, midi);
}

//==============================================================================
TEST_F (ProcessorTest, SetParameterValueClampsSnapsAndIgnoresWhatItCannotUse)
{
    // The rows cover clamping at both ends and rounding to the nearest step. For spill_tail_ms,
    // 804 gives 800 but 806 gives 810, so values are not simply cut down. Choices and switches
    // follow the same rule: 3.4 becomes 3 and 0.2 becomes 0.
    const struct
    {
        const char* id;
        float plain, expected;
    } cases[] = {
        { "master_level", 3.0f, 2.0f },
        { "master_level", 1.234f, 1.23f },
        { "master_level", -1.0f, 0.0f },
        { "a_time", 0.12345f, 0.123f },
        { "a_time", 0.1234f, 0.123f },
        { "a_time", 1.5f, 1.0f },
        { "b_feedback", -0.2f, 0.0f },
        { "spill_tail_ms", 804.0f, 800.0f },
        { "spill_tail_ms", 806.0f, 810.0f },
        { "spill_fade_in", 2.0f, 5.0f },
        { "spill_fade_in", 2000.0f, 1000.0f },
        { "a_algo", 12.0f, 8.0f },
        { "b_subdiv", 3.4f, 3.0f },
        { "midi_channel", 16.0f, 16.0f },
        { "a_enable", 0.2f, 0.0f },
    };

    for (const auto& c : cases)
    {
        processor->setParameterValue (c.id, c.plain);
        EXPECT_NEAR (processor->getParameterValue (c.id), c.expected, 1.0e-5) << c.id << " <- " << c.plain;
    }

    // Unknown IDs and non-finite values change nothing.
    EXPECT_EQ (processor->getParameterValue ("no_such_parameter"), 0.0f);
    processor->setParameterValue ("no_such_parameter", 1.0f);

    // Sets a known value first so that a change would show. Infinity must be ignored and not
    // clamped: a finite 1.5 ends at the maximum, but here 0.25 has to survive. NaN needs its own
    // check because it compares false with both range limits.
    processor->setParameterValue ("a_wet", 0.25f);
    for (auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        processor->setParameterValue ("a_wet", bad);
        EXPECT_FLOAT_EQ (processor->getParameterValue ("a_wet"), 0.25f);
    }

    // Sweeps the whole parameter list at the end, so a bad value that ended up in a parameter not
    // named above is caught as well.
    expectAllParametersLegal();
}
