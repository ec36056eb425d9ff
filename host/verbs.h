// The verbs of tqhost, one source file each (verb_*.cpp). Each takes the
// command line after the tool's name, the verb first.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tqhost {

int validateVerb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The child side of validate: tqhost --child validate LIB INDEX SEED MODE ITEMS...
// (`args` starts at LIB).
int validateChild(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tqhost
