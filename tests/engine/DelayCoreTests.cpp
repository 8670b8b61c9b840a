/*
 * Feeds DelayCore one sample at a time and checks the output or the inner state against values
 * worked out in the test. Most tests build an engine with plainDigital and preparedEngine, render
 * until the glides and crossfades of preparation are over, then make one change and compare. Many
 * plant ring contents, filter coefficients or smoother positions directly in the core, and this
 * has to come after preparation and any settling render, which would overwrite it. The tests cover
 * time changes, algorithm switches with and without a tail, idle algorithms, cut filters, ducking,
 * the two-head tape's gain and filter handling, and stability at extreme settings.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace orvel_test;

namespace
{
// An algorithm that outputs silence from silent rings and silent input, used
// as the other side of a switch so only Digital's part shows in the output.
constexpr uint8_t silentAlgorithm = 5;

// Sends the same value to both inputs and drops the output, so it only moves the core's state and
// counters forward.
void render (DelayCore& core, int count, float in = 0.0f)
{
    float l, r;

    for (int n = 0; n < count; ++n)
        core.processSample (in, in, l, r);
}

/** Digital playing a ring full of 1.0 with every other path made transparent. */
std::unique_ptr<DelayEngine> digitalFullOfOnes (float tail)
{
    auto p = plainDigital();
    p.time = 1.0f; // 2 s, longer than anything these tests render
    p.tail = tail;
    auto engine = preparedEngine (p);
    auto& core = engine->core;

    render (core, 10000); // let the time crossfade from prepare finish

    // Written after the settling render, because that render itself records silence into the ring.
    // Going straight to the lines also leaves the core's counters untouched, and filling the full
    // length means the head finds 1.0 wherever it reads.
    for (int n = 0; n < DelayLine::length; ++n)
    {
        core.digital.left.line.write (1.0f);
        core.digital.right.line.write (1.0f);
    }

    // The low cut subtracts a one-pole state from the signal. A coefficient of 0 freezes that
    // state at the zero it holds after silence, so nothing is taken away.
    for (auto* f : { &core.lowCutL, &core.lowCutR })
        f->coefficient = 0.0f;

    // The high cut is a one-pole low-pass, and with a coefficient of 1 its state lands on the
    // input at every step, which passes the signal unchanged.
    for (auto* f : { &core.highCutL, &core.highCutR })
        f->coefficient = 1.0f;

    return engine;
}
} // namespace

TEST (DelayCore, TimeChangeCrossfadesOnlyWhenLargeAndAlone)
{
    struct Case
    {
        const char* what;
        int samplesSinceLastChange;
        float ratio;
        bool crossfades;
    };

    // 150 ms is 7200 samples at 48 kHz. The last two cases sit on either side of it: 7199 samples
    // still glides, 7200 crossfades.
    const int holdoff = (int) (0.15f * testRate);

    // Size and waiting time are varied separately. After a long wait 5 % glides while 7 %
    // crossfades, in either direction, so the size limit lies between them; the 10 % cases then
    // move only the time since the last change.
    for (const auto& c : { Case { "10 % long after", 20000, 1.10f, true },
                           Case { "5 % long after", 20000, 1.05f, false },
                           Case { "7 % down long after", 20000, 0.93f, true },
                           Case { "10 % 100 ms after", 4800, 1.10f, false },
                           Case { "10 % one sample short of 150 ms", holdoff - 1, 1.10f, false },
                           Case { "10 % exactly 150 ms after", holdoff, 1.10f, true } })
    {
        auto p = plainDigital();
        p.time = timeFor (400.0f);
        auto engine = preparedEngine (p);
        auto& core = engine->core;
        render (core, 20000);

        const float base = 400.0f;
        // This change restarts the count of samples since the last change, so the render below
        // sets the wait to exactly the case's number. It is too small to crossfade, which the
        // progress of 1 confirms.
        core.setTime (timeFor (base * 1.003f)); // a small change that only glides
        ASSERT_EQ (core.digital.smoother.progress, 1.0f);
        render (core, c.samplesSinceLastChange);

        // The ratio applies to the 401.2 ms now in force, not to the original 400 ms, so 1.10
        // really is a 10 % step.
        core.setTime (timeFor (base * 1.003f * c.ratio));
        EXPECT_EQ (core.digital.smoother.progress < 1.0f, c.crossfades) << c.what;
        // The count restarts on a glide as well as on a crossfade, so a run of quick changes keeps
        // putting off the next crossfade.
        EXPECT_EQ (core.samplesSinceTimeChange, 0) << c.what;
        // The smoother works in samples and the core in milliseconds: 400 ms becomes 400 * 0.001 *
        // 48000 = 19200. The target must be right whichever way the change is made.
        EXPECT_NEAR (core.digital.smoother.target, core.effectiveTimeA * 0.001f * testRate, 0.05f) << c.what;
    }
}

