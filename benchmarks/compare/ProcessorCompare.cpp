/*
    Bit-identity check for changes to the processor's block handling.

    It runs the processor as a host does: blocks of changing sizes (0, 1, odd,
    32, 512) with parameter changes between blocks, MIDI control and program
    changes inside them, NaN values from the host, stretches where nothing
    changes, every algorithm on both lines, switching, reverse, ping-pong,
    series, bypass with and without spillover, both octave modes, stereo and
    mono layouts, at 44.1, 48 and 96 kHz with a rate change on the way. It
    writes the bits of every output sample to one file. Build it before and
    after a change, run both, and compare the files with cmp. Keep no such
    file: libm picks different code for expf and powf on different processors.

        orvel_processor_compare out.raw
*/

#include "processor/OrvelAudioProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>

namespace
{
struct Rng
{
    uint32_t s;
    uint32_t next() { return s = s * 1664525u + 1013904223u; }
    float uniform() { return (float) (next() >> 8) * (1.0f / 16777216.0f); }
    int below (int n) { return (int) ((next() >> 8) % (uint32_t) n); }
};

class Run
{
public:
    Run (std::FILE* outFile, const juce::AudioChannelSet& channels, uint32_t seed)
        : out (outFile), rng { seed }, numChannels (channels.size())
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (channels);
        layout.outputBuses.add (channels);
        processor->setBusesLayout (layout);
    }

    void prepare (double rate)
    {
        sampleRate = rate;
        processor->prepareToPlay (rate, 512);
    }

    void set (const char* id, float normalised) { processor->apvts.getParameter (id)->setValueNotifyingHost (normalised); }

    /** A host value that is no number: the processor must keep the last finite one. */
    void setNaN (const char* id) { set (id, std::numeric_limits<float>::quiet_NaN()); }

    /** One time in `oneIn`, sets the switch on or off at random. */
    void maybeSwitch (Rng& random, int oneIn, const char* id)
    {
        if (random.below (oneIn) == 0)
            set (id, (float) random.below (2));
    }

    void randomParameter()
    {
        auto& parameters = processor->getParameters();
        parameters[rng.below (parameters.size())]->setValueNotifyingHost (rng.uniform());
    }

    /** Blocks of random sizes for about `seconds`; `change` runs before each block. */
    template <typename Change>
    void blocks (double seconds, Change&& change)
    {
        static constexpr int sizes[] = { 0, 1, 7, 32, 32, 32, 64, 100, 512, 512 };
        const auto end = position + (int64_t) (seconds * sampleRate);

        while (position < end)
        {
            change (rng);
            process (sizes[rng.below ((int) std::size (sizes))]);
        }
    }

    void process (int numSamples)
    {
        buffer.setSize (numChannels, numSamples, false, false, true);

        for (int k = 0; k < numSamples; ++k)
        {
            const auto n = position + k;
            const auto impulse = n % 9600 == 0 ? 0.9f : 0.0f;
            buffer.setSample (0, k, impulse + (n / 24000 % 3 == 2 ? 0.0f : 0.3f * (rng.uniform() - 0.5f)));

            if (numChannels > 1)
                buffer.setSample (1, k, 0.5f * std::sin (0.01f * (float) (n % 62832)));
        }

        processor->processBlock (buffer, midi);
        midi.clear();
        position += numSamples;

        for (int channel = 0; channel < numChannels; ++channel)
            std::fwrite (buffer.getReadPointer (channel), sizeof (float), (size_t) numSamples, out);
    }

    void controller (int channel, int number, int value) { midi.addEvent (juce::MidiMessage::controllerEvent (channel, number, value), 0); }
    void program (int number) { midi.addEvent (juce::MidiMessage::programChange (1, number), 0); }

private:
    std::FILE* out;
    Rng rng;
    int numChannels;
    std::unique_ptr<OrvelAudioProcessor> processor = std::make_unique<OrvelAudioProcessor>();
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    double sampleRate = 48000.0;
    int64_t position = 0;
};

void script (Run& run)
{
    // Each algorithm on both lines, with changes now and then and long quiet stretches.
    for (int algo = 0; algo < 9; ++algo)
    {
        run.set ("a_algo", (float) algo / 8.0f);
        run.set ("b_algo", (float) ((algo + 4) % 9) / 8.0f);
        run.blocks (1.5, [&] (Rng& rng)
                    {
            if (rng.below (8) == 0)
                run.randomParameter();
            if (rng.below (40) == 0)
                run.set ("a_time", rng.uniform()); });
    }

    // Switching, reverse, ping-pong, series, pans.
    run.blocks (4.0, [&] (Rng& rng)
                {
        run.set ("a_algo", (float) rng.below (9) / 8.0f);
        run.set ("b_reverse", (float) rng.below (2));
        run.set ("a_pingpong", (float) rng.below (2));
        run.set ("routing", (float) rng.below (2));
        run.set ("a_tail", 0.01f * rng.uniform());
        run.set ("b_pan", rng.uniform()); });

    // Lines on and off, bypass with and without spillover.
    run.blocks (4.0, [&] (Rng& rng)
                {
        run.maybeSwitch (rng, 6, "a_enable");
        run.maybeSwitch (rng, 6, "b_enable");
        run.maybeSwitch (rng, 10, "master_bypass");
        run.maybeSwitch (rng, 10, "spillover"); });
    run.set ("master_bypass", 0.0f);
    run.set ("a_enable", 1.0f);
    run.set ("b_enable", 1.0f);

    // Both octave modes, on and off.
    run.blocks (4.0, [&] (Rng& rng)
                {
        run.maybeSwitch (rng, 10, "a_oct_enable");
        run.maybeSwitch (rng, 10, "b_oct_enable");
        run.maybeSwitch (rng, 10, "a_oct_mode");
        if (rng.below (5) == 0)
            run.set ("b_oct_feedback", rng.uniform()); });

    // MIDI control and program changes, and values that are no number.
    run.blocks (4.0, [&] (Rng& rng)
                {
        static constexpr int controllers[] = { 7, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 102, 103, 104, 105, 106, 1 };
        if (rng.below (3) == 0)
            run.controller (1 + rng.below (2), controllers[rng.below ((int) std::size (controllers))], rng.below (128));
        if (rng.below (30) == 0)
            run.program (rng.below (5));
        if (rng.below (20) == 0)
            run.setNaN (rng.below (2) == 0 ? "a_time" : "master_level");
        if (rng.below (20) == 0)
            run.set ("midi_channel", (float) rng.below (3) / 16.0f); });

    // A walk through every parameter.
    run.blocks (6.0, [&] (Rng& rng)
                {
        for (int i = rng.below (4); i > 0; --i)
            run.randomParameter(); });
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s out.raw\n", argv[0]);
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    auto* out = std::fopen (argv[1], "wb");

    if (out == nullptr)
        return 1;

    uint32_t seed = 1;

    for (const auto& channels : { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() })
    {
        for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        {
            Run run (out, channels, seed++);
            run.prepare (rate);
            script (run);

            // A rate change on the way: prepare again and carry on.
            run.prepare (rate == 48000.0 ? 44100.0 : 48000.0);
            run.blocks (2.0, [&] (Rng& rng)
                        {
                if (rng.below (8) == 0)
                    run.randomParameter(); });
        }
    }

    return std::fclose (out) == 0 ? 0 : 1;
}
