// Death-test patterns for the framework's fatal assertion.
#pragma once

#include <cstring>
#include <string>

// Builds a death-test pattern that matches `text` literally on both of
// GoogleTest's regex engines: every character that may be special becomes '.'.
inline std::string literally(const std::string& text) {
    std::string pattern;
    for (char c : text) pattern += std::strchr("()[]{}*+?|^$.\\", c) != nullptr ? '.' : c;
    return pattern;
}

// The line the fatal assertion writes: "SOURCE(LINE): fatal assertion failed: CONDITION".
inline std::string assertionPattern(const char* source, int line, const std::string& condition) {
    return literally(std::string(source) + "(" + std::to_string(line) + "): fatal assertion failed: " + condition);
}
