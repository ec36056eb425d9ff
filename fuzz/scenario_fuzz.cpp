// The scenario parser on any text, line by line: the tokenizer, pin
// references, pin values, statuses and the number reads of host/base. Every
// refusal must be a HostError, and what is accepted must hold:
//   - tokens lie in order inside the line; a bare token is the line's bytes;
//   - a quoted token's text, written back as quotedText writes it (run
//     --record does), reads back as the same text;
//   - echoText shows a prefix of the token (all of it, or a cut marked "…"),
//     with no control byte, in a form the tokenizer reads back;
//   - pin indexes lie in the table, values fit their pin, whole numbers and
//     finite numbers lie in the range asked for.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/numbers.h"
#include "host/base/text.h"
#include "host/engine/pin_value.h"
#include "host/scenario/tokens.h"

namespace {

using tqhost::HostError;
using tqhost::scenario::Token;

[[noreturn]] void fail(const std::string& what, std::string_view line) {
    std::fprintf(stderr, "scenario_fuzz: %s, line \"%s\"\n", what.c_str(), tqhost::escapeText(line).c_str());
    std::abort();
}

// A pin of every datatype, and two that share a name.
std::vector<tqhost::PinEntry> pinTable() {
    const struct {
        const char* name;
        int32_t datatype;
        const char* list;
    } rows[] = {{"IN", DT_REAL, nullptr},       {"AUDIO IN", DT_FSAMPLE, nullptr}, {"COUNT", DT_INTEGER, nullptr},
                {"ON", DT_BOOLEAN, nullptr},     {"MODE", DT_LIST, "a=1,b=-2,c"}, {"TEXT", DT_STRING, nullptr},
                {"Float", DT_REAL, nullptr},     {"Float", DT_REAL, nullptr}};
    std::vector<tqhost::PinEntry> pins;
    for (const auto& row : rows) {
        tqhost::PinEntry& pin = pins.emplace_back();
        pin.tableIndex = static_cast<int>(pins.size()) - 1;
        pin.dspIndex = pin.tableIndex;
        pin.name = row.name;
        pin.datatype = row.datatype;
        if (row.list != nullptr) pin.listItems = row.list;
    }
    return pins;
}

bool fits(double value, const tqhost::PinEntry& pin) {
    switch (pin.datatype) {
        case DT_INTEGER: return value == std::trunc(value) && std::fabs(value) <= 2147483648.0;
        case DT_LIST: return value == std::trunc(value) && value >= -32768 && value <= 32767;
        case DT_BOOLEAN: return value == 0 || value == 1;
    }
    return !std::isfinite(value) || std::fabs(value) <= std::numeric_limits<float>::max();
}

template <class Call>
void refusedOrDone(std::string_view line, const char* what, Call&& call) {
    try {
        call();
    } catch (const HostError&) {
    } catch (const std::exception& other) {
        fail(std::string(what) + " threw something else than a HostError: " + other.what(), line);
    }
}

void checkToken(const Token& token, std::string_view line, const std::vector<tqhost::PinEntry>& pins) {
    if (token.quoted) {
        const std::vector<Token> again = tqhost::scenario::tokenize(tqhost::quotedText(token.text));
        if (again.size() != 1 || !again[0].quoted || again[0].text != token.text || !again[0].suffix.empty())
            fail("a quoted text does not read back from quotedText", line);
    } else if (token.text.empty() || token.text != line.substr(token.begin, token.end - token.begin)) {
        fail("a bare token is not the line's bytes", line);
    }

    const std::string echoed = tqhost::echoText(token.text);
    for (char c : echoed)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) fail("echoText shows a control byte", line);
    const std::vector<Token> shown = tqhost::scenario::tokenize(echoed);
    const bool cut = echoed.size() >= 3 && echoed.compare(echoed.size() - 3, 3, "\u2026") == 0 && echoed[echoed.size() - 4] == '"';
    if (shown.size() != 1 || !shown[0].quoted || shown[0].suffix != (cut ? "\u2026" : "") ||
        token.text.compare(0, shown[0].text.size(), shown[0].text) != 0 ||
        (!cut && shown[0].text != token.text))
        fail("echoText does not show a prefix of the token", line);

    refusedOrDone(line, "parsePin", [&] {
        const tqhost::scenario::PinRef ref = tqhost::scenario::parsePin(token, pins);
        if (ref.table < 0 || static_cast<size_t>(ref.table) >= pins.size()) fail("parsePin left the table", line);
        if (ref.sample && (*ref.sample >= static_cast<size_t>(tqhost::scenario::kMaxBlockSize) ||
                           pins[ref.table].datatype != DT_FSAMPLE))
            fail("parsePin took a sample index it should refuse", line);
    });
    // One number pin per token, picked by where the token stands.
    const tqhost::PinEntry& pin = pins[token.begin % (pins.size() - 1)];
    if (pin.datatype != DT_STRING)
        refusedOrDone(line, "parseValue", [&] {
            if (!fits(tqhost::scenario::parseValue(token, pin), pin)) fail("a value does not fit " + pin.name, line);
        });
    refusedOrDone(line, "parseStatus", [&] { tqhost::scenario::parseStatus(token); });
    refusedOrDone(line, "readWhole", [&] {
        const long long value = tqhost::readWhole(token.text, "fuzz", -5, 4294967295LL);
        if (value < -5 || value > 4294967295LL) fail("readWhole left its range", line);
    });
    refusedOrDone(line, "readFinite", [&] {
        const double value = tqhost::readFinite(token.text, "fuzz", 1, 1e7);
        if (!(value >= 1 && value <= 1e7)) fail("readFinite left its range", line);
    });
}

}  // namespace

// Tokens past this many in one input are only tokenized: each check of one
// throws a dozen exceptions, which sanitized builds make slow.
constexpr int kCheckedTokens = 16;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<tqhost::PinEntry> pins = pinTable();
    int checked = 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        std::vector<Token> tokens;
        try {
            tokens = tqhost::scenario::tokenize(line);
        } catch (const HostError&) {
            continue;
        }
        size_t previousEnd = 0;
        for (const Token& token : tokens) {
            if (token.begin < previousEnd || token.begin >= token.end || token.end > line.size())
                fail("tokens out of order or outside the line", line);
            previousEnd = token.end;
            if (++checked <= kCheckedTokens) checkToken(token, line, pins);
        }
    }
    return 0;
}
