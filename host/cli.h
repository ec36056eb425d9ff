// The verbs of the tqhost command line, callable in-process for tests.
//   tqhost list LIB                the catalogue
//   tqhost pins LIB MODULE         the pin table of one module (id or index)
//   tqhost run LIB SCRIPT...       scenarios (see script.h)
// Exit codes: 0 ok, 1 an expectation failed, 2 usage, load or script error.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "host/library.h"

namespace tqhost {

void printCatalogue(const Library& library, std::ostream& out);
void printPins(const Library& library, const ModuleInfo& module, std::ostream& out);

int runTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tqhost
