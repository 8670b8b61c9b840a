/*
    Bit-identity check for engine changes that must not change the sound.

    It drives the dual engine through fixed scenarios (every algorithm, switching
    with and without ring-out, reverse, ping-pong, series, bypass and spillover,
    both octave modes, a random walk through every setting, a mid-run prepare)
    at 44.1, 48 and 96 kHz, with denormals flushed, not flushed, and flushed
    only while processing as the processor does, and writes the bits of every
    output sample to one file. Build it in two worktrees (before and after a
    change), run both, and compare the files with cmp. Keep no such file: libm
    picks different code for expf and powf on different processors.

        orvel_engine_compare out.raw               every scenario
        orvel_engine_compare --profile NAME N      N samples of one scenario at
                                                   48 kHz, no output (for
                                                   valgrind or perf)
*/

#include "engine/DualDelayEngine.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include <xmmintrin.h>

namespace
{
// A small linear congruential generator, so that the same seed gives the same draws on every build
// and machine. The arithmetic wraps modulo 2^32 by the rules for unsigned integers.
struct Rng
{
    uint32_t s;
    uint32_t next() { return s = s * 1664525u + 1013904223u; }
    // The low bits of such a generator repeat after few steps, so the lowest eight are dropped.
    // The remaining 24 fit a float exactly, so the result runs from 0 up to 16777215/16777216 and
    // never rounds up to 1.
    float uniform() { return (float) (next() >> 8) * (1.0f / 16777216.0f); }
    float bipolar() { return 2.0f * uniform() - 1.0f; }
    // Gives 0 to n - 1; n must be above zero, since it is the divisor.
    int below (int n) { return (int) ((next() >> 8) % (uint32_t) n); }
};

// What a scenario edits. One instance lasts for a whole run, so a value set in one block stays in
// force until a later block writes that field again.
struct Settings
{
    EngineParams a, b;
    int32_t series = 0;
    bool bypass = false;
    bool spill = true;
    float level = 1.0f;
};

// The same starting point as the benchmarks' instance defaults, so that scenarios which change
// little exercise the engine in the state that is timed there.
Settings defaults()
{
    Settings s;
    for (auto* p : { &s.a, &s.b })
    {
        p->time = 0.35f;
        p->feedback = 0.45f;
    }
    s.b.algo = 2;
    return s;
}

// Input: changes character every 0.25 s.
struct InputGen
{
    // A generator apart from the scenario's, so a scenario that draws more or fewer random numbers
    // still hears the same input.
    Rng rng { 777u };
    float phase = 0.0f;

