#include "Biquad.h"

#include <algorithm>

void designLowPass (Biquad& filter, float sampleRate, float frequency, float q) noexcept
{
    constexpr float twoPi = 6.2831855f;

    const float f = frequency < 10.0f ? 10.0f : std::min (0.45f * sampleRate, frequency);
    const float qClamped = std::clamp (q, 0.1f, 4.0f);

    const float w0 = twoPi * f / sampleRate;
    const float cosW0 = std::cos (w0);
    const float alpha = std::sin (w0) / (2.0f * qClamped);
    const float a0 = 1.0f + alpha;

    filter.b0 = (1.0f - cosW0) / 2.0f / a0;
    filter.b1 = (1.0f - cosW0) / a0;
    filter.b2 = filter.b0;
    filter.a1 = -2.0f * cosW0 / a0;
    filter.a2 = (1.0f - alpha) / a0;
}