TEST (DelayCore, SameTimeValueTwiceDoesNotReachTheAlgorithms)
{
    auto engine = preparedEngine (plainDigital());
    auto& core = engine->core;

    core.setTime (0.7f);
    core.digital.smoother.target = -1.0f; // a mark any further setTime would overwrite
    core.setTime (0.7f);
    EXPECT_EQ (core.digital.smoother.target, -1.0f);
}

TEST (DelayCore, SubdivisionsScaleClampAndAlwaysCrossfade)
{
    struct Case
    {
        float timeMs;
        int subdivision;
        float expectedMs;
    };

    // Index 5 halves the time, index 8 multiplies it by 0.1875 and index 4 by two thirds. The 2000
    // ms and 20 ms cases sit at the ends of the delay range and have to stay there.
    for (const auto& c : { Case { 400.0f, 5, 200.0f },
                           Case { 400.0f, 8, 75.0f }, // 0.1875, not 0.375
                           Case { 2000.0f, 0, 2000.0f },
                           Case { 20.0f, 9, 20.0f },
                           Case { 900.0f, 4, 600.0f } })
    {
        auto p = plainDigital();
        p.time = timeFor (c.timeMs);
        auto engine = preparedEngine (p);
        auto& core = engine->core;
        render (core, 20000);

        // Two quick changes that end on the original time. They restart the holdoff, so a
        // crossfade seen after setSubdivision shows that subdivisions do not wait for it, and the
        // expected values can still be computed from timeMs.
        core.setTime (timeFor (c.timeMs * 1.002f)); // within the holdoff from here on
        core.setTime (p.time);
        core.setSubdivision ((uint8_t) c.subdivision);

        EXPECT_NEAR (core.effectiveTimeA, c.expectedMs, c.expectedMs * 1.0e-4f) << c.subdivision;
        // A crossfade is due exactly when the effective time moved. In the two cases held at the
        // range limits it did not, so none may start.
        EXPECT_EQ (core.digital.smoother.progress < 1.0f, core.effectiveTimeA != c.timeMs) << c.subdivision;
    }

    auto p = plainDigital();
    p.time = timeFor (400.0f);
    auto engine = preparedEngine (p);
    auto& core = engine->core;
    core.setSubdivision (10);
    EXPECT_EQ (core.subdivision, 2);
    core.setSubdivisionB (7);
    // Index 7 on the second time is a quarter: 400 ms gives 100 ms. The out-of-range 200 that
    // follows must leave the index at 7.
    EXPECT_NEAR (core.effectiveTimeB, 0.25f * core.timeMs, 1.0e-3f);
    core.setSubdivisionB (200);
    EXPECT_EQ (core.subdivisionB, 7);
}