    void next (int64_t n, float fs, float& l, float& r)
    {
        // The segment follows from the sample index, not from the block, so block sizes don't move
        // it. At 48 kHz a segment is 12000 samples: n = 30000 gives 2.5, cut to segment 2. After
        // segment 9 the cycle starts over, every 2.5 s.
        const int segment = (int) ((double) n / (0.25 * fs)) % 10;
        const float x = 0.5f * rng.bipolar();
        // Noise and phase advance in all segments, also where they go unheard, so the sine goes on
        // without a phase jump when it returns. The step is about 0.01 at 44.1 kHz and less at the
        // higher rates, so one subtraction is enough to wrap it.
        phase += 440.0f / fs;
        if (phase >= 1.0f)
            phase -= 1.0f;
        const float sine = std::sin (6.2831855f * phase);

        switch (segment)
        {
            case 0:
                l = x;
                r = 0.5f * rng.bipolar();
                break;
            case 1:
                l = 0.7f * sine;
                r = 0.3f * sine;
                break;
            case 2:
                l = r = 0.0f;
                break; // silence: tails decay
            case 3:
                l = x;
                r = 0.0f;
                break; // one side only
            case 4:
                l = 0.0f;
                r = 0.8f * sine;
                break;
            case 5:
                // The spacing is in samples, so it is 0.1 s at 48 kHz and half that at 96 kHz. At
                // 48 kHz the first pass through this segment covers samples 60000 to 71999 and
                // holds impulses at 62400 and 67200.
                l = (n % 4800) == 0 ? 1.0f : 0.0f;
                r = l;
                break; // impulses
            case 6:
                l = 2.5f * rng.bipolar();
                r = -l;
                break; // loud
            case 7:
                // These values make the flush modes matter: 1.0e-38 is already below the smallest
                // normal float, about 1.18e-38, and products of the left values with small gains
                // soon get there too.
                l = 1.0e-30f * rng.bipolar();
                r = 1.0e-38f;
                break; // tiny
            case 8:
                l = x * sine;
                r = x;
                break;
            default: // now and then a sample that is not a number
                // Segment 9 starts at 2.25 s and the shortest scenario lasts 4 s, so full-length
                // runs all meet these samples. Multiples of 1499 are odd and even in turn, so the
                // infinities alternate in sign: 109427 gives minus, 110926 plus.
                l = n % 997 == 0 ? std::nanf ("") : x;
                r = n % 1499 == 0 ? (n % 2 == 0 ? INFINITY : -INFINITY) : -x;
                break;
        }
    }
};

using Scenario = std::function<void (Settings&, int block, int64_t sample, float fs, Rng&)>;

// One entry of the list. The name is what --profile looks up and what the progress line prints;
// seconds is the length of a full run. The change function is called once before prepare and then
// ahead of each block.
struct NamedScenario
{
    const char* name;
    double seconds;
    Scenario change;
};

void forBoth (Settings& s, const std::function<void (EngineParams&)>& f)
{
    f (s.a);
    f (s.b);
}

// Builds the scenarios in the order in which they are written to the file. Both builds under
// comparison need the same list, order and random draws; otherwise the files differ even when the
// engine does not.
std::vector<NamedScenario> scenarios()
{
    std::vector<NamedScenario> list;

    // Each algorithm on both lines, with modulation, ping-pong, reverse, time
    // glides and jumps, subdivision changes and series routing over time.
    static const char* algoNames[9] = { "algo0", "algo1", "algo2", "algo3", "algo4", "algo5", "algo6", "algo7", "algo8" };
    for (int k = 0; k < 9; ++k)
    {
        // k is captured by value because the function runs long after this loop has ended. The
        // name pointer stays valid because it points to a string literal.
        list.push_back ({ algoNames[k], 6.0, [k] (Settings& s, int, int64_t n, float fs, Rng& rng)
                          {
                              const double t = (double) n / fs;
                              // Half-second steps, 0 to 11 over the 6 s. The settings below cycle
                              // with different periods, so their combinations keep changing
                              // instead of repeating together.
                              const int phase = (int) (t / 0.5);
                              forBoth (s, [&] (EngineParams& p)
                                       {
                                           p.algo = k;
                                           p.mod_depth = (phase % 3) * 0.4f;
                                           p.mod_rate = 0.3f + 0.1f * (float) (phase % 4);
                                           p.tone = (phase % 5) * 0.25f;
                                           // Full feedback in steps 3 and 10, that is from 1.5 to
                                           // 2 s and from 5 to 5.5 s; 0.6 elsewhere.
                                           p.feedback = phase % 7 == 3 ? 1.0f : 0.6f;
                                           p.saturation = (phase % 4) * 0.33f;
                                           p.sweep = (phase % 3) * 0.5f;
                                           p.pattern = (phase % 4) / 3.0f;
                                           p.density = (phase % 4) / 3.0f;
                                           p.pitch = (phase % 5) / 4.0f;
                                           p.filter = (phase % 3) * 0.5f;
                                           p.delay_mix = (phase % 5) * 0.25f;
                                           p.output = 0.5f + 0.1f * (float) (phase % 4);
                                           p.feedback_b = 0.2f * (float) (phase % 6);
                                           p.duck = phase % 2 == 0 ? 0.0f : 0.7f;
                                           p.lowcut = (phase % 3) * 0.3f;
                                           p.highcut = (phase % 4) * 0.25f; });
                              // Knob sweeps (glides), then jumps, then subdivision changes.
                              if (t < 1.5)
                                  s.a.time = s.b.time = 0.3f + 0.2f * (float) t;
                              else if (t < 3.0)
                                  s.a.time = s.b.time = phase % 2 == 0 ? 0.2f : 0.45f;
                              else
                              {
                                  // From 3 s on, the time keeps the last value it jumped to, and
                                  // the subdivisions move. Steps 6 to 11 give line A 6, 7, 8, 9,
                                  // 0, 1 and line B 8, 1, 4, 7, 0, 3, so the lines change by
                                  // different distances.
                                  s.a.subdiv = phase % 10;
                                  s.b.subdiv_b = (phase + 3) % 10;
                                  s.b.subdiv = (phase * 3) % 10;
                              }
                              s.a.pingpong = phase % 2 == 1;
                              // Line B toggles once a second, while line A is reversed just in
                              // steps 4 and 9. Reverse therefore meets ping-pong both on and off,
                              // and the late steps combine it with series routing.
                              s.b.reverse = (phase / 2) % 2 == 1;
                              s.a.reverse = phase % 5 == 4;
                              s.series = t > 4.0 ? 1 : 0;
                              s.a.pan = t > 2.0 ? 0.2f : 0.5f;
                              s.b.pan = t > 5.0 ? 1.0f : 0.5f;
                              (void) rng;
                          } });
    }

    // Algorithm switching with and without ring-out, including switches during a ring-out.
    list.push_back ({ "switching", 8.0, [] (Settings& s, int, int64_t n, float fs, Rng&)
                      {
                          const double t = (double) n / fs;
                          const int step = (int) (t / 0.13);
                          // Both lines change algorithm at each step. A counts up by one, while B
                          // goes 1, 5, 0, 4, 8, 3, 7, 2, 6 and so passes through all nine. The two
                          // never coincide: step = 4 * step + 1 has no solution modulo 9.
                          s.a.algo = step % 9;
                          s.b.algo = (step * 4 + 1) % 9;
                          // The lines swap roles halfway: first B switches with a tail and A
                          // without, then the other way round.
                          s.a.tail = t < 4.0 ? 0.0f : 0.03f;
                          s.b.tail = t < 4.0 ? 0.02f : 0.0f;
                          s.a.reverse = step % 3 == 0;
                          s.b.pingpong = step % 2 == 0;
                          s.series = step % 5 == 0;
                      } });

    // Lines switched off with tails, master bypass with and without spillover.
    list.push_back ({ "enableBypass", 8.0, [] (Settings& s, int, int64_t n, float fs, Rng&)
                      {
                          const double t = (double) n / fs;
                          const int step = (int) (t / 0.4);
                          // A is off at steps 1, 4, 7 and so on, B at steps 2, 6, 10 and so on, so
                          // step 10 has both off at once. B's off steps are even, which is when
                          // its tail is 0.15.
                          s.a.enable = step % 3 != 1;
                          s.b.enable = step % 4 != 2;
                          s.a.tail = 0.08f;
                          s.b.tail = step % 2 == 0 ? 0.15f : 0.0f;
                          s.b.algo = step % 9;
                          // Bypass falls on steps 3, 8, 13 and 18. Spillover is on at 3 and 13 and
                          // off at 8 and 18, so both kinds of bypass occur twice.
                          s.bypass = step % 5 == 3;
                          s.spill = step % 10 < 5;
                          s.a.oct_enable = step % 6 >= 3;
                          s.level = step % 7 == 0 ? 2.0f : 0.8f;
                      } });

    // Both octave stages: modes, feedback, switching on and off.
    list.push_back ({ "octave", 8.0, [] (Settings& s, int, int64_t n, float fs, Rng&)
                      {
                          const double t = (double) n / fs;
                          const int step = (int) (t / 0.7);
                          forBoth (s, [&] (EngineParams& p)
                                   {
                                       p.oct_enable = step % 5 != 4;
                                       p.oct_level = 0.5f + 0.1f * (float) (step % 4);
                                       p.oct_feedback = (step % 3) * 0.5f;
                                       p.oct_dry = step % 2 == 0 ? 1.0f : 0.3f; });
                          // Together these two lines run through all four pairs of modes in four
                          // steps: 0/0, 1/0, 0/1, 1/1 for A/B.
                          s.a.oct_mode = step % 2;
                          s.b.oct_mode = (step / 2) % 2;
                          s.a.algo = step % 3 == 2 ? 4 : 0;
                          s.series = step % 4 == 1;
                      } });

    // Makes the change function for both random scenarios. They start from the same seed, so they
    // take the same path until a pick of 16 or 17 first gives one of them a value that is not
    // finite.
    const auto randomWalk = [] (bool nonFinite)
    {
        return [nonFinite] (Settings& s, int block, int64_t, float, Rng& rng)
        {
            // Returning before any draw leaves the generator untouched, so settings hold for three
            // blocks and the walk depends on the block count alone.
            if (block % 3 != 0)
                return;
            const auto value = [&rng, nonFinite]
            {
                // Of 64 picks, eight give exactly 0 and eight exactly 1, since uniform() never
                // reaches 1 and seldom hits 0. Picks 16 and 17 fall through to a uniform value in
                // the finite walk, which takes one more draw.
                const int pick = rng.below (64);
                return pick < 8 ? 0.0f : pick < 16             ? 1.0f
                                     : pick == 16 && nonFinite ? std::nanf ("")
                                     : pick == 17 && nonFinite ? INFINITY
                                                               : rng.uniform();
            };
            for (int changes = rng.below (4); changes > 0; --changes)
            {
                // The line is drawn even when the case below changes a global setting. Adding,
                // removing or reordering draws changes the rest of the walk, so that has to be
                // done alike in both builds.
                EngineParams& p = rng.below (2) == 0 ? s.a : s.b;
                // Cases 0 to 31 change the chosen line, 32 and the default the global settings.
                // The bound must grow with a new case, or that case is never drawn.
                switch (rng.below (34))
                {
                    case 0:
                        p.algo = rng.below (9);
                        break;
                    case 1:
                        p.time = value();
                        break;
                    case 2:
                        p.subdiv = rng.below (11);
                        break;
                    case 3:
                        p.feedback = value();
                        break;
                    case 4:
                        p.mod_rate = value();
                        break;
                    case 5:
                        p.mod_depth = value();
                        break;
                    case 6:
                        p.wet = value();
                        break;
                    case 7:
                        p.dry = value();
                        break;
                    case 8:
                        p.tone = value();
                        break;
                    case 9:
                        p.lowcut = value();
                        break;
                    case 10:
                        p.highcut = value();
                        break;
                    case 11:
                        p.tail = 0.05f * value();
                        break;
                    case 12:
                        p.pan = value();
                        break;
                    case 13:
                        p.enable = rng.below (5) != 0;
                        break;
                    case 14:
                        p.pingpong = rng.below (2) != 0;
                        break;
                    case 15:
                        p.reverse = rng.below (2) != 0;
                        break;
                    case 16:
                        p.duck = value();
                        break;
                    case 17:
                        p.pitch = value();
                        break;
                    case 18:
                        p.density = value();
                        break;
                    case 19:
                        p.pattern = value();
                        break;
                    case 20:
                        p.sweep = value();
                        break;
                    case 21:
                        p.saturation = value();
                        break;
                    case 22:
                        p.subdiv_b = rng.below (11);
                        break;
                    case 23:
                        p.feedback_b = value();
                        break;
                    case 24:
                        p.delay_mix = value();
                        break;
                    case 25:
                        p.filter = value();
                        break;
                    case 26:
                        p.output = value();
                        break;
                    case 27:
                        p.oct_enable = rng.below (3) == 0;
                        break;
                    case 28:
                        p.oct_mode = rng.below (2);
                        break;
                    case 29:
                        p.oct_level = value();
                        break;
                    case 30:
                        p.oct_dry = value();
                        break;
                    case 31:
                        p.oct_feedback = value();
                        break;
                    case 32:
                        s.series = rng.below (2);
                        break;
                    default:
                        // Bypass is drawn on with a chance of one in eight and then stays until
                        // this case comes up again, so a walk is not spent mostly in bypass.
                        s.bypass = rng.below (8) == 0;
                        s.spill = rng.below (2) != 0;
                        break;
                }
            }
        };
    };

    // A random walk through every setting, with values snapped to the ends now and
    // then; the second one also pushes NaN and infinite values.
    list.push_back ({ "random", 12.0, randomWalk (false) });
    // A NaN or infinity stays in its field until the walk draws that field again, so the engine
    // has to run on with it for many blocks.
    list.push_back ({ "randomNonFinite", 6.0, randomWalk (true) });

    // The benchmark's cases, so profiling runs what the benchmarks time.
    list.push_back ({ "defaults", 4.0, [] (Settings&, int, int64_t, float, Rng&) {} });
    list.push_back ({ "digitalBoth", 4.0, [] (Settings& s, int, int64_t, float, Rng&)
                      {
                          forBoth (s, [] (EngineParams& p)
                                   {
                                       p.algo = 0;
                                       p.pingpong = true;
                                       p.mod_depth = 0.6f;
                                       p.mod_rate = 0.5f; });
                      } });
    list.push_back ({ "bothOctave", 4.0, [] (Settings& s, int, int64_t, float, Rng&)
                      {
                          forBoth (s, [] (EngineParams& p)
                                   {
                                       p.oct_enable = true;
                                       p.oct_level = 0.5f;
                                       p.oct_feedback = 0.5f; });
                          s.b.oct_mode = 0;
                      } });
    // The flip counts blocks, so its timing depends on their size: with --profile, 8 blocks of 256
    // samples as in the benchmark; in a comparison run the sizes vary and average 181.5 samples.
    list.push_back ({ "switchCrossfade", 4.0, [] (Settings& s, int block, int64_t, float, Rng&)
                      {
                          const bool flip = (block / 8) % 2 != 0;
                          forBoth (s, [flip] (EngineParams& p)
                                   {
                                       p.algo = flip ? 1 : 0;
                                       p.subdiv = flip ? 5 : 2;
                                       p.tail = 0.0f; });
                      } });
    for (int k = 1; k < 9; ++k)
    {
        // The empty first entry keeps the index equal to the algorithm number; the loop starts at
        // 1.
        static const char* oneLine[9] = { "", "line1", "line2", "line3", "line4", "line5", "line6", "line7", "line8" };
        list.push_back ({ oneLine[k], 4.0, [k] (Settings& s, int, int64_t, float, Rng&)
                          {
                              s.a.algo = k;
                              s.b.enable = false;
                              s.b.tail = 0.0f;
                          } });
    }

    return list;
}

// Pushes the complete settings, changed or not, once per block before its samples, as the
// processor benchmark does for its bare engine.
void apply (DualDelayEngine& e, const Settings& s)
{
    e.setSpillover (s.spill, 80.0f, 800.0f);
    e.seriesRouting = s.series;
    e.masterBypass = s.bypass;
    e.masterLevel = s.level;
    e.engineA.setParameters (s.a);
    e.engineB.setParameters (s.b);
}

// Plays one scenario from fresh settings and seeds, so that the input and the settings depend on
// nothing that ran before. The output goes to out as interleaved stereo floats, or nowhere if out
// is null. On return the thread keeps processingCsr.
void run (DualDelayEngine& e, const NamedScenario& sc, float fs, FILE* out, int64_t samplesOverride, unsigned preparingCsr, unsigned processingCsr)
{
    Settings s = defaults();
    Rng rng { 4242u };
    // Block sizes have their own seed, so every scenario is cut into the same sequence of sizes
    // whatever it draws for itself.
    Rng blockRng { 99u };
    InputGen input;
    e.engineA.params = s.a;
    e.engineB.params = s.b;
    // Called here so that prepare already sees the scenario's opening settings. The loop calls it
    // again for block 0, so a random scenario draws twice before the first sample; moving or
    // dropping this call changes its whole walk.
    sc.change (s, 0, 0, fs, rng);
    e.engineA.params = s.a;
    e.engineB.params = s.b;
    _mm_setcsr (preparingCsr);
    e.prepare (fs);
    _mm_setcsr (processingCsr);

    // An override of zero or less means the scenario's own length and mixed block sizes. A sample
    // count on the command line that is not a number is read as 0 and ends up here too.
    const int64_t total = samplesOverride > 0 ? samplesOverride : (int64_t) (sc.seconds * fs);
    static const int sizes[] = { 1, 7, 32, 64, 100, 256, 512, 480 };
    std::vector<float> buffer;
    // Room for 1024 stereo samples, twice the largest block, so push_back never has to reallocate.
    buffer.reserve (2 * 1024);
    int64_t n = 0;
    int block = 0;

    while (n < total)
    {
        const bool fixed = samplesOverride > 0;
        const int size = fixed ? 256 : sizes[blockRng.below (8)];
        sc.change (s, block, n, fs, rng);
        apply (e, s);
        buffer.clear();

        // The check on n cuts the last block short, so a run writes exactly total * 8 bytes: 6 s
        // at 44.1 kHz is 264600 stereo samples, or 2116800 bytes.
        for (int k = 0; k < size && n < total; ++k, ++n)
        {
            float l, r;
            input.next (n, fs, l, r);
            float oL = 0.0f, oR = 0.0f;
            e.processSample (l, r, oL, oR);
            buffer.push_back (oL);
            buffer.push_back (oR);
        }

        if (out != nullptr)
        {
            // A NaN's sign and payload follow the operand order the compiler picked, not
            // the arithmetic, so every NaN is written as the same one.
            for (auto& x : buffer)
                if (std::isnan (x))
                    x = std::numeric_limits<float>::quiet_NaN();

            // Writing the raw bits makes cmp catch a difference in the last bit, and tells 0 from
            // -0, which a comparison of float values would not.
            fwrite (buffer.data(), sizeof (float), buffer.size(), out);
        }

        ++block;

        // A mid-run prepare, as a host's sample-rate change does.
        if (! fixed && block == 1000)
        {
            // The same order as at the start: prepare runs under its own mode, and the processing
            // mode must come back before the next block. A block averages 181.5 samples, so this
            // falls near sample 181500; a run that ends sooner never gets here.
            _mm_setcsr (preparingCsr);
            e.prepare (fs);
            _mm_setcsr (processingCsr);
        }
    }
}
} // namespace

