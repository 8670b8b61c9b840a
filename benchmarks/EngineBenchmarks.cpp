#include "engine/DualDelayEngine.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

/*
    Cost of the dual engine per stereo sample at 48 kHz, next to a "floor": a bare
    kernel with the engine's unavoidable memory traffic (36 ring writes and 4 reads
    per stereo sample into 36 separate rings). Absolute times on a shared machine
    drift; the engine/floor ratio ("vs_floor"), with the floor run in slices between
    the case's blocks, drifts much less.

    To add a case, write a settings function and register it with one
    BENCHMARK_CAPTURE line at the end of this file.
*/

namespace
{
constexpr float rate = 48000.0f;
constexpr int blockSize = 256; // settings are pushed once per block, as the processor does

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

std::vector<float> benchNoise (size_t count)
{
    std::vector<float> out (count);
    uint32_t seed = 12345u;

    for (auto& x : out)
    {
        seed = seed * 1664525u + 1013904223u;
        x = 0.25f * ((float) (int32_t) seed * 4.656613e-10f);
    }

    return out;
}

const std::vector<float>& input()
{
    static const auto samples = benchNoise (1 << 16);
    return samples;
}

//==============================================================================
/** The floor: rings laid out like the engine's, with nothing but writes and linear reads. */
class FloorKernel
{
public:
    static constexpr int numLines = 36;
    static constexpr int numReads = 4;

    FloorKernel() : lines (new DelayLine[numLines]) {}

    float processSample (float x) noexcept
    {
        float reads[numReads];

        for (int r = 0; r < numReads; ++r)
            reads[r] = readLinear (lines[r], 19200.5f);

        for (int r = 0; r < numReads; ++r)
            lines[r].write (x + 0.5f * reads[r]);

        for (int i = numReads; i < numLines; ++i)
            lines[i].write (x);

        return reads[0] + reads[1] + reads[2] + reads[3];
    }

private:
    static float readLinear (const DelayLine& line, float delay) noexcept
    {
        const auto i = (int) delay;
        const float f = delay - (float) i;
        const auto p0 = (int) ((line.writePosition + (uint64_t) i) % (uint64_t) DelayLine::length);
        const int p1 = p0 + 1 < DelayLine::length ? p0 + 1 : 0;
        return line.buffer[p0] + f * (line.buffer[p1] - line.buffer[p0]);
    }

    std::unique_ptr<DelayLine[]> lines;
};

/**
    The floor run beside a case: a slice of it after every few engine blocks, so that
    both see the same load on a shared machine. It first goes once round its rings,
    so that, like the engine in a case, it walks all of them and not just the part
    that fits in the cache.
*/
class InterleavedFloor
{
public:
    InterleavedFloor()
    {
        for (int n = 0; n < DelayLine::length; ++n)
            sink += kernel.processSample (next());
    }

    void runSlice (int samples)
    {
        const double start = threadCpuSeconds();

        for (int n = 0; n < samples; ++n)
            sink += kernel.processSample (next());

        seconds += threadCpuSeconds() - start;
        count += samples;
        benchmark::DoNotOptimize (sink);
    }

    double secondsSpent() const noexcept { return seconds; }
    double nsPerSample() const noexcept { return count > 0 ? seconds * 1.0e9 / (double) count : 0.0; }

private:
    float next() noexcept { return input()[position++ & (input().size() - 1)]; }

    FloorKernel kernel;
    size_t position = 0;
    float sink = 0.0f;
    double seconds = 0.0;
    int64_t count = 0;
};

/** Prints ns per stereo sample, the real-time factor and, given a floor, the ratio to it. */
void reportCounters (benchmark::State& state, double cpuSeconds, int64_t samples, double floorNs = 0.0)
{
    const double ns = cpuSeconds * 1.0e9 / (double) samples;
    state.counters["ns_per_sample"] = ns;
    state.counters["realtime_x"] = ((double) samples / rate) / cpuSeconds;

    if (floorNs > 0.0)
        state.counters["vs_floor"] = ns / floorNs;
}

void floorBenchmark (benchmark::State& state)
{
    FloorKernel kernel;
    const auto& in = input();
    size_t n = 0;
    int64_t samples = 0;
    float sink = 0.0f;
    const double start = threadCpuSeconds();

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
            sink += kernel.processSample (in[n++ & (in.size() - 1)]);

        samples += blockSize;
    }

