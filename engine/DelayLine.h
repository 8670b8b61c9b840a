#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "SettingCache.h"

/** std::clamp, except that NaN gives lo: a read position stays inside the ring
    whatever float reaches it, at the cost of the clamp it already had. */
inline float clampReadPosition (float x, float lo, float hi) noexcept
{
    return std::min (std::max (lo, x), hi);
}

/**
    A fixed-size ring of past samples with a cubic fractional read.

    Writes go downward, so the sample written k writes ago (k >= 1) sits at
    (writePosition + k) mod length. The ring is a plain array inside the record:
    it is never allocated, and every algorithm channel begins with one.
*/
struct DelayLine
{
    static constexpr int length = 393216; // 3 * 2^17
    static constexpr float maxReadDelay = 393212.0f;

    void write (float x) noexcept
    {
        buffer[writePosition] = x;
        // Same as (writePosition + length - 1) mod length, without the modulo.
        writePosition = writePosition == 0 ? (uint64_t) (length - 1) : writePosition - 1;
    }

    /** The sample that many writes ago; fractional delays use 4-point Catmull-Rom. */
    float readCubic (float delay) const noexcept
    {
        return readCubicInRange (clampReadPosition (delay, 1.0f, maxReadDelay));
    }

    /** readCubic for a delay its caller has already kept within [1, maxReadDelay]. */
    float readCubicInRange (float d) const noexcept
    {
        const auto i = (int) d;
        const float f = d - (float) i;

        // writePosition < length and i <= maxReadDelay, so one subtraction wraps it.
        auto p0 = (int) writePosition + i;
        p0 = p0 < length ? p0 : p0 - length;

        float ym1, y0, y1, y2;

        // Almost always the four taps lie side by side, clear of the ring's ends.
        if ((unsigned) (p0 - 1) < (unsigned) (length - 3))
        {
            const float* taps = buffer + p0 - 1;
            // A steady read moves down one slot per sample, among more streams than the
            // hardware prefetcher follows: ask for the slots it reaches a few lines on.
            __builtin_prefetch (taps - 48);
            ym1 = taps[0];
            y0 = taps[1];
            y1 = taps[2];
            y2 = taps[3];
        }
        else
        {
            ym1 = buffer[p0 > 0 ? p0 - 1 : length - 1];
            y0 = buffer[p0];
            y1 = buffer[p0 + 1 < length ? p0 + 1 : p0 + 1 - length];
            y2 = buffer[p0 + 2 < length ? p0 + 2 : p0 + 2 - length];
        }

        const float c = 0.5f * (y1 - ym1);
        const float v = y0 - y1;
        const float w = c + v;
        const float a = w + v + 0.5f * (y2 - y0);
        const float b = w + a;
        return ((a * f - b) * f + c) * f + y0;
    }

    /** Asks the cache for the slot the write head reaches some way ahead: with dozens of
        lines writing in lock-step there are more streams than the hardware prefetcher follows. */
    void prefetchWriteHead() const noexcept
    {
        constexpr uint64_t ahead = 64;
        const auto slot = writePosition >= ahead ? writePosition - ahead : writePosition + length - ahead;
        __builtin_prefetch (buffer + slot, 1);
    }

    void clear() noexcept
    {
        std::fill (buffer, buffer + length, 0.0f);
        writePosition = 0;
    }

    uint64_t writePosition = 0;
    float buffer[length] {};

    // 1.5 MiB is a multiple of 4 KiB, so without this the write positions of all the
    // lines, which move in lock-step, would share cache sets and evict each other.
    float cacheStagger[78] {};
};

/**
    Glide-and-crossfade control of one delay tap, in samples.

    Small changes glide with a 30 ms one-pole; a jump of 1 % or more crossfades
    the old tap into a new one over 40 ms with equal-power gains.
*/
struct DelayTimeSmoother
{
    void reset (float delaySamples, float sampleRate) noexcept
    {
        current = next = target = delaySamples;
        progress = 1.0f;
        increment = 1.0f / (0.04f * sampleRate);
        oldGain = 1.0f;
        newGain = 0.0f;
        coefficient = std::clamp (1.0f - std::exp (-33.333336f / sampleRate), 0.0f, 1.0f);
    }

