// The exit codes of tqhost and of the child processes it starts: every verb,
// a scenario run and a validator child end with one of them.
#pragma once

namespace tqhost {

enum ExitCode { kExitOk = 0, kExitExpectationFailed = 1, kExitUsage = 2 };

}  // namespace tqhost