TEST (DelayCore, IdleAlgorithmsFollowTimeChangesAfterTheirTimesCameToRest)
{
    auto p = plainDigital();
    p.time = timeFor (400.0f);
    auto engine = preparedEngine (p);
    auto& core = engine->core;
    render (core, 96000, 0.25f); // two seconds: every glide from prepare has come to rest

    // Maps 0 to 1 exponentially onto 20 to 2000 ms and then to samples, so 0 gives 960 and 1 gives
    // 96000 at 48 kHz.
    const auto samplesFor = [] (double normalised)
    { return 20.0 * std::pow (100.0, normalised) * 0.001 * testRate; };

    ModelSmoother model (samplesFor (p.time), testRate);
    ModelSmoother granularModel = model; // Granular only ever glides
    // Float glides round at the delay's ulp on every step: a fraction of a sample over 7200 steps.

    const auto expectFollowing = [&] (const char* step)
    {
        const std::pair<const char*, const DelayTimeSmoother*> smoothers[] = {
            { "digital", &core.digital.smoother },
            { "bbd", &core.bbd.smoother },
            { "tape", &core.tape.smoother },
            { "two-head tape", &core.dualTape.smootherA },
            { "multitap", &core.multitap.smoother },
            { "band", &core.band.smoother },
            { "lofi", &core.lofi.smoother },
            { "swell", &core.swell.smoother }
        };

        for (const auto& [name, smoother] : smoothers)
        {
            EXPECT_NEAR (smoother->progress, model.progress, 1.0e-4) << name << ", " << step;
            EXPECT_NEAR (smoother->activeDelay(), model.activeDelay(), 0.2) << name << ", " << step;
        }

        EXPECT_NEAR (core.granular.currentDelay, granularModel.current, 0.2) << step;
        // BBD and tape keep their own copy of the active delay, which has to stay equal to the
        // smoother's value even while Digital is the one playing.
        EXPECT_EQ (core.bbd.activeDelay, core.bbd.smoother.activeDelay()) << step;
        EXPECT_EQ (core.tape.activeDelay, core.tape.smoother.activeDelay()) << step;
    };

    // Moves the core and both models through the same change and the same number of samples. The
    // caller states in jump whether a crossfade is due, so the core's own decision is tested
    // against it; the Granular model is never told to jump.
    const auto changeTime = [&] (float normalised, bool jump, int samples)
    {
        core.setTime (normalised);
        model.setTarget (samplesFor (normalised), jump);
        granularModel.setTarget (samplesFor (normalised), false);
        render (core, samples, 0.25f);

        for (int n = 0; n < samples; ++n)
        {
            model.tick();
            granularModel.tick();
        }
    };

    changeTime (timeFor (412.0f), false, 7200); // 3 %: glides; the last 150 ms let the next change jump
    expectFollowing ("glide");
    changeTime (timeFor (620.0f), true, 960); // 50 %: half-way through a 40 ms crossfade
    expectFollowing ("crossfade");
}

TEST (DelayCore, IdleTapesFillAOneSidedInputWhateverPlays)
{
    for (const int playing : { 0, 2 }) // Digital, or the tape itself ahead of the idle two-head tape
    {
        auto p = plainDigital();
        p.algo = playing;
        auto engine = preparedEngine (p);
        auto& core = engine->core;
        const int timeConstant = (int) (0.05f * testRate); // the fill's 50 ms
        float l, r;

        // Checks one tape's peaks and fill, and for an idle tape also the newest sample in its
        // right line. A playing tape is left out of that last check, as its line is not fed with
        // just the input and the fill.
        const auto expectFill = [playing] (const auto& tape, bool idle, float peakRight, float fillRight, float lastRight, const char* what)
        {
            // A steady level alternates between itself and one step of decay below it.
            EXPECT_NEAR (tape.peakLeft, 0.5f, 1.0e-4f) << what << ", playing " << playing;
            EXPECT_NEAR (tape.peakRight, peakRight, 1.0e-4f) << what << ", playing " << playing;
            // The left side is the louder one throughout, so it never needs filling from the
            // right.
            EXPECT_EQ (tape.fillLeft, 0.0f) << what << ", playing " << playing;
            EXPECT_NEAR (tape.fillRight, fillRight, 0.002f) << what << ", playing " << playing;

            if (idle)
                EXPECT_NEAR (tape.channels[1].line.readCubic (1.0f), lastRight, 0.002f) << what << ", playing " << playing;
        };

        for (int n = 0; n < timeConstant; ++n)
            core.processSample (0.5f, 0.0f, l, r);

        // The right side rises toward the left input with the fill's time constant.
        const float risen = 1.0f - std::exp (-1.0f);
        // After one time constant the fill is 1 - 1/e, about 0.632, so the silent right side
        // records 0.5 * 0.632 = 0.316.
        expectFill (core.tape, playing != 2, 0.0f, risen, 0.5f * risen, "tape, left only");
        expectFill (core.dualTape, true, 0.0f, risen, 0.5f * risen, "two-head tape, left only");

        // The right input returns: its peak counts at once and the fill falls back.
        for (int n = 0; n < timeConstant; ++n)
            core.processSample (0.5f, 0.25f, l, r);

        // Another time constant brings the fill down to 0.632 * 0.368, about 0.233. It covers that
        // share of the gap between the sides, so the right records 0.25 + (0.5 - 0.25) * 0.233 =
        // 0.308.
        const float fallen = risen * std::exp (-1.0f);
        expectFill (core.tape, playing != 2, 0.25f, fallen, 0.25f + 0.25f * fallen, "tape, both sides");
        expectFill (core.dualTape, true, 0.25f, fallen, 0.25f + 0.25f * fallen, "two-head tape, both sides");
    }
}