    void setTarget (float value, bool jump) noexcept
    {
        target = value;

        if (! jump)
            return;

        const float ref = progress < 1.0f ? next : current;

        if (0.01f * ref > std::abs (value - ref))
            return;

        if (progress < 1.0f)
        {
            // Retarget a crossfade that started at most two samples ago; otherwise let it finish.
            if (progress <= 2.0f * increment)
                next = value;

            return;
        }

        next = value;
        progress = 0.0f;
        oldGain = 1.0f;
        newGain = 0.0f;
    }

    void tick() noexcept
    {
        if (progress < 1.0f)
        {
            progress += increment;

            if (progress >= 1.0f)
            {
                current = next;
                progress = 1.0f;
                oldGain = 1.0f;
                newGain = 0.0f;
            }
            else
            {
                newGain = std::sqrt (progress);
                oldGain = std::sqrt (1.0f - progress);
                next += (target - next) * coefficient;
            }
        }
        else
        {
            current += (target - current) * coefficient;
        }
    }

    /** True when a tick would leave every field exactly as it is: no crossfade runs and
        the glide's step no longer moves `current` (it sits on the target, or so close that
        the step rounds away). Such a smoother stays put until its target changes. */
    bool tickChangesNothing() const noexcept
    {
        return progress >= 1.0f && sameBits (current + (target - current) * coefficient, current);
    }

    /** The delay the algorithms modulate around: the incoming tap while crossfading. */
    float activeDelay() const noexcept { return progress < 1.0f ? next : current; }

    float current = 0.0f;
    float next = 0.0f;
    float target = 0.0f;
    float progress = 1.0f;
    float increment = 0.0f;
    float oldGain = 1.0f;
    float newGain = 0.0f;
    float coefficient = 0.0f;
};

/** The idle step of an algorithm whose only moving parts are its smoother and its two
    rings: the time step, unless the caller knows it would change nothing, then both writes. */
template <bool timeMoves>
inline void idleSmootherAndRings (DelayTimeSmoother& smoother, DelayLine& left, DelayLine& right, float inL, float inR) noexcept
{
    if constexpr (timeMoves)
        smoother.tick();

    left.write (inL);
    right.write (inR);
}

/** A tap read through the smoother: one cubic read, two while a crossfade runs. */
inline float readSmoothed (const DelayLine& line, const DelayTimeSmoother& smoother, float offset) noexcept
{
    const float a = line.readCubicInRange (clampReadPosition (smoother.current + offset, 4.0f, DelayLine::maxReadDelay));

    if (smoother.progress < 1.0f)
    {
        const float b = line.readCubicInRange (clampReadPosition (smoother.next + offset, 4.0f, DelayLine::maxReadDelay));
        return smoother.newGain * b + smoother.oldGain * a;
    }

    return a;
}

/** A reversed read: two windowed heads half a cycle apart, each moving back 2 samples per sample. */
inline float readReverse (const DelayLine& line, float& reversePhase, float activeDelay, float offset) noexcept
{
    const float h = clampReadPosition (activeDelay, 480.0f, 196600.0f);

    reversePhase += 1.0f / h;

    if (reversePhase >= 1.0f)
        reversePhase -= 1.0f;

    const float q = reversePhase >= 0.5f ? reversePhase - 0.5f : reversePhase + 0.5f;

    const float firstPosition = clampReadPosition (2.0f * q * h + offset + 4.0f, 4.0f, DelayLine::maxReadDelay);
    const float firstWeight = (1.0f - q) * 4.0f * q;
    const float secondPosition = clampReadPosition (2.0f * reversePhase * h + offset + 4.0f, 4.0f, DelayLine::maxReadDelay);
    const float secondWeight = (1.0f - reversePhase) * 4.0f * reversePhase;

    return line.readCubicInRange (firstPosition) * firstWeight + line.readCubicInRange (secondPosition) * secondWeight;
}
