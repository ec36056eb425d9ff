#include "host/base/text.h"

#include <charconv>
#include <cstdio>

namespace tqhost {

namespace {

template <class T>
std::optional<T> wholeText(std::string_view text) {
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// The text with line breaks, tabs, quotes and backslashes escaped as in C,
// and the other bytes that `isControl` picks written with `format`.
std::string escaped(std::string_view text, bool (*isControl)(unsigned char), const char* format) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (isControl(static_cast<unsigned char>(c))) {
                    char code[8];
                    std::snprintf(code, sizeof code, format, static_cast<unsigned char>(c));
                    out += code;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

}  // namespace

std::optional<double> numberText(std::string_view text) { return wholeText<double>(text); }
std::optional<long long> integerText(std::string_view text) { return wholeText<long long>(text); }

std::string escapeText(std::string_view text) {
    return escaped(text, [](unsigned char c) { return c < 0x20 || c == 0x7F; }, "\\x%02X");
}

std::string counted(size_t count, std::string_view noun, std::string_view plural) {
    std::string text = std::to_string(count) + ' ';
    if (count == 1) return text += noun;
    if (!plural.empty()) return text += plural;
    return (text += noun) += 's';
}

std::string quotedText(std::string_view text) {
    std::string out(1, '"');
    out += escapeText(text);
    out += '"';
    return out;
}

std::optional<double> parseNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return numberText(text);
}

std::optional<bool> parseYesNo(std::string_view text) {
    if (text == "yes" || text == "true" || text == "on") return true;
    if (text == "no" || text == "false" || text == "off") return false;
    return std::nullopt;
}

}  // namespace tqhost
