// The engine of `tqhost doc`, shared with the tests: the module reference.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "host/engine/library.h"

namespace tqhost {

// Where the reference links to the example scenarios, from its own folder,
// unless told otherwise: the examples folder beside it, as in the repository
// and in the release package.
inline constexpr const char* kExamplesBeside = "../examples";

// The module reference, file name (relative to the output folder) to content:
// "modules.md", "modules.html" and the pictures. `unreadable`: the modules
// whose DSP half a child could not make (index to why), whose pin tables are
// not asked for. `examples`: the link from the output folder to the example
// scenarios' folder.
std::map<std::string, std::string> buildReference(const Library& library,
                                                  const std::map<uint32_t, std::string>& unreadable = {},
                                                  const std::string& examples = kExamplesBeside);

// The file by which doc marks a folder as its own; it lists doc's files there.
constexpr const char* kReferenceMarker = ".tqhost-doc";

// Writes the files (name relative to the folder, content) into `folder`, all
// put in place together (writeOwnedFolder of output_file.h): a new or empty
// folder, or one doc wrote; any other is refused, and a failure on the way
// leaves the folder as it was.
void writeReference(const std::string& folder, const std::map<std::string, std::string>& files);

}  // namespace tqhost
