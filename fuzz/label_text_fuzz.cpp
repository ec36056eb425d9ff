// The label engine's text rules against plain readings of their comments:
//   - tq::labels::listField on three lists made of the input, at every
//     position 1 to 17, against a split of the list into std::string fields
//     at every comma, each cut to its first 100 characters;
//   - tq::labels::formatDecimals on each list and on the "%f" text of the
//     input's float, for counts of decimals around every boundary of the rule
//     and one from the input, against a character-by-character walk of the text;
//   - tq::labels::floatLabelText against the same label built with the C
//     library: snprintf("%f") of the float widened to double, strtoll for the
//     "Decimals" field, then the walk above and the split fields.
// The lists are read in place from exactly sized heap copies, so ASan sees
// any read past their ends. Any difference aborts with both results.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/c_library_atof.h"
#include "host/engine/pin_table.h"
#include "modules/labels/float_label.h"
#include "modules/labels/label_engine.h"

namespace {

using fuzz::referenceAtoi;
using tq::labels::kFieldLimit;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "label_text_fuzz: %s\n", message.c_str());
    std::abort();
}

std::string quoted(std::string_view text) { return "\"" + tqhost::escapeText(text) + "\""; }

// A list split at every comma into its fields.
std::vector<std::string> referenceSplit(std::string_view list) {
    std::vector<std::string> fields(1);
    for (char c : list) {
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// Field p (from 1) of a split list, cut to its first 100 characters; empty past the last one.
std::string referenceField(const std::vector<std::string>& fields, int32_t position) {
    const std::size_t index = static_cast<std::size_t>(position - 1);
    return index < fields.size() ? fields[index].substr(0, kFieldLimit) : std::string();
}

// The cut of a "%f" text, one character at a time: nothing for d < 0; the
// characters before the first point; at the point, stop for d = 0, else the
// point and up to d characters after it. The first 100 characters only.
std::string referenceCut(std::string_view full, int32_t decimals) {
    if (decimals < 0) return {};
    const std::size_t limit = full.size() < kFieldLimit ? full.size() : kFieldLimit;
    std::string cut;
    std::size_t i = 0;
    while (i < limit && full[i] != '.') cut += full[i++];
    if (i == limit || decimals == 0) return cut;
    cut += full[i++];
    for (int32_t copied = 0; i < limit && copied < decimals; ++copied) cut += full[i++];
    return cut;
}

void checkFields(std::string_view list) {
    const std::vector<std::string> fields = referenceSplit(list);
    for (int32_t position = 1; position <= tq::labels::kInputCount + 1; ++position) {
        const std::string_view ours = tq::labels::listField(list, position);
        const std::string expected = referenceField(fields, position);
        if (ours != expected)
            fail("listField(" + quoted(list) + ", " + std::to_string(position) + ") = " + quoted(ours) + ", expected " +
                 quoted(expected));
    }
}

// Counts of decimals around every boundary of the rule; the input adds one of its own.
constexpr int32_t kDecimals[] = {INT32_MIN, -2, -1, 0, 1, 2, 5, 6, 7, 9, 98, 99, 100, 101, INT32_MAX};

void checkCuts(std::string_view full, int32_t ownDecimals) {
    int32_t counts[std::size(kDecimals) + 1];
    std::copy(std::begin(kDecimals), std::end(kDecimals), counts);
    counts[std::size(kDecimals)] = ownDecimals;
    for (int32_t decimals : counts) {
        const std::string_view ours = tq::labels::formatDecimals(full, decimals);
        const std::string expected = referenceCut(full, decimals);
        if (ours != expected)
            fail("formatDecimals(" + quoted(full) + ", " + std::to_string(decimals) + ") = " + quoted(ours) +
                 ", expected " + quoted(expected));
    }
}

// An exactly sized heap copy of a text.
std::unique_ptr<char[]> heapCopy(const std::string& text) {
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.data(), text.size());
    return copy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const auto bits = in.ConsumeIntegral<uint32_t>();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    const int32_t position = in.ConsumeIntegralInRange<int32_t>(1, tq::labels::kInputCount);
    const int32_t decimals = in.ConsumeIntegralInRange<int32_t>(-3, 120);
    const std::string texts[3] = {in.ConsumeRandomLengthString(), in.ConsumeRandomLengthString(),
                                  in.ConsumeRemainingBytesAsString()};
    std::unique_ptr<char[]> copies[3];
    std::string_view lists[3];
    for (int k = 0; k < 3; ++k) {
        copies[k] = heapCopy(texts[k]);
        lists[k] = std::string_view(copies[k].get(), texts[k].size());
        checkFields(lists[k]);
        checkCuts(lists[k], decimals);
    }

    char full[64];
    std::snprintf(full, sizeof full, "%f", static_cast<double>(value));
    checkCuts(full, decimals);

    const std::string expected = referenceField(referenceSplit(lists[0]), position) +
                                 referenceCut(full, referenceAtoi(referenceField(referenceSplit(lists[2]), position))) +
                                 referenceField(referenceSplit(lists[1]), position);
    const std::string ours = tq::labels::floatLabelText(lists[0], lists[1], lists[2], position, value);
    if (ours != expected)
        fail("floatLabelText(" + quoted(lists[0]) + ", " + quoted(lists[1]) + ", " + quoted(lists[2]) + ", " +
             std::to_string(position) + ", " + full + " (bits " + std::to_string(bits) + ")) = " + quoted(ours) +
             ", expected " + quoted(expected));
    if (ours.size() > 3 * kFieldLimit) fail("a label of " + std::to_string(ours.size()) + " characters");
    return 0;
}