TEST (DelayCore, SelectingThePlayingAlgorithmOrABadIndexDoesNothing)
{
    auto engine = preparedEngine (plainDigital());
    auto& core = engine->core;

    // 0 is already playing, while 9 and 200 name no algorithm. Progress staying at 1 shows that no
    // crossfade was started.
    for (uint8_t index : { (uint8_t) 0, (uint8_t) 9, (uint8_t) 200 })
    {
        core.setAlgorithm (index);
        EXPECT_EQ (core.currentAlgorithm, 0);
        EXPECT_EQ (core.switchProgress, 1.0f);
    }
}

TEST (DelayCore, SwitchWithoutTailIsAnEqualPowerCrossfade)
{
    // Digital plays a ring of ones against a silent algorithm, going out and then coming
    // back in: sqrt (1 - p) and sqrt (p), p stepping 1 / (0.04 fs) as the float it is.
    auto engine = digitalFullOfOnes (0.0f);
    auto& core = engine->core;
    const auto increment = (float) (1.0 / (0.04 * testRate));

    // The second pass needs the first to have finished, since it brings Digital back. Digital
    // records silence in the meantime, but its head reads 2 s back and the two passes last under
    // 100 ms, so it still finds ones.
    for (const bool digitalComesIn : { false, true })
    {
        core.setAlgorithm (digitalComesIn ? 0 : silentAlgorithm);
        float progress = 0.0f;

        for (int n = 0; n < 2100; ++n)
        {
            float l, r;
            core.processSample (0.0f, 0.0f, l, r);
            // Stepped before the gain is taken, so the first sample already uses p = 1/1920. The
            // sum is kept in float to gather the same rounding as the engine, and 2100 samples run
            // past the 1920 of the fade to check the resting level too.
            progress = std::min (progress + increment, 1.0f);
            const float expected = digitalComesIn ? std::sqrt (progress) : (progress < 1.0f ? std::sqrt (1.0f - progress) : 0.0f);

            ASSERT_NEAR (l, expected, 1.0e-5f) << (digitalComesIn ? "in" : "out") << ", sample " << n;
            ASSERT_EQ (l, r);
        }

        EXPECT_EQ (core.switchProgress, 1.0f);
        EXPECT_EQ (core.previousRingCountdown, 0);
    }
}

TEST (DelayCore, SwitchWithTailRingsOutAndFadesOverItsLastFortyMilliseconds)
{
    auto engine = digitalFullOfOnes (0.1f); // 1 s
    auto& core = engine->core;
    const int tail = core.tailSamples;
    ASSERT_EQ (tail, 48000);
    core.setAlgorithm (silentAlgorithm);

    const int fade = (int) (0.04f * testRate);

    for (int n = 0; n < tail + 200; ++n)
    {
        float l, r;
        core.processSample (0.0f, 0.0f, l, r);
        // The gain is the number of samples left times the switch increment, limited to 1, so this
        // fade is linear. With 960 samples left it is 960 / 1920 = 0.5, and after the tail it
        // stays at 0.
        const float expected = std::min (1.0f, (float) std::max (tail - (n + 1), 0) * core.switchIncrement);

        ASSERT_NEAR (l, expected, 1.0e-5f) << "sample " << n;

        if (n < tail - fade)
        {
            // Compared exactly, because a fade that began a sample or so early could hide within
            // the tolerance above.
            ASSERT_EQ (l, 1.0f) << "full level until the last 40 ms";
        }
    }

    // A further switch during a ring-out drops the older algorithm at once.
    core.setAlgorithm (1);
    // No sample is rendered between the two switches, so algorithm 1 must start its ring-out with
    // the whole tail ahead of it.
    core.setAlgorithm (2);
    EXPECT_EQ (core.previousAlgorithm, 1);
    EXPECT_EQ (core.previousRingCountdown, tail);
}

