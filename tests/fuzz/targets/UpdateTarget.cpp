/*
 * Hands each libFuzzer input to the update document check.
 */
#include "FuzzTargetSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz_target::check (ParserOracles::checkUpdateDocument (data, size));
    return 0;
}