    const double cpu = threadCpuSeconds() - start;
    benchmark::DoNotOptimize (sink);
    reportCounters (state, cpu, samples);
}

//==============================================================================
/** What a case may set before each block: both lines' records and the global fields. */
struct EngineSettings
{
    EngineParams a, b;
    int32_t seriesRouting = 0;
    float masterLevel = 1.0f;
    int block = 0; // index of the block about to run
};

/** A new instance's settings: the parameters' defaults, A on Digital and B on tape. */
EngineSettings instanceDefaults()
{
    EngineSettings s;

    for (auto* p : { &s.a, &s.b })
    {
        p->time = 0.35f;
        p->feedback = 0.45f;
    }

    s.b.algo = 2;
    return s;
}

/**
        One engine case: the settings function runs before every block and may change
        anything in the record it is given. A slice of the floor runs after every 16
        blocks, so the ratio follows the machine's load during the case.
    */
template <typename SettingsFunction>
void engineCase (benchmark::State& state, SettingsFunction settings)
{
    constexpr int blocksPerFloorSlice = 16;
    InterleavedFloor floor;
    auto engine = std::make_unique<DualDelayEngine>();
    auto s = instanceDefaults();
    settings (s);
    engine->engineA.params = s.a;
    engine->engineB.params = s.b;
    engine->prepare (rate);

    const auto& in = input();
    size_t n = 0;
    int64_t samples = 0;
    float sink = 0.0f;
    const double start = threadCpuSeconds();

    for (auto _ : state)
    {
        settings (s);
        engine->seriesRouting = s.seriesRouting;
        engine->masterLevel = s.masterLevel;
        engine->setSpillover (true, 0.0f, 0.0f);
        engine->engineA.setParameters (s.a);
        engine->engineB.setParameters (s.b);

        for (int i = 0; i < blockSize; ++i)
        {
            const float x = in[n++ & (in.size() - 1)];
            float l, r;
            engine->processSample (x, -x, l, r);
            sink += l + r;
        }

        samples += blockSize;
        ++s.block;

        if (s.block % blocksPerFloorSlice == 0)
            floor.runSlice (blocksPerFloorSlice * blockSize);
    }

    const double cpu = threadCpuSeconds() - start - floor.secondsSpent();
    benchmark::DoNotOptimize (sink);
    reportCounters (state, cpu, samples, floor.nsPerSample());
}

//==============================================================================
// Case settings. Each runs before every block; s.block counts the blocks.

void instanceDefaultsUnchanged (EngineSettings&) {}

void digitalBothPingPongModulated (EngineSettings& s)
{
    for (auto* p : { &s.a, &s.b })
    {
        p->algo = 0;
        p->pingpong = true;
        p->mod_depth = 0.6f;
        p->mod_rate = 0.5f;
    }
}

// An algorithm switch and a subdivision change (always a time crossfade) every
// 8 blocks of 256 samples (42.7 ms): about 94 % of the samples fall inside a 40 ms fade.
void switchAndTimeCrossfade (EngineSettings& s)
{
    const bool flip = (s.block / 8) % 2 != 0;

    for (auto* p : { &s.a, &s.b })
    {
        p->algo = flip ? 1 : 0;
        p->subdiv = flip ? 5 : 2;
        p->tail = 0.0f;
    }
}

// Both octave stages on with feedback: A shifts up, B down (the dearer branch).
void bothOctaveStages (EngineSettings& s)
{
    for (auto* p : { &s.a, &s.b })
    {
        p->oct_enable = true;
        p->oct_level = 0.5f;
        p->oct_feedback = 0.5f;
    }

    s.b.oct_mode = 0;
}
} // namespace

BENCHMARK (floorBenchmark)->Name ("Floor/36writes_4reads")->MinTime (2.0);

