// The scenario language of `tqhost run`: one command per line, driving a
// DSP half and a GUI half of the pack's modules (and named ones beside them)
// and checking what they do.
// Its reference for users is `tqhost help run` (its list of commands comes
// from the table of commands) and examples/scenarios.md; the commands
// themselves are the table commands() in runner.cpp (the interpreter, runner.h).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "host/base/exit_code.h"
#include "host/engine/library.h"

namespace tqhost {

// Runs a scenario. Results of print, clock, log and dispatch go to `out`;
// failed expectations and module faults go to `err` as "NAME:LINE: message"
// and the run goes on (exit code 1 at the end); a line that cannot be carried
// out stops the run there (exit code 2), and so does a scenario without commands.
int runScript(const Library& library, std::istream& script, const std::string& scriptName, std::ostream& out,
              std::ostream& err);

// Runs a scenario in record mode: every expect line's last argument becomes
// what the module did, in `lines` (the whole scenario, line by line). Exit
// code 2 when a line could not be carried out or recorded, 1 when the module
// made a protocol fault, else 0.
int recordScript(const Library& library, std::istream& script, const std::string& scriptName, std::ostream& out,
                 std::ostream& err, std::vector<std::string>& lines);

namespace scenario {

// The commands with what each does, a line a form, for `tqhost help run`.
std::string commandReference();
// The command words, in the table's order.
std::vector<std::string> commandNames();

}  // namespace scenario

}  // namespace tqhost
