// The names of the protocol's codes, as the host prints them.
#pragma once

#include <cstdint>
#include <string>

namespace tqhost {

std::string directionName(int32_t direction);  // "DR_IN", "DR_OUT" or the number
std::string datatypeName(int32_t datatype);    // "DT_REAL", ... or the number
std::string statusName(int32_t status);        // "one-shot", "streaming", "stopped" or the number
std::string flagsText(int32_t flags);          // "0x404 (IO_FLAG_4|IO_UI_COMMUNICATION)"

}  // namespace tqhost
