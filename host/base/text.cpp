/*
 * Turns text into values and values into text for messages. Parsing is strict: a text is taken
 * whole or gives nullopt. For output, escapeText is the base that quotedText and echoText build
 * on: it keeps well-formed UTF-8 and writes control bytes and stray bytes as escapes, and echoText
 * cuts long text by the same UTF-8 rules, so a character is never split. The functions share no
 * state.
 */
#include "host/base/text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>

namespace tqhost {

namespace {

// from_chars ignores the locale and skips no leading space or plus sign. Stopping short of the end
// is a failure too, so "12x" gives nullopt, as does a number out of T's range.
template <class T>
std::optional<T> wholeText(std::string_view text) {
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// The length of the UTF-8 character that starts at `at`: 1 to 4, or 0 when
// the bytes there are none (a stray or cut continuation byte, an overlong form).
size_t utf8Length(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    const unsigned char second = byte(at + 1);
    // The second byte has a narrower range after these leads: below it, E0 and F0 would be
    // overlong forms; above it, ED would give a surrogate (ED A0 80 is U+D800) and F4 a code point
    // past U+10FFFF.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

}  // namespace

std::optional<double> numberText(std::string_view text) { return wholeText<double>(text); }
std::optional<long long> integerText(std::string_view text) { return wholeText<long long>(text); }

std::string escapeText(std::string_view text) {
    std::string out;
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            if (const size_t length = utf8Length(text, at); length > 0) {
                out.append(text.substr(at, length));
                // The loop's own ++at takes the last step.
                at += length - 1;
                continue;
            }
        }
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            // Doubled, so that a backslash in the text cannot be mistaken for the start of an
            // escape.
            case '\\': out += "\\\\"; break;
            default:
                if (byte < 0x20 || byte >= 0x7F) {  // control bytes, and bytes of no UTF-8 character
                    char code[8];
                    std::snprintf(code, sizeof code, "\\x%02X", byte);
                    out += code;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string textWithBits(float value) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(std::bit_cast<uint32_t>(value)));
    return shortestText(value) + " (" + hex + ")";
}

// Only 1 takes the singular: 0 and "file" give "0 files". `plural` is for nouns that do not just
// add an s.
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

std::string echoText(std::string_view text) {
    size_t cut = 0;
    // Counts characters, not bytes; a byte that starts no valid character counts as one, which
    // also keeps the loop moving.
    for (size_t characters = 0; cut < text.size() && characters < kEchoLength; ++characters)
        cut += std::max<size_t>(1, utf8Length(text, cut));
    return cut < text.size() ? quotedText(text.substr(0, cut)) + "\u2026" : quotedText(text);
}

std::optional<bool> parseYesNo(std::string_view text) {
    if (text == "yes" || text == "true" || text == "on") return true;
    if (text == "no" || text == "false" || text == "off") return false;
    return std::nullopt;
}

std::string usageLine(std::string_view formAndText, size_t width) {
    const size_t tab = formAndText.find('\t');
    std::string line(formAndText.substr(0, tab));
    if (tab == std::string_view::npos) return line;
    // Pads the form to `width` bytes: 12 bytes at width 20 get 8 spaces. A form that fills the
    // column or overruns it gets 3, so the text never touches it.
    line.append(line.size() < width ? width - line.size() : 3, ' ');
    return line.append(formAndText.substr(tab + 1));
}

}  // namespace tqhost