int main (int argc, char** argv)
{
    auto engine = std::make_unique<DualDelayEngine>();
    const auto list = scenarios();
    // Read before any run changes the register, so that all modes are derived from the same
    // starting value.
    const unsigned baseCsr = _mm_getcsr();

    if (argc == 4 && std::string (argv[1]) == "--profile")
    {
        for (const auto& sc : list)
            if (std::string (sc.name) == argv[2])
            {
                // Flushes denormals in prepare as well as in processing, and passes no file, so
                // the profile holds neither output nor the mid-run prepare.
                run (*engine, sc, 48000.0f, nullptr, std::atoll (argv[3]), baseCsr | 0x8040, baseCsr | 0x8040);
                return 0;
            }
        std::fprintf (stderr, "no scenario %s\n", argv[2]);
        return 1;
    }

    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s out.raw | --profile NAME SAMPLES\n", argv[0]);
        return 2;
    }

    // An existing file is overwritten. The scenarios add up to 144 s, so three rates and three
    // flush modes come to about 650 MB.
    FILE* out = std::fopen (argv[1], "wb");
    if (out == nullptr)
        return 1;

    // The progress line prints these as 0, 1 and 2, in this order.
    enum class Flush
    {
        always,
        never,
        whileProcessing
    };

    for (const auto flush : { Flush::always, Flush::never, Flush::whileProcessing })
    {
        // Prepare flushes in the first mode alone, processing in all but the second. The bits are
        // cleared explicitly for the other cases, so a starting value that has them set makes no
        // difference.
        const auto preparing = flush == Flush::always ? (baseCsr | 0x8040) : (baseCsr & ~0x8040u);
        const auto processing = flush == Flush::never ? (baseCsr & ~0x8040u) : (baseCsr | 0x8040);

        for (const float fs : { 44100.0f, 48000.0f, 96000.0f })
            for (const auto& sc : list)
            {
                // The start offset lets a position reported by cmp be traced to its scenario. cmp
                // counts from 1, so byte 2116801 is offset 2116800: the first left sample of algo1
                // at 44.1 kHz. Within a scenario, the distance from its start divided by 8 is the
                // sample index.
                const long before = std::ftell (out);
                run (*engine, sc, fs, out, -1, preparing, processing);
                std::fprintf (stderr, "%-16s %6.0f Hz flush %d  from byte %ld\n", sc.name, fs, (int) flush, before);
            }
    }

    std::fclose (out);
    return 0;
}
