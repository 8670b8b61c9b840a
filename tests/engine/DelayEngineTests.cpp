/*
 * Drives complete engines one sample at a time and compares their output and internal state with
 * values worked out in the tests. Settings travel as one record: preparedEngine builds an engine
 * from it, setParameters pushes a later one, and processSample then turns a left and right input
 * into an output pair. Several tests depend on what happens between those calls, because
 * countdowns and fades start when a record arrives and advance as samples are processed. Where two
 * signals must be identical the comparison is exact, often on the bits; where the test recomputes
 * a value with its own arithmetic, a small tolerance is allowed.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace orvel_test;

TEST (DelayEngine, AlgorithmAndSubdivisionIndicesAreClampedOrIgnored)
{
    struct Case
    {
        int algo, expectedAlgorithm, subdiv, expectedSubdivision;
    };

    // The two indices treat bad values differently. An algorithm out of range moves to the nearest
    // bound, so -3 gives 0 and 12 gives 8. A subdivision out of range is dropped: 10, 300 and -1
    // all leave 2, which clamping could not produce from both ends, while 5 is taken as it is.
    for (const auto& c : { Case { -3, 0, 10, 2 }, Case { 12, 8, 300, 2 }, Case { 4, 4, 5, 5 }, Case { 8, 8, -1, 2 } })
    {
        auto p = plainDigital();
        p.algo = c.algo;
        p.subdiv = c.subdiv;
        auto engine = preparedEngine (p);

        EXPECT_EQ (engine->core.currentAlgorithm, c.expectedAlgorithm) << c.algo;
        EXPECT_EQ (engine->core.subdivision, c.expectedSubdivision) << c.subdiv;
    }
}

TEST (DelayEngine, SwitchedOffWithoutTailPassesTheInputBitForBit)
{
    auto p = plainDigital();
    p.enable = false;
    p.dry = 0.3f; // "dry" does not apply to a switched-off line
    p.oct_enable = true;
    auto engine = preparedEngine (p);
    auto input = noise (5000, 21);
    // Negative zero is the sample that exposes a hidden addition: -0.0f + 0.0f is +0.0f, which
    // still compares equal as a float. That is why the outputs are compared as bits, and why a
    // line that merely adds a silent wet signal would fail here.
    input[10] = -0.0f;

    for (float x : input)
    {
        float l, r;
        engine->processSample (x, -x, l, r);
        ASSERT_EQ (bitsOf (l), bitsOf (x));
        ASSERT_EQ (bitsOf (r), bitsOf (-x));
        ASSERT_EQ (engine->lastWetMono, 0.0f);
    }
}

TEST (DelayEngine, SwitchOffRendersTheTailForExactlyItsLength)
{
    // The countdown is tail * 10 seconds, cut down to whole samples. At 48 kHz 0.25 gives 120000
    // and 0.0137 about 6576, a length that is no round number of blocks. Zero must skip the tail
    // altogether, so the render loop below is not entered.
    for (const float tail : { 0.0f, 0.0137f, 0.25f, 0.5f })
    {
        auto p = plainDigital();
        p.time = timeFor (100.0f);
        p.feedback = 0.5f;
        // Far from the lengths under test: a countdown that used the old record would start near
        // 432000 samples.
        p.tail = 0.9f;
        auto engine = preparedEngine (p);

        float l, r;

        // The click at 15000 returns after 4800 samples, at about 19800, shortly before the run
        // ends. Its next repeat is due at about 24600, so it is still in the ring when the line is
        // switched off.
        for (int n = 0; n < 20000; ++n)
            engine->processSample (n == 15000 ? 1.0f : 0.0f, 0.0f, l, r);

        ASSERT_NE (engine->lastWetMono, 0.0f);

        p.enable = false;
        p.tail = tail; // changed in the same block: the countdown takes the new length
        engine->setParameters (p);
        const int expected = (int) (tail * 10.0f * testRate);
        ASSERT_EQ (engine->core.tailCountdown, expected) << tail;

        int rendered = 0;
        float tailPeak = 0.0f;

        // The extra bound ends the loop ten samples late if the countdown stalls, so a failure
        // shows as a wrong count and not as a hang.
        while (engine->core.tailCountdown > 0 && rendered < expected + 10)
        {
            engine->processSample (0.25f, 0.0f, l, r);
            EXPECT_EQ (engine->lastWetMono, 0.0f);
            // The input passes at unity during the tail, so subtracting the constant 0.25 leaves
            // the echoes alone. They are audible in the output although lastWetMono already reads
            // zero.
            tailPeak = std::max (tailPeak, std::abs (l - 0.25f));
            ++rendered;
        }

        EXPECT_EQ (rendered, expected) << tail;

        // The pending repeat arrives about 4600 samples into the tail. Tails longer than one delay
        // of 4800 samples therefore contain it, at roughly half the click's level, while the zero
        // tail has nothing to check.
        if (expected > 4800)
        {
            EXPECT_GT (tailPeak, 0.1f) << "the echoes still in the ring sound in the tail";
        }

        // Tail over: the line passes its input and its state stays frozen.
        const auto position = engine->core.digital.left.line.writePosition;
        engine->processSample (0.25f, 0.5f, l, r);
        EXPECT_EQ (l, 0.25f);
        EXPECT_EQ (r, 0.5f);
        EXPECT_EQ (engine->core.digital.left.line.writePosition, position);
    }
}

TEST (DelayEngine, AlgorithmSwitchRingsOutWithThePreviousTailLength)
{
    auto p = plainDigital();
    p.tail = 0.1f;
    auto engine = preparedEngine (p);

    // Algorithm and tail change in one record on purpose. The outgoing algorithm rings for the
    // tail that was in force while it played, about 48000 samples, and the new value of about
    // 96000 is kept for later. The ring-out must therefore start before the new tail is stored,
    // the reverse of switching off, where the new length counts.
    p.algo = 6;
    p.tail = 0.2f;
    engine->setParameters (p);
    EXPECT_EQ (engine->core.previousRingCountdown, (int) (0.1f * 10.0f * testRate));
    EXPECT_EQ (engine->core.tailSamples, (int) (0.2f * 10.0f * testRate));
}

TEST (DelayEngine, PushingTheSameRecordEveryBlockChangesNothing)
{
    // Turns on many features that carry state from sample to sample, such as the modulation, the
    // filters and the ducking. If pushing an equal record restarted or nudged one of them, the two
    // outputs would part.
    auto modulated = plainDigital();
    modulated.feedback = 0.7f;
    modulated.mod_depth = 0.6f;
    modulated.pingpong = true;
    modulated.tone = 0.3f;
    modulated.lowcut = 0.2f;
    modulated.highcut = 0.3f;
    modulated.duck = 0.5f;
    modulated.dry = 0.7f;

    // Reverse is separate because its read heads restart when it is switched on, so a repeated
    // push must not count as switching on again.
    auto reversed = modulated;
    reversed.reverse = true;

    auto switching = modulated;
    switching.algo = 5;
    switching.tail = 0.2f;

    auto switchedOff = modulated;
    switchedOff.enable = false;
    // 0.01 is about 4800 samples, against 24000 left after the switch. An engine that re-armed the
    // countdown every 64 samples would ring to the end of the run, while its twin falls back to
    // passing the input.
    switchedOff.tail = 0.01f; // ends well inside the run: a re-armed countdown would show

    struct Case
    {
        EngineParams first, second; // the second record takes over half way
    };

    for (const auto& c : { Case { modulated, modulated },
                           Case { reversed, reversed },
                           Case { modulated, switching },
                           Case { modulated, switchedOff } })
    {
        auto once = preparedEngine (plainDigital());
        auto everyBlock = preparedEngine (plainDigital());
        const auto input = noise (48000, 33);

        // The change comes at sample 24000, which is 375 blocks of 64, so both engines receive the
        // second record before the same sample. With a half length that is no multiple of 64 they
        // would differ for part of a block.
        for (size_t n = 0; n < input.size(); ++n)
        {
            const auto& p = n < input.size() / 2 ? c.first : c.second;

            if (n == 0 || n == input.size() / 2)
                once->setParameters (p);

            if (n % 64 == 0)
                everyBlock->setParameters (p);

            float l1, r1, l2, r2;
            once->processSample (input[n], -input[n], l1, r1);
            everyBlock->processSample (input[n], -input[n], l2, r2);
            ASSERT_EQ (bitsOf (l1), bitsOf (l2)) << "sample " << n;
            ASSERT_EQ (bitsOf (r1), bitsOf (r2)) << "sample " << n;
        }
    }
}

TEST (DelayEngine, OctaveStageFollowsTheRecord)
{
    struct Case
    {
        bool enable;
        int mode;
        float feedback, expectedFeedbackGain;
        int expectedOctaveUp;
    };

    // Feedback is held within 0 to 1 and then scaled by 1.5: 0.5 gives 0.75, 2.0 gives 1.5 and
    // -1.0 gives 0. Mode 2 ends at 1 and -1 at 0. The disabled case still expects its mode and
    // feedback, so the stage follows the record even while it is off.
    for (const auto& c : { Case { true, 1, 0.5f, 0.75f, 1 },
                           Case { true, 0, 2.0f, 1.5f, 0 },
                           Case { false, 2, -1.0f, 0.0f, 1 },
                           Case { true, -1, 1.0f, 1.5f, 0 } })
    {
        auto p = plainDigital();
        p.oct_enable = c.enable;
        p.oct_mode = c.mode;
        p.oct_feedback = c.feedback;
        p.oct_level = 0.3f;
        p.oct_dry = 0.9f;
        auto engine = preparedEngine (p);

        EXPECT_EQ (engine->octave.enabled, c.enable);
        EXPECT_EQ (engine->octave.octaveUp, c.expectedOctaveUp);
        EXPECT_FLOAT_EQ (engine->octave.feedbackGain, c.expectedFeedbackGain);
        EXPECT_EQ (engine->octave.level, 0.3f);
        EXPECT_EQ (engine->octave.dryLevel, 0.9f);
    }
}

TEST (DelayEngine, PrepareRestoresTheStoredSettings)
{
    auto p = plainDigital();
    p.algo = 2;
    p.time = 0.8f;
    p.wet = 0.25f;
    auto engine = preparedEngine (plainDigital());
    engine->setParameters (p);
    // No sample is processed between the push and this call, nor after it, so the state checked
    // below is what prepare itself leaves behind, at a rate other than the one the engine started
    // with.
    engine->prepare (96000.0f);

    EXPECT_EQ (engine->core.currentAlgorithm, 2);
    EXPECT_EQ (engine->core.switchProgress, 0.0f) << "the switch from the reset algorithm still fades";
    EXPECT_EQ (engine->core.wetGain, 0.25f);
    // The time setting maps exponentially from 20 ms at 0 to 2000 ms at 1, so 0.8 gives 20 * 39.8,
    // about 796 ms.
    EXPECT_NEAR (engine->core.timeMs, 20.0f * std::pow (100.0f, 0.8f), 0.01f);
    EXPECT_EQ (engine->core.sampleRate, 96000.0f);
    EXPECT_EQ (engine->octave.sampleRate, 96000.0f);
}

TEST (DelayEngine, LastWetMonoIsTheWetPartOfTheOutputAfterTheOctaveStage)
{
    // lastWetMono = mean over both sides of (out - d * stage input), where the stage input is
    // the octave stage's output (here 0.6 times the input 5 samples late) and d is "dry", times
    // the two-head tape's output trim while that plays. The trim glides from 1 with 15 ms.
    struct Case
    {
        int algo;
        bool octave;
        float dry, wet, output, duck;
    };

    // The wet level and the ducking do not enter the expected value: whatever the wet path does,
    // it is what remains of the output once the dry part is removed. The cases vary both to show
    // that the relation holds regardless.
    for (const auto& c : { Case { 0, true, 0.7f, 0.5f, 0.667f, 0.0f },
                           Case { 0, false, 0.4f, 0.8f, 0.667f, 0.6f },
                           Case { 3, true, 0.8f, 0.5f, 1.0f, 0.0f },
                           Case { 3, false, 0.5f, 1.0f, 0.1f, 0.0f } })
    {
        auto p = plainDigital();
        p.algo = c.algo;
        p.time = timeFor (20.0f);
        p.feedback = 0.5f;
        p.dry = c.dry;
        p.wet = c.wet;
        p.output = c.output;
        p.duck = c.duck;
        p.oct_enable = c.octave;
        // With its level at zero and its dry at 0.6 the octave stage is reduced to a scaled delay
        // of 5 samples, which the test can model exactly.
        p.oct_level = 0.0f;
        p.oct_dry = 0.6f;
        auto engine = preparedEngine (p);

        // The sides get different noise, so a mean taken from one channel alone would not match.
        const auto inL = noise (4000, 5), inR = noise (4000, 6);
        // The output setting maps to 36 * output - 24 dB. A setting of 1.0 gives +12 dB, a factor
        // of about 3.98, 0.1 gives -20.4 dB, about 0.095, and 0.667 lies close to unity.
        const double trimTarget = std::pow (10.0, (36.0 * c.output - 24.0) / 20.0), trimPole = poleFor (0.015, testRate);
        double trim = 1.0;

        for (size_t n = 0; n < inL.size(); ++n)
        {
            float l, r;
            engine->processSample (inL[n], inR[n], l, r);

            // One glide step comes before the trim is used, because the first processed sample
            // already carries the first step. Using the start value of 1 there would leave the
            // model one sample behind.
            trim = (trim - trimTarget) * trimPole + trimTarget;
            const double d = c.dry * (c.algo == 3 ? trim : 1.0);
            const double stageL = c.octave ? (n >= 5 ? 0.6 * inL[n - 5] : 0.0) : inL[n];
            const double stageR = c.octave ? (n >= 5 ? 0.6 * inR[n - 5] : 0.0) : inR[n];
            // The float trim pole is exp's value to an ulp, which the glide multiplies up to about 1e-5.
            ASSERT_NEAR (engine->lastWetMono, 0.5 * ((l - d * stageL) + (r - d * stageR)), 5.0e-5)
                << "algorithm " << c.algo << (c.octave ? " with" : " without") << " the octave stage, sample " << n;
        }
    }
}

TEST (DelayEngine, TailIsTheWetSignalAtTheWetGainWithoutDry)
{
    // A switched-off line renders its algorithms on silence, times "wet": exactly what a twin
    // that stays on plays from silent input, while the input passes at unity.
    auto p = plainDigital();
    p.time = timeFor (100.0f);
    p.feedback = 0.6f;
    p.wet = 0.4f;
    p.dry = 0.7f;
    p.tail = 0.2f;
    auto off = preparedEngine (p);
    // Both engines share the same record and the same 10000 samples of input, so their rings and
    // filters agree at the moment one of them is switched off.
    auto on = preparedEngine (p);
    const auto input = noise (10000, 21);

    for (float x : input)
    {
        float l, r;
        off->processSample (x, -x, l, r);
        on->processSample (x, -x, l, r);
    }

    p.enable = false;
    off->setParameters (p);
    const int tail = off->core.tailCountdown;
    float peak = 0.0f;

    for (int n = 0; n < tail; ++n)
    {
        // The tail lasts about 96000 samples, longer than the noise, so the input is read round
        // and round.
        const float x = input[(size_t) n % input.size()];
        float l, r, tL, tR;
        off->processSample (x, -x, l, r);
        on->processSample (0.0f, 0.0f, tL, tR);
        // The twin hears silence, so its dry path adds nothing and its output is purely wet. The
        // sum is compared exactly: the dry setting of 0.7 must not touch the input of the
        // switched-off line.
        ASSERT_EQ (l, x + tL) << "sample " << n;
        ASSERT_EQ (r, -x + tR) << "sample " << n;
        peak = std::max (peak, std::abs (tL));
    }

    // Guards against a hollow match in which both engines are silent.
    EXPECT_GT (peak, 0.05f);
}

TEST (DelayEngine, SwitchingBackOnDropsTheTail)
{
    auto p = plainDigital();
    p.tail = 0.3f;
    auto engine = preparedEngine (p);

    p.enable = false;
    engine->setParameters (p);
    EXPECT_EQ (engine->core.tailCountdown, (int) (0.3f * 10.0f * testRate));

    // Back on in the next block: nothing is left to ring, even under a later bypass.
    p.enable = true;
    engine->setParameters (p);
    EXPECT_EQ (engine->core.tailCountdown, 0);
}

TEST (DelayEngine, PrepareHandsTheStoredSettingsToEveryAlgorithmAgain)
{
    // The record was pushed before, unchanged, at the same rate: the algorithms'
    // own prepare resets them, so the re-applied record must reach all of them.
    auto p = plainDigital();
    p.feedback = 0.8f;
    p.mod_rate = 0.7f;
    p.mod_depth = 0.6f;
    p.tone = 0.3f;
    p.pingpong = true;
    p.reverse = true;
    p.pitch = 0.75f;
    p.density = 1.0f;
    p.pattern = 0.7f;
    p.sweep = 0.9f;
    p.saturation = 0.8f;
    p.feedback_b = 0.6f;
    p.delay_mix = 0.2f;
    p.filter = 0.9f;
    p.output = 1.0f;
    auto engine = preparedEngine (p);
    // Pushing the record that is already in force makes sure nothing about it counts as new when
    // prepare runs next.
    engine->setParameters (p);
    engine->prepare (testRate);

    const auto& core = engine->core;
    // One-pole low-pass coefficient for a cutoff of 2000 * 10^tone Hz; a tone of 0.3 gives about
    // 3990 Hz.
    const float toneCoefficient = 1.0f - std::exp (-6.2831855f * 2000.0f * std::pow (10.0f, 0.3f) / testRate);

    EXPECT_FLOAT_EQ (core.digital.feedback, 0.8f * 1.05f);
    // The rate setting spans 0.05 Hz to 8 Hz exponentially. Here 0.7 is about 1.75 Hz, stored as
    // cycles per sample.
    EXPECT_FLOAT_EQ (core.digital.modRateIncrement, 0.05f * std::pow (160.0f, 0.7f) / testRate);
    EXPECT_FLOAT_EQ (core.digital.modDepthSamples, 0.6f * 10.0f * 0.001f * testRate);
    EXPECT_FLOAT_EQ (core.digital.left.toneCoefficient, toneCoefficient);
    EXPECT_TRUE (core.digital.pingPong);
    EXPECT_TRUE (core.digital.reverse);
    EXPECT_FLOAT_EQ (core.bbd.feedback, 0.8f * 1.05f);
    // The tape values are glided, so it is their targets that must carry the settings right after
    // prepare; no sample has yet moved the current values.
    EXPECT_FLOAT_EQ (core.tape.feedbackTarget, 110.0f * 0.8f);
    EXPECT_FLOAT_EQ (core.tape.wowTarget, 10.0f * 0.7f);
    EXPECT_FLOAT_EQ (core.tape.flutterTarget, 10.0f * 0.6f);
    EXPECT_FLOAT_EQ (core.tape.toneTarget, (1.0f - 0.3f) * 100.0f);
    EXPECT_FLOAT_EQ (core.swell.channels[1].feedbackFilter.coefficient, toneCoefficient);
    EXPECT_TRUE (core.swell.pingPong);
    EXPECT_TRUE (core.swell.reverse);

    // The settings that a single algorithm takes.
    EXPECT_FLOAT_EQ (core.granular.pitchRatio, std::exp2 ((24.0f * 0.75f - 12.0f) / 12.0f));
    EXPECT_EQ (core.granular.grainCount, 4);
    EXPECT_FLOAT_EQ (core.granular.grainGain, 0.5f);
    EXPECT_EQ (core.multitap.pattern, 2);
    EXPECT_FLOAT_EQ (core.band.sweepDepth, 2.0f * 0.9f);
    EXPECT_FLOAT_EQ (core.tape.driveTarget, 10.0f * 0.8f);
    EXPECT_FLOAT_EQ (core.dualTape.feedbackBTarget, 110.0f * 0.6f);
    EXPECT_FLOAT_EQ (core.dualTape.headMixTarget, 0.2f);
    EXPECT_FLOAT_EQ (core.dualTape.filterTarget, 100.0f * 0.9f);
    EXPECT_FLOAT_EQ (core.dualTape.outputTrimTarget, std::pow (10.0f, (36.0f - 24.0f) / 20.0f));
}
