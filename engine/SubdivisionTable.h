#pragma once

/** Note-value multipliers of the "subdiv" choices, in choice order. */
struct SubdivisionTable
{
    static constexpr int size = 10;

    static float multiplier (int index) noexcept
    {
        constexpr float table[size] = { 2.0f, 1.5f, 1.0f, 0.75f, 2.0f / 3.0f, 0.5f, 1.0f / 3.0f, 0.25f, 0.1875f, 1.0f / 6.0f };
        return table[index >= 0 && index < size ? index : 0];
    }
};
