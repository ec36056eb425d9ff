// A module's pin table as data: one row per pin, in table order, plus the
// members the rows are bound to.
#pragma once

#include <cstdint>
#include <span>

#include "se_sdk2/protocol.h"

struct PinInfo {
    const char* name;
    Direction direction;
    Datatype datatype;
    int32_t flags = 0;
    const char* defaultValue = nullptr;
    const char* listItems = nullptr;
};

// Fills `props` from row `index` of `table`; `members` is empty or holds one
// bound member address (or null) per row. Fields a row leaves unset keep the
// caller's values. Returns false, touching nothing, for an index outside the table.
inline bool describePin(std::span<const PinInfo> table, int32_t index, SEPinProperties* props,
                        std::span<void* const> members = {}) noexcept {
    if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return false;
    const PinInfo& row = table[static_cast<std::size_t>(index)];
    if (static_cast<std::size_t>(index) < members.size() && members[index] != nullptr)
        props->variableAddress = members[index];
    props->direction = row.direction;
    props->datatype = row.datatype;
    props->name = row.name;
    if (row.defaultValue != nullptr) props->defaultValue = row.defaultValue;
    if (row.listItems != nullptr) props->listItems = row.listItems;
    if (row.flags != 0) props->flags = row.flags;
    return true;
}
