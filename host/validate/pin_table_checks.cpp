/*
 * Judges the pin table a DSP half reports, first each entry by itself and then the table against
 * other readings of it. pinTableWellFormed needs one half; pinTableStable makes two, has askTwice
 * query each again, then compares the two tables entry by entry. A problem goes to fail, which
 * throws, so a check ends at the first one found. The loops over two tables rely on that: they run
 * only once the sizes are known to match, which keeps their shared index in range.
 */
#include "host/validate/checks.h"

#include <string_view>
#include <vector>

namespace tqhost::checks {

namespace {

// Leaves the member address out, because the callers need opposite things of it: the same address
// from one instance asked twice, different ones from two instances.
bool samePin(const PinEntry& a, const PinEntry& b) {
    return a.name == b.name && a.direction == b.direction && a.datatype == b.datatype && a.flags == b.flags &&
           a.defaultValue == b.defaultValue && a.listItems == b.listItems;
}

// The table of one DSP half asked a second time must match the first, member addresses included.
void askTwice(DspInstance& dsp) {
    std::vector<PinEntry> again = readPinTable([&](int32_t index, SEPinProperties* props) {
        return dsp.dispatch(DM_PIN_PROPERTIES, index, 0, props);
    });
    if (again.size() != dsp.pins().size())
        fail("the pin table has " + std::to_string(dsp.pins().size()) + " entries on the first query and " +
             std::to_string(again.size()) + " on the second");
    for (size_t i = 0; i < again.size(); ++i)
        if (!samePin(again[i], dsp.pins()[i]) || again[i].variableAddress != dsp.pins()[i].variableAddress)
            fail(pinLabel(dsp.pins()[i]) + " is described differently when asked a second time");
}

}  // namespace

void pinTableWellFormed(CheckContext& c) {
    const auto dsp = makeDsp(c);
    for (const PinEntry& pin : dsp->pins()) {
        if (pin.name.empty()) fail("pin " + std::to_string(pin.tableIndex) + " has no name");
        if (pin.direction != DR_IN && pin.direction != DR_OUT)
            fail(pinLabel(pin) + " has the unknown direction " + std::to_string(pin.direction));
        // rfind from position 0 tests only the start of the name, so a datatype counts as known
        // when its name begins with DT_.
        if (datatypeName(pin.datatype).rfind("DT_", 0) != 0)
            fail(pinLabel(pin) + " has the unknown datatype " + std::to_string(pin.datatype));
        std::vector<long long> values;
        if (pin.listItems && pin.datatype == DT_LIST) {
            std::string problem;
            values = listValues(*pin.listItems, problem);
            if (!problem.empty()) fail(pinLabel(pin) + ": " + problem);
        }
        // A missing default is allowed, and any text will do for a string pin, so neither has
        // anything to parse.
        if (!pin.defaultValue || pin.datatype == DT_STRING) continue;
        const std::string& text = *pin.defaultValue;
        const bool parses = pin.datatype == DT_REAL || pin.datatype == DT_FSAMPLE ? numberText(text).has_value()
                                                                                 : integerText(text).has_value();
        if (!parses)
            fail(pinLabel(pin) + " (" + datatypeName(pin.datatype) + ") has the default " + quotedText(text) +
                 ", which is not a " + (pin.datatype == DT_REAL || pin.datatype == DT_FSAMPLE ? "number" : "whole number"));
    }
}

void pinTableStable(CheckContext& c) {
    // Both halves stay alive until the end; if the first were destroyed earlier, the second could
    // reuse its memory and show equal addresses without sharing anything.
    auto firstHalf = makeDsp(c);
    auto secondHalf = makeDsp(c);
    DspInstance& first = *firstHalf;
    DspInstance& second = *secondHalf;
    askTwice(first);
    askTwice(second);
    if (first.pins().size() != second.pins().size())
        fail("two instances have pin tables of " + std::to_string(first.pins().size()) + " and " +
             std::to_string(second.pins().size()) + " entries");
    for (size_t i = 0; i < first.pins().size(); ++i) {
        const PinEntry& a = first.pins()[i];
        const PinEntry& b = second.pins()[i];
        if (!samePin(a, b)) fail(pinLabel(a) + " is described differently by a second instance");
        // Null is exempt, as two pins without an address would otherwise compare equal.
        if (a.variableAddress != nullptr && a.variableAddress == b.variableAddress)
            fail(pinLabel(a) + " is bound to the same member address in two instances; the instances share its value");
    }
}

}  // namespace tqhost::checks
