// One setting's single home: the section and value name it is stored under, the value it has
// while nothing is stored, and for numbers the range a preference page accepts. Each subsystem's
// options type lists its settings with these, so that its window and its preference page bind
// the same key with the same default.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "framework/QvSerializer.h"

struct BoolOption
{
    const char* section;
    const char* key;
    bool defaultValue;
};

// A number setting, with the range a preference page accepts.
template <typename Number>
struct NumberOption
{
    const char* section;
    const char* key;
    Number defaultValue;
    Number minimum = std::numeric_limits<Number>::lowest();
    Number maximum = std::numeric_limits<Number>::max();
};

using IntOption = NumberOption<int32_t>;
using DoubleOption = NumberOption<double>;

struct StringOption
{
    const char* section;
    const char* key;
    const char* defaultValue;
};

// A 32-bit 0x00BBGGRR colour.
struct ColorOption
{
    const char* section;
    const char* key;
    uint32_t defaultValue;
};

// A block of bytes a window keeps for itself (its bars' layout, its columns); no default: a
// window without one keeps its own.
struct BinaryOption
{
    const char* section;
    const char* key;
};

// Binds a member to its setting through the settings binder.
inline void Bind(CqvSerializer& s, const BoolOption& o, bool* value)
{
    s.BindBool(o.section, o.key, value, o.defaultValue);
}
inline void Bind(CqvSerializer& s, const IntOption& o, int32_t* value)
{
    s.BindInt(o.section, o.key, value, o.defaultValue);
}
inline void Bind(CqvSerializer& s, const DoubleOption& o, double* value)
{
    s.BindDouble(o.section, o.key, value, o.defaultValue);
}
inline void Bind(CqvSerializer& s, const StringOption& o, std::string* value)
{
    s.BindString(o.section, o.key, value, o.defaultValue);
}
inline void Bind(CqvSerializer& s, const ColorOption& o, uint32_t* value)
{
    s.BindColor(o.section, o.key, value, o.defaultValue);
}

// Whether a number lies inside the option's range, ends included.
constexpr bool InRange(const IntOption& o, int32_t value)
{
    return value >= o.minimum && value <= o.maximum;
}
constexpr bool InRange(const DoubleOption& o, double value)
{
    return value >= o.minimum && value <= o.maximum;
}

// The stored value of a setting read on its own, its default while nothing is stored or no
// application runs (code that reads one value where it is used, without binding a member).
bool ReadOption(const BoolOption& o);
int32_t ReadOption(const IntOption& o);
std::string ReadOption(const StringOption& o);
// Stores one value the same way (nothing without an application).
void WriteOption(const BoolOption& o, bool value);
void WriteOption(const IntOption& o, int32_t value);
void WriteOption(const StringOption& o, const std::string& value);
// The stored bytes; false while nothing is stored or no application runs.
[[nodiscard]] bool ReadOption(const BinaryOption& o, std::string& bytes);
// False when the bytes could not be stored (or no application runs).
[[nodiscard]] bool WriteOption(const BinaryOption& o, const std::string& bytes);
