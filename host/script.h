// The scenario language of `tqhost run`: one command per line, driving one
// DSP half and one GUI half of the pack's modules and checking what they do.
//
//   # comment                      text after # (outside quotes) is ignored
//   dsp MODULE | gui MODULE        create a half (id or catalogue index); it becomes current
//   use dsp | use gui              make the other half current
//   samplerate RATE | blocksize N  DM_SET_SAMPLE_RATE, DM_SET_BLOCK_SIZE
//   open | close                   DM_OPEN; DM_CLOSE or GM_CLOSE of the current half
//   set PIN VALUE                  DSP: write the bound member (audio: fill, PIN[i]: one sample);
//                                  GUI: write the cell and send GM_PIN_VALUE_CHANGED
//   status PIN one-shot|streaming|stopped|N   EV_PIN_STATUS at the current clock
//   connect PIN yes|no             answer of HM_IS_CONNECTED
//   process N                      run N frames (events split the blocks)
//   echo none|immediate|deferred   how the GUI half's own writes come back to it
//   initialise [N]                 GM_INITIALISE with index N (default 0)
//   tick [N]                       up to N ticks (default 1) while ticks are on
//   dispatch OPCODE [INDEX [VALUE [FLOAT]]]   a raw dispatcher call; prints the result
//   clock N                        start the sample clock at N (0 to 4294967295), before open
//   print PIN | clock | log [clear]
//   expect PIN VALUE               numbers within 1e-5 (relative), texts exactly;
//                                  audio: PIN[i], or every sample of the last block
//   expect-status PIN STATUS|none  the last status the module reported for PIN
//   expect-sleeping yes|no
//   expect-ticking yes|no
//   expect-allocations N           heap allocations in DSP calls since DM_OPEN,
//                                  DM_OPEN and DM_CLOSE not counted
//
// PIN is a pin name in double quotes ("MULTIPLY"), a bare name without
// spaces, or a table index. VALUE is a number, yes/no, a list entry's name,
// or (text pins) any word or quoted text with \" \\ \n \t escapes.
#pragma once

#include <iosfwd>
#include <string>

#include "host/library.h"

namespace tqhost {

enum ExitCode { kExitOk = 0, kExitExpectationFailed = 1, kExitUsage = 2 };

// Runs a scenario. Results of print, clock, log and dispatch go to `out`;
// failed expectations and module faults go to `err` as "NAME:LINE: message"
// and the run goes on (exit code 1 at the end); a line that cannot be carried
// out stops the run there (exit code 2), and so does a scenario without commands.
int runScript(const Library& library, std::istream& script, const std::string& scriptName, std::ostream& out,
              std::ostream& err);

}  // namespace tqhost
