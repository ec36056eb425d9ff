// The host's text and number helpers: numbers read from a whole text and
// written as their shortest text, texts escaped for one line, and counts.
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace tqhost {

// The whole text as a number or a whole number (std::from_chars rules), or nothing.
std::optional<double> numberText(std::string_view text);
std::optional<long long> integerText(std::string_view text);
std::optional<bool> parseYesNo(std::string_view text);  // yes/no, true/false, on/off

// Text with \n, \t, \r, \", \\ escaped, and other control bytes and bytes
// that are no part of a UTF-8 character as \xNN, for one-line output.
std::string escapeText(std::string_view text);
// The escaped text in double quotes, as pin names and texts are shown.
std::string quotedText(std::string_view text);
// What a message echoes of the user's input: quotedText of its first
// kEchoLength characters, and "…" when there was more.
inline constexpr size_t kEchoLength = 80;
std::string echoText(std::string_view text);

// The shortest text that reads back as the same value (std::to_chars).
template <class Number>
std::string shortestText(Number value) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// A float's shortest text and its bits, for values that must agree bit for
// bit: "0.5 (0x3F000000)".
std::string textWithBits(float value);

// A count with its noun, singular for one: "1 check", "2 checks" (`plural` for
// nouns that do not just take an s).
std::string counted(size_t count, std::string_view noun, std::string_view plural = {});

// The text on one line: line breaks and tabs become spaces.
inline std::string oneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return out;
}

// One line of a usage text from "FORM\tWHAT IT DOES": FORM padded to `width`
// (and by three spaces when longer), then what it does; FORM alone without a tab.
std::string usageLine(std::string_view formAndText, size_t width);

}  // namespace tqhost
