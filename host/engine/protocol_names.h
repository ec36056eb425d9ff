// The names of the protocol's codes, as the host prints them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tqhost {

std::string directionName(int32_t direction);  // "DR_IN", "DR_OUT" or the number
std::string datatypeName(int32_t datatype);    // "DT_REAL", ... or the number
std::string statusName(int32_t status);        // "one-shot", "streaming", "stopped" or the number
// Pin flags, as text and JSON both show them.
std::string flagsText(int32_t flags);                // "0x404 (IO_FLAG_4|IO_UI_COMMUNICATION)"
std::string flagsHex(int32_t flags);                 // "0x404"
std::vector<std::string> flagNames(int32_t flags);  // {"IO_FLAG_4", "IO_UI_COMMUNICATION"}, unnamed bits in hex

}  // namespace tqhost