TEST (DelayCore, OldAlgorithmFadesOnItsInputThenHearsSilenceThenIdlesOnRawInput)
{
    for (const float tailValue : { 0.0f, 0.1f })
    {
        auto engine = digitalFullOfOnes (tailValue);
        auto& core = engine->core;
        const int tail = core.tailSamples;
        const int fade = (int) (0.04f * testRate);
        // Without a tail the 40 ms fade is the longer span, with one the tail is. The extra 500
        // samples leave a stretch recorded after the old algorithm has gone idle.
        const int total = std::max (tail, fade) + 500;

        core.setAlgorithm (silentAlgorithm);
        // With a constant input of 1.0 the recorded samples are the input gain itself, and can be
        // read back from the ring afterwards.
        render (core, total, 1.0f);

        // What Digital wrote n samples after the switch sits total - n writes back.
        const auto written = [&] (int n)
        { return core.digital.left.line.readCubic ((float) (total - n)); };

        // The input fades linearly: 960 of 1920 samples in, the gain is 0.5, and ten samples
        // before the end it is 10 / 1920.
        EXPECT_NEAR (written (fade / 2), 0.5f, 1.0e-3f) << "half way through the switch";
        EXPECT_NEAR (written (fade - 10), 10.0f / (float) fade, 1.0e-3f);

        if (tail > fade)
        {
            // Sample (48000 + 1920) / 2 = 24960 lies well after the input fade and well before the
            // end of the tail.
            EXPECT_EQ (written ((tail + fade) / 2), 0.0f) << "ringing out on silence";
        }

        EXPECT_EQ (written (std::max (tail, fade) + 10), 1.0f) << "idle writes the raw input";
    }
}

TEST (DelayCore, CutFiltersShapeTheWetSignal)
{
    // An exact echo of a click, so the output is the two cut filters' impulse response:
    // a one-pole high-pass at 20 * 50^x Hz followed by a one-pole low-pass at 20000 * 0.025^y Hz.
    struct Case
    {
        float lowCut, highCut;
    };

    constexpr int delay = 960;

    for (const auto& c : { Case { 0.0f, 0.0f }, Case { 1.0f, 0.0f }, Case { 0.5f, 0.3f }, Case { 0.0f, 1.0f }, Case { 0.25f, 0.75f }, Case { 1.5f, -0.5f } })
    {
        auto p = plainDigital();
        p.time = timeFor (20.0f);
        p.lowcut = c.lowCut;
        p.highcut = c.highCut;
        auto engine = preparedEngine (p);
        // Sets the delay to exactly 960 samples. A fractional delay from the normalised time would
        // spread the click over several samples through interpolation, and the output would no
        // longer be the bare filter response.
        engine->core.digital.smoother.reset ((float) delay, testRate);

        // The knobs are clamped as the engine must do it, so the 1.5 and -0.5 case expects 1000 Hz
        // and 20000 Hz. At its other end the high cut reaches 500 Hz.
        const double low = onePoleFor (20.0 * std::pow (50.0, std::clamp (c.lowCut, 0.0f, 1.0f)), testRate);
        const double high = onePoleFor (20000.0 * std::pow (0.025, std::clamp (c.highCut, 0.0f, 1.0f)), testRate);
        double lowState = 0.0, highState = 0.0;

        for (int n = 0; n < delay + 400; ++n)
        {
            float l, r;
            engine->core.processSample (n == 0 ? 1.0f : 0.0f, 0.0f, l, r);

            const double wet = n == delay ? 1.0 : 0.0;
            lowState += (wet - lowState) * low;
            // The high-pass output is the input minus the low state just updated, so the line
            // above has to run first. The click therefore starts at (1 - low) * high.
            highState += (wet - lowState - highState) * high;
            ASSERT_NEAR (l, highState, 2.0e-6) << "low cut " << c.lowCut << ", high cut " << c.highCut << ", sample " << n;
            ASSERT_EQ (r, 0.0f);
        }
    }
}

