// Float label examples: the lists, the input position and its value, and the
// label they give. Checked on the text rule alone and through our host.
#pragma once

#include <cstdint>
#include <limits>

struct FloatLabelCase {
    const char* pre;
    const char* post;
    const char* decimals;
    int32_t position;
    float value;
    const char* label;
};

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

inline constexpr FloatLabelCase kFloatLabelCases[] = {
    {"Cut ,Res ", " Hz, %", "1,2", 1, 440.25f, "Cut 440.2 Hz"},  // cut, not rounded
    {"Cut ,Res ", " Hz, %", "1,2", 2, 0.5f, "Res 0.50 %"},
    {"Cut ,Res ", " Hz, %", "1,2", 3, 3.75f, "3"},  // empty fields: no decimals
    {",,,,,,,,,,,,,,,,", ",,,,,,,,,,,,,,,,", ",,,,,,,,,,,,,,,,", 1, 3.75f, "3"},
    {",,,,,,,,,,,,,,,,", ",,,,,,,,,,,,,,,,", ",,,,,,,,,,,,,,,,", 16, -2.5f, "-2"},
    {",,,,,,,,,,,,,,,pre ", ",,,,,,,,,,,,,,, post", ",,,,,,,,,,,,,,,3", 16, 1.5f, "pre 1.500 post"},
    {"<", ">", "-1", 1, 5.0f, "<>"},
    {",", ",", "9", 1, 3.14159f, "3.141590"},
    {",", ",", "2", 1, 0.9999999f, "1.00"},  // "%f" has rounded it already
    {",", ",", "1", 1, 1e10f, "10000000000.0"},
    {",", ",", "0", 1, 123456789.0f, "123456792"},  // the nearest float
    {",", ",", " 2x", 1, 1.23456f, "1.23"},
    {",", ",", "3.7", 1, 1.23456f, "1.234"},
    {",", ",", "abc", 1, -0.4f, "-0"},
    {",", ",", "6", 1, -3.4028235e38f, "-340282346638528859811704183484516925440.000000"},
    {"v=", ",", "2", 1, kInfinity, "v=inf"},
    {"v=", ",", "2", 1, -kInfinity, "v=-inf"},
    {"v=", ",", "2", 1, kNaN, "v=nan"},
    {"v=", ",", "2", 1, -kNaN, "v=-nan"},
};