// One line per case: BENCHMARK_CAPTURE (engineCase, Name, settingsFunction)->MinTime (2.0);
BENCHMARK_CAPTURE (engineCase, Defaults, instanceDefaultsUnchanged)->MinTime (2.0);
BENCHMARK_CAPTURE (engineCase, DigitalBothPingPongModulated, digitalBothPingPongModulated)->MinTime (2.0);
BENCHMARK_CAPTURE (engineCase, SwitchAndTimeCrossfade, switchAndTimeCrossfade)->MinTime (2.0);
BENCHMARK_CAPTURE (engineCase, BothOctaveStages, bothOctaveStages)->MinTime (2.0);

namespace
{
// The analog algorithms, each alone on line A; line B is switched off without a tail.
void analogOnLineA (EngineSettings& s, int32_t algorithm)
{
    s.a.algo = algorithm;
    s.b.enable = false;
    s.b.tail = 0.0f;
}

void bbdOneLine (EngineSettings& s) { analogOnLineA (s, 1); }
void tapeOneLine (EngineSettings& s) { analogOnLineA (s, 2); }
void dualTapeOneLine (EngineSettings& s) { analogOnLineA (s, 3); }

// Both heads change subdivision every 8 blocks, so each reads through its own jump crossfade
// about 94 % of the time.
void dualTapeBothHeadsCrossfading (EngineSettings& s)
{
    const bool flip = (s.block / 8) % 2 != 0;
    analogOnLineA (s, 3);
    s.a.subdiv = flip ? 5 : 2;
    s.a.subdiv_b = flip ? 7 : 3;
}
} // namespace

BENCHMARK_CAPTURE (engineCase, BbdOneLine, bbdOneLine)->MinTime (2.0);
BENCHMARK_CAPTURE (engineCase, TapeOneLine, tapeOneLine)->MinTime (2.0);
BENCHMARK_CAPTURE (engineCase, DualTapeOneLine, dualTapeOneLine)->MinTime (2.0);
BENCHMARK_CAPTURE (engineCase, DualTapeBothHeadsCrossfading, dualTapeBothHeadsCrossfading)->MinTime (2.0);

namespace
{
// Granular, Multitap, Band, Lo-Fi and Swell at their default settings, each alone on line A;
// line B is switched off without a tail.
void algorithmOnLineA (EngineSettings& s, int32_t algorithm)
{
    s.a.algo = algorithm;
    s.b.enable = false;
    s.b.tail = 0.0f;
}

void granularOneLine (EngineSettings& s) { algorithmOnLineA (s, 4); }
void multitapOneLine (EngineSettings& s) { algorithmOnLineA (s, 5); }
void bandOneLine (EngineSettings& s) { algorithmOnLineA (s, 6); }
void lofiOneLine (EngineSettings& s) { algorithmOnLineA (s, 7); }
void swellOneLine (EngineSettings& s) { algorithmOnLineA (s, 8); }

// Four taps, and a subdivision change every 8 blocks: each tap reads twice about 94 % of the time.
void multitapFourTapsCrossfading (EngineSettings& s)
{
    algorithmOnLineA (s, 5);
    s.a.mod_rate = 1.0f;
    s.a.subdiv = (s.block / 8) % 2 != 0 ? 5 : 2;
}
} // namespace

BENCHMARK_CAPTURE (engineCase, GranularOneLine, granularOneLine)->MinTime (2.0);
BENCHMARK_CAPTURE (engineCase, MultitapOneLine, multitapOneLine)->MinTime (2.0);
BENCHMARK_CAPTURE (engineCase, BandOneLine, bandOneLine)->MinTime (2.0);
BENCHMARK_CAPTURE (engineCase, LofiOneLine, lofiOneLine)->MinTime (2.0);
BENCHMARK_CAPTURE (engineCase, SwellOneLine, swellOneLine)->MinTime (2.0);
BENCHMARK_CAPTURE (engineCase, MultitapFourTapsCrossfading, multitapFourTapsCrossfading)->MinTime (2.0);