TEST (DelayCore, DuckEnvelopeFollowsTheInputLevelWithItsAttackAndRelease)
{
    // The ducked and an unducked core play the same ring; their ratio is the duck gain
    // 1 - amount * clamp (2.5 * envelope, 0, 1), the envelope following |inL| + |inR|
    // with a 1/200 s attack and a 1/5 s release.
    struct Case
    {
        float amount, inputLevel;
    };

    // The ring holds exactly as many planted samples as the comparison renders, so the heads never
    // reach anything recorded during the test. The burst fills the first half, to show the attack,
    // and silence the second, to show the release.
    constexpr int delay = 2400, loudSamples = 1200;

    for (const auto& c : { Case { 0.6f, 0.08f }, Case { 1.0f, 0.15f }, Case { 0.5f, 0.5f } })
    {
        auto p = plainDigital();
        p.time = timeFor (50.0f);
        auto reference = preparedEngine (p);
        p.duck = c.amount;
        auto ducked = preparedEngine (p);

        for (auto* engine : { reference.get(), ducked.get() })
        {
            engine->core.digital.smoother.reset ((float) delay, testRate);

            // An alternating signal of constant size keeps the reference output away from zero,
            // which the ratio l / refL divides by.
            for (int n = 0; n < delay; ++n)
                for (auto* line : { &engine->core.digital.left.line, &engine->core.digital.right.line })
                    line->write (n % 2 == 0 ? 0.5f : -0.5f);
        }

        const double attack = 1.0 - std::exp (-200.0 / testRate), release = 1.0 - std::exp (-5.0 / testRate);
        double envelope = 0.0;

        for (int n = 0; n < delay; ++n)
        {
            const float x = n < loudSamples ? (n % 2 == 0 ? c.inputLevel : -c.inputLevel) : 0.0f;
            float refL, refR, l, r;
            reference->core.processSample (x, x, refL, refR);
            ducked->core.processSample (x, x, l, r);

            const double level = 2.0 * std::abs (x);
            // The coefficient depends on whether the level is above the envelope, and the gain
            // uses the envelope after this step. Input 0.08 on both sides gives a level of 0.16,
            // so with amount 0.6 the gain heads for 1 - 0.6 * 0.4 = 0.76; input 0.5 drives the
            // clamp to 1 and the gain to 0.5.
            envelope += (level - envelope) * (level > envelope ? attack : release);
            const double duck = 1.0 - c.amount * std::clamp (2.5 * envelope, 0.0, 1.0);
            // Each float release step rounds at the envelope's ulp and the tiny release
            // coefficient carries exp's rounding, which over 1200 samples stays below 1e-4.
            ASSERT_NEAR (l / refL, duck, 1.0e-4) << "amount " << c.amount << ", level " << c.inputLevel << ", sample " << n;
        }
    }
}

TEST (DelayCore, DuckingLowersTheWetUnderLoudInput)
{
    const auto input = [] (int n)
    { return 0.5f * std::sin (6.2831855f * 1000.0f * (float) n / testRate); };

    for (const float amount : { 0.25f, 0.5f, 1.0f })
    {
        auto p = plainDigital();
        p.time = timeFor (50.0f);
        p.dry = 0.5f;
        auto reference = preparedEngine (p);
        p.duck = amount;
        auto ducked = preparedEngine (p);

        for (int n = 0; n < 48000; ++n)
        {
            float refL, refR, l, r;
            const float x = input (n);
            reference->core.processSample (x, x, refL, refR);
            ducked->core.processSample (x, x, l, r);

            if (n > 24000) // the envelope has settled on the peaks: 2.5 * envelope > 1
            {
                // The dry part is removed from both outputs first, as only the wet signal may be
                // ducked. With the clamp at 1 the gain rests at 1 - amount, so an amount of 1
                // leaves dry alone.
                ASSERT_NEAR (l - 0.5f * x, (1.0f - amount) * (refL - 0.5f * x), 1.0e-5f) << amount;
            }
        }
    }

    // Only Digital, BBD and tape duck; for the others the envelope holds its value.
    auto p = plainDigital();
    p.duck = 1.0f;
    auto engine = preparedEngine (p);
    render (engine->core, 1000, 0.5f);
    const float envelope = engine->core.duckEnvelope;
    engine->core.setAlgorithm (silentAlgorithm);
    // Silence would release the envelope if it were still running. These 1000 samples are fewer
    // than the 1920 of the crossfade, so it has to hold even while Digital is still fading out.
    render (engine->core, 1000, 0.0f);
    EXPECT_EQ (engine->core.duckEnvelope, envelope);
}

