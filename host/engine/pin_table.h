// What the host learns from a pack without running anything: catalogue rows
// and pin tables.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/base/host_error.h"
#include "host/base/text.h"
#include "host/engine/protocol_names.h"
#include "se_sdk2/protocol.h"

namespace tqhost {

// The result type of the host callback, as the protocol declares it.
using HostResult = decltype(std::declval<HostCallback>()(nullptr, 0, 0, 0, nullptr, 0.0f));

// One row of a pack's catalogue (getModuleProperties).
struct ModuleInfo {
    uint32_t index = 0;
    std::string name;
    std::string id;
    std::string about;
    int32_t flags1 = 0;
    int32_t flags2 = 0;
    int32_t sdkVersion = 0;
};

// One entry of a module's pin table (DM_PIN_PROPERTIES).
struct PinEntry {
    int tableIndex = 0;  // also the GUI pin index
    std::string name;
    int32_t direction = DR_IN;
    int32_t datatype = DT_REAL;
    int32_t flags = 0;
    std::optional<std::string> defaultValue;
    std::optional<std::string> listItems;
    void* variableAddress = nullptr;  // member of the instance that answered the query
    int dspIndex = -1;                // position among the DSP pins; -1 for a GUI-only pin

    bool isDspPin() const { return dspIndex >= 0; }
    bool isGuiPin() const { return (flags & IO_UI_COMMUNICATION) != 0; }
};

// A table entry is a DSP pin when it lacks IO_UI_COMMUNICATION or has IO_UI_DUAL.
bool isDspPinEntry(int32_t flags);

// One item of a list pin's text "name=N,name=N,...": the item, its name and
// the text of its number (`hasNumber` false, and the name the whole item,
// when it holds no '=').
struct ListItem {
    std::string_view text;
    std::string_view name;
    std::string_view number;
    bool hasNumber = false;
};
// The items between the commas, an empty text being one empty item.
std::vector<ListItem> splitListItems(std::string_view items);
// The numbers of a list text, item by item up to the first that is not
// text=N (a whole number); then a reason in `problem`.
std::vector<long long> listValues(std::string_view items, std::string& problem);

// Asks DM_PIN_PROPERTIES for entry `index` into the record; the module's answer.
using PinQuery = std::function<int32_t(int32_t index, SEPinProperties* record)>;

// Queries entries 0, 1, 2, ... until the module answers 0, clearing the
// record before each query, and numbers the DSP pins.
std::vector<PinEntry> readPinTable(const PinQuery& query);

// The address as a host-callback result; HostError when it does not fit.
HostResult addressResult(const void* address);

// The table index of the pin called `name`; HostError when there is none or
// when several pins share the name (they must then be named by index).
int findPin(const std::vector<PinEntry>& pins, std::string_view name);
// The table index written as a number; HostError when the table has no such entry.
int pinIndex(const std::vector<PinEntry>& pins, std::string_view number);

}  // namespace tqhost
