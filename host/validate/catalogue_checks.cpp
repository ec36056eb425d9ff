/*
 * Checks that a module's catalogue row is well formed and stable, and that unknown instance kinds
 * are refused. Rows are read afresh from the library and copied into strings, then compared with
 * each other and with the row kept from loading. The first violation ends the check by throwing
 * through fail, so later tests may rely on earlier ones.
 */
#include "host/validate/checks.h"

#include <cstring>
#include <string_view>

namespace tqhost::checks {

namespace {

bool hasControlCharacter(std::string_view text, bool lineFeedAllowed) {
    // The cast matters where char is signed: the UTF-8 byte 0xC3 would be -61 and count as below
    // 0x20.
    for (char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && !(lineFeedAllowed && c == '\n')) || c == 0x7F) return true;
    return false;
}

ModuleInfo readCatalogueRow(const Library& library, uint32_t index) {
    ModuleProperties props;
    // Zeroed so that a text the module leaves unset reads as null and is caught below.
    std::memset(&props, 0, sizeof props);
    if (library.getModuleProperties(index, &props) == 0)
        fail("getModuleProperties(" + std::to_string(index) + ") answered 0 on a later call");
    auto text = [&](const char* value, const char* field) {
        // Tested first because building a std::string from null is undefined.
        if (value == nullptr) fail(std::string("getModuleProperties left `") + field + "` null");
        return std::string(value);
    };
    return {index, text(props.name, "name"), text(props.id, "id"), text(props.about, "about"),
            props.flags1, props.flags2, props.sdkVersion};
}

// The index is left out, as it is the caller's argument and not the module's answer.
bool sameRow(const ModuleInfo& a, const ModuleInfo& b) {
    return a.name == b.name && a.id == b.id && a.about == b.about && a.flags1 == b.flags1 &&
           a.flags2 == b.flags2 && a.sdkVersion == b.sdkVersion;
}

}  // namespace

void catalogueRow(CheckContext& c) {
    const ModuleInfo first = readCatalogueRow(c.library, c.module.index);
    if (first.id.empty()) fail("the id is empty");
    if (first.id.find(' ') != std::string::npos || hasControlCharacter(first.id, false))
        fail("the id " + quotedText(first.id) + " holds a space or a control character");
    if (first.name.empty()) fail("the name is empty");
    if (hasControlCharacter(first.name, false)) fail("the name " + quotedText(first.name) + " holds a control character");
    if (hasControlCharacter(first.about, true))
        fail("the about text " + quotedText(first.about) + " holds a control character other than a line feed");
    if (first.sdkVersion <= 0) fail("the SDK version word is " + std::to_string(first.sdkVersion));
    // Three further reads catch a row that changes from call to call.
    for (int call = 0; call < 3; ++call)
        if (!sameRow(readCatalogueRow(c.library, c.module.index), first))
            fail("a later call of getModuleProperties(" + std::to_string(c.module.index) + ") answered another row");
    if (!sameRow(first, c.module)) fail("the row differs from the one read when the pack was loaded");
    // Its own index is skipped, or each module would clash with itself.
    for (const ModuleInfo& other : c.library.modules())
        if (other.index != c.module.index && other.id == first.id)
            fail("the id " + quotedText(first.id) + " is also the id of module " + std::to_string(other.index));
}

void makeModuleKinds(CheckContext& c) {
    // 0 and 3 lie just outside the valid kinds 1 and 2; -1 covers negative values.
    for (int32_t kind : {0, 3, -1}) {
        void* record = c.library.makeModule(c.module.index, kind, nullptr, nullptr);
        if (record != nullptr)
            fail("makeModule(" + std::to_string(c.module.index) + ", kind " + std::to_string(kind) +
                 ") returned a record; only kinds 1 (DSP) and 2 (GUI) make an instance");
    }
}

}  // namespace tqhost::checks