TEST (DelayCore, TwoHeadTapeTrimScalesTheDrySignal)
{
    auto p = plainDigital();
    p.algo = 3;
    p.wet = 0.0f;
    p.dry = 0.8f;
    p.output = 1.0f; // +12 dB
    auto engine = preparedEngine (p);
    const auto input = noise (4000, 9);

    for (float x : input)
    {
        float l, r;
        engine->core.processSample (x, -x, l, r);
        // The trim is read back after each sample, so the test follows whatever value was applied
        // to that sample and does not depend on how it approaches +12 dB.
        const float dry = 0.8f * engine->core.dualTape.smoothedOutputTrim;
        ASSERT_FLOAT_EQ (l, dry * x);
        ASSERT_FLOAT_EQ (r, dry * -x);
    }
}

TEST (DelayCore, TwoHeadTapeBypassesTheCoreCuts)
{
    auto open = plainDigital();
    open.algo = 3;
    open.feedback = 0.4f;
    auto cut = open;
    // Both cuts go to their far ends, 1000 Hz high-pass and 500 Hz low-pass, where even a slight
    // effect on this path would show in the exact comparison below.
    cut.lowcut = 1.0f;
    cut.highcut = 1.0f;
    auto a = preparedEngine (open);
    auto b = preparedEngine (cut);
    const auto input = noise (20000, 13);

    for (float x : input)
    {
        float l1, r1, l2, r2;
        a->core.processSample (x, -x, l1, r1);
        b->core.processSample (x, -x, l2, r2);
        ASSERT_EQ (bitsOf (l1), bitsOf (l2));
        ASSERT_EQ (bitsOf (r1), bitsOf (r2));
    }
}

TEST (DelayCore, TailWithNothingLeftRendersNothing)
{
    auto engine = preparedEngine (plainDigital());
    auto& core = engine->core;
    const auto position = core.digital.left.line.writePosition;

    // Starting at 1 shows that processTail really writes zeros. The unmoved write position then
    // shows that Digital was not run at all.
    float l = 1.0f, r = 1.0f;
    core.processTail (l, r);
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);
    EXPECT_EQ (core.digital.left.line.writePosition, position);
}

TEST (DelayCore, EveryAlgorithmAndEverySwitchStaysFiniteAtExtremeSettings)
{
    for (const float extreme : { 0.0f, 1.0f })
    {
        EngineParams p;
        for (auto* x : { &p.time, &p.feedback, &p.mod_rate, &p.mod_depth, &p.wet, &p.dry, &p.tone, &p.lowcut, &p.highcut, &p.duck, &p.pitch, &p.density, &p.pattern, &p.sweep, &p.saturation, &p.feedback_b, &p.delay_mix, &p.filter, &p.output })
            *x = extreme;

        p.tail = 0.05f;
        p.pingpong = p.reverse = extreme > 0.5f;
        auto engine = preparedEngine (p);
        const auto input = noise (12000, 17, 1.0f);

        for (int algo = 0; algo < DelayCore::numAlgorithms; ++algo)
        {
            // With nine algorithms this visits 0, 4, 8, 3, 7, 2, 6, 1, 5, each once. That holds
            // only while the count is odd; an even count would leave some out.
            p.algo = (algo * 4) % DelayCore::numAlgorithms; // jump around, not only to neighbours
            engine->setParameters (p);

            for (float x : input)
            {
                float l, r;
                engine->processSample (x, -x, l, r);
                ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << "algorithm " << p.algo << ", settings at " << extreme;
                // A loose bound that catches runaway feedback while the values are still finite;
                // it says nothing about the proper level.
                ASSERT_LT (std::max (std::abs (l), std::abs (r)), 64.0f) << "algorithm " << p.algo << ", settings at " << extreme;
            }
        }
    }
}
