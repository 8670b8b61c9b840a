#pragma once

#include "processor/presets/Preset.h"

#include <array>

/**
    The 32 fields of EngineSettings in parameter order, with their parameter
    keys and preset-file member names, so that capture, apply, writing and
    reading all walk one table.
*/
namespace EngineSettingsFields
{
enum class Kind
{
    flag,
    index,
    number
};

struct Field
{
    const char* key; // parameter key after the "a_" / "b_" prefix
    const char* jsonKey; // member name in the line object, or in "octave"
    bool inOctave;
    Kind kind;
    bool EngineSettings::*flag;
    int EngineSettings::*index;
    float EngineSettings::*number;
    int maxIndex; // largest choice index, for Kind::index
};

constexpr int numFields = 32;

extern const std::array<Field, numFields> fields;
} // namespace EngineSettingsFields
