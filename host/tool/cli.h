// The command line of tqhost, callable in-process for tests:
//   tqhost list LIB [--json]             the catalogue, with modules whose halves cannot be created marked
//   tqhost pins LIB MODULE [--json]      the pin table of one module (id, name or index)
//   tqhost run LIB SCENARIO...           scenarios (see script.h, examples/scenarios.md)
//   tqhost validate LIB [options]        the battery of checks (see validate_checks.h)
// The pack is first loaded by a child process, so a broken pack ends in a
// one-line error. Exit codes: 0 ok, 1 an expectation or check failed, 2
// usage, load or scenario error.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tqhost {

int runTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The exit code once everything is written: `code`, or 2 with a line on
// `err` when writing `out` failed (a full disk, a closed pipe).
int exitAfterFlush(int code, std::ostream& out, std::ostream& err);

}  // namespace tqhost
