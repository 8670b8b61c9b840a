// The sanitizer runtimes' default options in a test program (set by the build).

extern "C"
{
    const char* __lsan_default_options() { return ORVEL_LSAN_OPTIONS; }
    const char* __ubsan_default_options() { return ORVEL_UBSAN_OPTIONS; }
    const char* __tsan_default_options() { return ORVEL_TSAN_OPTIONS; }
}
