#include "host/scenario/tokens.h"

#include <charconv>
#include <cmath>

#include "host/engine/pin_value.h"
#include "host/base/text.h"

namespace tqhost::scenario {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }
bool isFloatPin(int32_t datatype) { return datatype == DT_REAL || datatype == DT_FSAMPLE; }

}  // namespace

std::vector<Token> tokenize(std::string_view line) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (true) {
        while (i < line.size() && isSpace(line[i])) ++i;
        if (i == line.size() || line[i] == '#') return tokens;
        Token token;
        token.begin = i;
        if (line[i] != '"') {
            while (i < line.size() && !isSpace(line[i])) token.text += line[i++];
            token.end = i;
            tokens.push_back(std::move(token));
            continue;
        }
        token.quoted = true;
        for (++i; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] != '\\') {
                token.text += line[i];
                continue;
            }
            if (++i == line.size()) break;
            switch (line[i]) {
                case 'n': token.text += '\n'; break;
                case 't': token.text += '\t'; break;
                case 'r': token.text += '\r'; break;
                case '"': token.text += '"'; break;
                case '\\': token.text += '\\'; break;
                case 'x': {  // \xNN, as quotedText writes other control bytes
                    unsigned code = 0;
                    const auto [end, error] = i + 2 < line.size()
                                                  ? std::from_chars(line.data() + i + 1, line.data() + i + 3, code, 16)
                                                  : std::from_chars_result{nullptr, std::errc::invalid_argument};
                    if (error != std::errc() || end != line.data() + i + 3)
                        throw HostError("\\x needs two hex digits in quoted text");
                    token.text += static_cast<char>(code);
                    i += 2;
                    break;
                }
                default: throw HostError(std::string("unknown escape \\") + line[i] + " in quoted text");
            }
        }
        if (i >= line.size()) throw HostError("quoted text does not end");
        for (++i; i < line.size() && !isSpace(line[i]);) token.suffix += line[i++];
        token.end = i;
        tokens.push_back(std::move(token));
    }
}

double parseValue(const Token& token, const PinInfo& pin) { return parsePinValue(token.text, pin); }

int32_t parseStatus(const Token& token) {
    if (token.text == "stopped") return PS_STOPPED;
    if (token.text == "one-shot") return PS_ONE_SHOT;
    if (token.text == "streaming") return PS_STREAMING;
    if (auto number = integerText(token.text)) return static_cast<int32_t>(*number);
    throw HostError("\"" + token.text + "\" is not a status (one-shot, streaming, stopped or a number)");
}

std::string formatNumber(double value, int32_t datatype) {
    return isFloatPin(datatype) ? shortestText(static_cast<float>(value)) : shortestText(value);
}

bool closeEnough(double actual, double expected) {
    if (std::isnan(expected)) return std::isnan(actual);
    if (std::isinf(expected)) return actual == expected;
    return std::fabs(actual - expected) <= 1e-5 * std::max(1.0, std::fabs(expected));
}

PinRef parsePin(const Token& token, const std::vector<PinInfo>& pins) {
    std::string name = token.text;
    std::string suffix = token.suffix;
    if (!token.quoted) {
        const size_t open = name.find('[');
        if (open != std::string::npos) {
            suffix = name.substr(open);
            name.resize(open);
        }
    }
    PinRef ref;
    if (auto index = integerText(name); index && !token.quoted) {
        if (*index < 0 || static_cast<size_t>(*index) >= pins.size())
            throw HostError("no pin " + name + " (the module has " + counted(pins.size(), "pin") + ")");
        ref.table = static_cast<int>(*index);
    } else {
        ref.table = findPin(pins, name);
    }
    if (!suffix.empty()) {
        auto sample = suffix.size() > 2 && suffix.front() == '[' && suffix.back() == ']'
                          ? integerText(std::string_view(suffix).substr(1, suffix.size() - 2))
                          : std::nullopt;
        if (!sample || *sample < 0) throw HostError("\"" + suffix + "\" after a pin is not a sample index [N]");
        if (pins[ref.table].datatype != DT_FSAMPLE)
            throw HostError(quotedText(pins[ref.table].name) + " is not an audio pin; it has no samples");
        ref.sample = static_cast<size_t>(*sample);
    }
    return ref;
}

}  // namespace tqhost::scenario
