/*
 * Pins down, through two tables of cases, how version text becomes a list of numbers and how two
 * such lists decide which version is newer. Both functions are static, so no checker object,
 * worker thread or server takes part.
 */
#include "updater/OrvelUpdateChecker.h"

#include <climits>
#include <gtest/gtest.h>

using tervane::updater::OrvelUpdateChecker;

TEST (UpdateVersions, ParseVersionSplitsAtPointsAndDashes)
{
    const struct
    {
        const char* text;
        std::vector<int> parts;
    } cases[] = {
        { "", { 0, 0, 0 } },
        { "1", { 1, 0, 0 } },
        { "1..2", { 1, 0, 2 } },
        { "1.2.", { 1, 2, 0 } },
        { "3rc1.4", { 3, 4, 0 } },
        { "1.0.0-beta", { 1, 0, 0, 0 } },
        { "1.0.0.5", { 1, 0, 0, 5 } },
        { " 7. +8.x9", { 7, 8, 0 } },
        { "2--3", { 2, 0, 3 } },
        { "99999999999.1", { INT_MAX, 1, 0 } },
    };

    for (const auto& c : cases)
    {
        // The result is a juce::Array, copied into a std::vector so that EXPECT_EQ can compare it
        // with the table and print both.
        const auto parts = OrvelUpdateChecker::parseVersion (c.text);
        EXPECT_EQ (std::vector<int> (parts.begin(), parts.end()), c.parts) << "\"" << c.text << "\"";
    }
}

TEST (UpdateVersions, IsNewerVersionComparesTheFirstPositionsAsNumbers)
{
    const struct
    {
        const char* candidate;
        const char* current;
        bool newer;
    } cases[] = {
        { "1.0.1", "1.0.0", true },
        { "v1.0.1", "1.0.0", true },
        { "V1.0.1", "1.0.0", true },
        { "  v 1.0.1  ", "1.0.0", true },
        { "1.0", "1.0.0", false },
        { "1.0.0", "1.0.0", false },
        { "1.0.0-beta", "1.0.0", false },
        { "1.0.0.5", "1.0.0", false },
        { "2", "1.0.0", true },
        { "", "1.0.0", false },
        { "0.9.9", "1.0.0", false },
        { "1.10.0", "1.9.0", true },
        { "1.9.0", "1.10.0", false },
        { "1.0.0", "v0.9", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (OrvelUpdateChecker::isNewerVersion (c.candidate, c.current), c.newer)
            << "\"" << c.candidate << "\" against \"" << c.current << "\"";
}
