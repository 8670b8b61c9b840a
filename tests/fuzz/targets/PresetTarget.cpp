/*
 * Feeds each libFuzzer input to the preset file check, reusing one processor and one temporary
 * folder for the whole run.
 */
#include "FuzzTargetSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto folder = []
    {
        auto made = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("orvel-fuzz-presets", "", false);
        made.createDirectory();
        return made;
    }();

    fuzz_target::check (ParserOracles::checkPresetFile (fuzz_target::sharedProcessor(), folder, data, size));
    return 0;
}
