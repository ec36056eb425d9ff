/*
 * Puts into words how two snapshots of the floating-point controls differ, register by register,
 * with old and new values in hex. The text is empty when nothing but sticky exception flags
 * changed.
 */
#include "host/platform/processor_state.h"

#include <cstdio>

namespace tqhost {

namespace {

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

}  // namespace

std::string describeChange(const ProcessorState& before, const ProcessorState& after) {
    std::string changes;
    auto add = [&](const char* what, uint32_t from, uint32_t to) {
        if (from == to) return;
        changes += std::string(changes.empty() ? "" : ", ") + what + " " + hex(from) + " became " + hex(to);
    };
    add("MXCSR", before.mxcsr & ~kMxcsrFlags, after.mxcsr & ~kMxcsrFlags);
    // This bit lies outside the masked flags, so a change in it has already added the MXCSR entry
    // that the note follows.
    if ((before.mxcsr ^ after.mxcsr) & kMxcsrFlushToZero)
        changes += (after.mxcsr & kMxcsrFlushToZero) ? " (flush-to-zero set)" : " (flush-to-zero cleared)";
    if ((before.mxcsr ^ after.mxcsr) & kMxcsrDenormalsAreZero)
        changes += (after.mxcsr & kMxcsrDenormalsAreZero) ? " (denormals-are-zero set)" : " (denormals-are-zero cleared)";
    add("the x87 control word", before.x87Control, after.x87Control);
    return changes;
}

}  // namespace tqhost
