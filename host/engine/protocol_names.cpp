/*
 * Translates the protocol's integer codes and flag words into text for output. Codes without a
 * name come out as numbers instead of raising an error, so whatever a module answers can still be
 * printed. For flags, flagNames splits the word into names, and flagsText joins them behind the
 * hex form.
 */
#include "host/engine/protocol_names.h"

#include <cstdio>

#include "se_sdk2/protocol.h"

namespace tqhost {

std::string directionName(int32_t direction) {
    switch (direction) {
        case DR_IN: return "DR_IN";
        case DR_OUT: return "DR_OUT";
    }
    return std::to_string(direction);
}

std::string datatypeName(int32_t datatype) {
    switch (datatype) {
        case DT_LIST: return "DT_LIST";
        case DT_STRING: return "DT_STRING";
        case DT_BOOLEAN: return "DT_BOOLEAN";
        case DT_FSAMPLE: return "DT_FSAMPLE";
        case DT_REAL: return "DT_REAL";
        case DT_INTEGER: return "DT_INTEGER";
    }
    return std::to_string(datatype);
}

std::string statusName(int32_t status) {
    switch (status) {
        case PS_STOPPED: return "stopped";
        case PS_ONE_SHOT: return "one-shot";
        case PS_STREAMING: return "streaming";
    }
    return std::to_string(status);
}

std::string flagsHex(int32_t flags) {
    char hex[16];
    // The cast makes a negative word print as its bit pattern, -1 as 0xFFFFFFFF. The longest text
    // needs 11 bytes with its terminator.
    std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(flags));
    return hex;
}

std::vector<std::string> flagNames(int32_t flags) {
    static constexpr struct {
        int32_t bit;
        const char* name;
    } kFlags[] = {{IO_FLAG_4, "IO_FLAG_4"},         {IO_AUTO_REPEAT, "IO_AUTO_REPEAT"},
                  {IO_PRIVATE, "IO_PRIVATE"},       {IO_UI_COMMUNICATION, "IO_UI_COMMUNICATION"},
                  {IO_UI_DUAL, "IO_UI_DUAL"},       {IO_PATCH_STORE, "IO_PATCH_STORE"}};
    std::vector<std::string> names;
    int32_t rest = flags;
    for (const auto& flag : kFlags) {
        if ((flags & flag.bit) == 0) continue;
        names.push_back(flag.name);
        rest &= ~flag.bit;
    }
    // Bits left over after the named ones are taken out go into one last item together, so no set
    // bit is lost.
    if (rest != 0) names.push_back(flagsHex(rest));
    return names;
}

std::string flagsText(int32_t flags) {
    std::string names;
    for (const std::string& name : flagNames(flags)) (names += names.empty() ? "" : "|") += name;
    // With no bit set there are no names, and the text is plain "0x0" without parentheses.
    return names.empty() ? flagsHex(flags) : flagsHex(flags) + " (" + names + ")";
}

}  // namespace tqhost
