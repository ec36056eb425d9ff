#include "host/engine/pin_table.h"

#include <cstdio>
#include <cstring>

#include "host/base/numbers.h"
#include "host/base/text.h"

namespace tqhost {

namespace {

// A table longer than this is taken as a module that never answers 0.
constexpr int kMaxPinTableEntries = 4096;

std::optional<std::string> optionalText(const char* text) {
    if (text == nullptr) return std::nullopt;
    return std::string(text);
}

}  // namespace

bool isDspPinEntry(int32_t flags) {
    return (flags & IO_UI_COMMUNICATION) == 0 || (flags & IO_UI_DUAL) != 0;
}

std::vector<PinEntry> readPinTable(const PinQuery& query) {
    std::vector<PinEntry> pins;
    int dspIndex = 0;
    for (int index = 0;; ++index) {
        if (index == kMaxPinTableEntries)
            throw HostError("the pin table does not end: DM_PIN_PROPERTIES still answers at index " +
                            std::to_string(index));
        SEPinProperties props;
        std::memset(&props, 0, sizeof props);
        if (query(index, &props) == 0) break;
        PinEntry pin;
        pin.tableIndex = index;
        pin.name = props.name != nullptr ? props.name : "";
        pin.direction = props.direction;
        pin.datatype = props.datatype;
        pin.flags = props.flags;
        pin.defaultValue = optionalText(props.defaultValue);
        pin.listItems = optionalText(props.listItems);
        pin.variableAddress = props.variableAddress;
        pin.dspIndex = isDspPinEntry(props.flags) ? dspIndex++ : -1;
        pins.push_back(std::move(pin));
    }
    return pins;
}

// The views point into the caller's text, which must outlive them. "a=1,b" gives "a=1" and then
// "b"; a trailing comma gives one more, empty item.
std::vector<ListItem> splitListItems(std::string_view items) {
    std::vector<ListItem> split;
    while (true) {
        ListItem item;
        item.text = items.substr(0, items.find(','));
        const size_t equals = item.text.find('=');
        item.hasNumber = equals != std::string_view::npos;
        // Without '=' the position is npos and substr takes the whole item. With several, the
        // first one splits, so "a=b=3" has the number text "b=3".
        item.name = item.text.substr(0, equals);
        if (item.hasNumber) item.number = item.text.substr(equals + 1);
        split.push_back(item);
        // An item as long as what remains had no comma after it, so it is the last. Otherwise a
        // comma follows, and removing size + 1 characters cannot overrun.
        if (item.text.size() == items.size()) return split;
        items.remove_prefix(item.text.size() + 1);
    }
}

// On success problem is left untouched, so the caller should pass it in empty. "Low=0,High"
// returns {0} and names "High" in problem.
std::vector<long long> listValues(std::string_view items, std::string& problem) {
    std::vector<long long> values;
    for (const ListItem& item : splitListItems(items)) {
        const auto value = item.hasNumber ? integerText(item.number) : std::nullopt;
        if (item.name.empty() || !value) {
            problem = "the list item " + quotedText(item.text) + " is not text=N";
            return values;
        }
        values.push_back(*value);
    }
    return values;
}

HostResult addressResult(const void* address) {
    const auto bits = reinterpret_cast<uintptr_t>(address);
    // Compiled in only where a pointer is wider than the result. There the limit keeps a narrowed
    // address from turning negative in a signed 32-bit result.
    if constexpr (sizeof(uintptr_t) > sizeof(HostResult)) {
        if (bits > 0x7FFFFFFFu) throw HostError("an address above 2 GiB does not fit in a host-callback result");
    }
    return static_cast<HostResult>(static_cast<intptr_t>(bits));
}

int findPin(const std::vector<PinEntry>& pins, std::string_view name) {
    int found = -1;
    for (const PinEntry& pin : pins) {
        if (pin.name != name) continue;
        if (found >= 0)
            throw HostError("pin name " + echoText(name) + " is used by pins " +
                            std::to_string(found) + " and " + std::to_string(pin.tableIndex) +
                            "; name the pin by its index");
        found = pin.tableIndex;
    }
    if (found < 0) throw HostError("no pin named " + echoText(name));
    return found;
}

int pinIndex(const std::vector<PinEntry>& pins, std::string_view number) {
    if (pins.empty()) throw HostError("no pin " + echoText(number) + ": the module has no pins");
    return static_cast<int>(readWhole(number, "pin index", 0, static_cast<long long>(pins.size()) - 1));
}

}  // namespace tqhost
