#include <gtest/gtest.h>
#include <xmmintrin.h>

namespace
{
// The processor runs the engine with denormals flushed; the tests do the same,
// so a decaying tail costs and sounds here as it does in a host.
class FlushDenormalsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { _mm_setcsr (_mm_getcsr() | 0x8040); } // FTZ | DAZ
};

[[maybe_unused]] auto* const flushDenormals = ::testing::AddGlobalTestEnvironment (new FlushDenormalsEnvironment);
} // namespace
