#pragma once

#include "../ParserOracles.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz_target
{
/** JUCE and one processor for the whole run. They are never destroyed: a static
    JUCE initialiser would go after JUCE's own shut-down objects.
*/
inline OrvelAudioProcessor& sharedProcessor()
{
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    static auto* processor = new OrvelAudioProcessor();
    juce::ignoreUnused (juceInitialiser);
    return *processor;
}

/** A broken promise is a crash to libFuzzer, so it keeps the input. */
inline void check (const juce::String& failure)
{
    if (failure.isNotEmpty())
    {
        std::fprintf (stderr, "Broken promise: %s\n", failure.toRawUTF8());
        std::abort();
    }
}
} // namespace fuzz_target
