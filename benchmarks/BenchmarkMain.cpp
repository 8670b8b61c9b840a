#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <xmmintrin.h>

int main (int argc, char** argv)
{
    // JUCE lives for exactly the run: it shuts down here, before static destruction.
    const juce::ScopedJuceInitialiser_GUI juce;

    // The processor runs the engine with denormals flushed; measure it the same way.
    _mm_setcsr (_mm_getcsr() | 0x8040);

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
