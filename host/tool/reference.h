// The engine of `tqhost doc`, shared with the tests: the module reference.
#pragma once

#include <map>
#include <string>

#include "host/engine/library.h"

namespace tqhost {

// The module reference, file name (relative to the output folder) to content:
// "modules.md" and its pictures.
std::map<std::string, std::string> buildReference(const Library& library);

}  // namespace tqhost
