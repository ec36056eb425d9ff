// tqhost run LIB SCENARIO...: plays each scenario against the pack.
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "host/base/output_file.h"
#include "host/engine/gui_instance.h"
#include "host/engine/library.h"
#include "host/scenario/script.h"
#include "host/tool/verbs.h"

namespace tqhost {

namespace {

const std::string kUsage = std::string(
    "usage: tqhost run [--record] LIB SCENARIO...\n"
    "  Plays each scenario file against the pack and reports its expectations; with several, a last\n"
    "  line counts them. A scenario that cannot be read, or stops at a line it cannot carry out, is an\n"
    "  error for that scenario only.\n"
    "  --record   write each scenario back with the last argument of every expect line replaced by\n"
    "             what the module did (golden files); a scenario that stops or faults is left as it was.\n"
    "             Write expect PIN ? to be recorded; a plain run takes ? as the value: on a number pin\n"
    "             it is none, and the scenario stops; on a text pin it is the text \"?\"\n"
    "exit codes: 0 every expectation held, 1 one failed (or a module fault), 2 usage, load or scenario error\n"
    "\n"
    "THE SCENARIO LANGUAGE (examples/scenarios.md has it with examples)\n"
    "One command per line; # starts a comment outside quotes. PIN is a pin name in double quotes\n"
    "(\"AUDIO IN\"), a bare name without spaces, or a table index; an audio pin's sample is PIN[i].\n"
    "VALUE is a number, yes/no (also true/false, on/off), a list entry's name, or for text pins any word\n"
    "or a quoted text with the escapes \\\" \\\\ \\n \\t \\r \\xNN (a text of several words goes in quotes; text\n"
    "right after a closing quote is refused, but for PIN[i]). MODULE is an id, a name or a catalogue index.\n"
    "Lines end in LF or CRLF; a UTF-8 byte-order mark before the first line is skipped (--record keeps both).\n"
    "A name that several pins share (the float label's 16 \"Float\") is refused: give the index.\n"
    "A DSP input starts at its default (else 0 or empty); a GUI pin without a default starts unset (a\n"
    "text empty, a number the host's poison), as do DSP outputs until the module writes them; print\n"
    "shows such a pin as unset, expect on it fails and --record refuses it.\n"
    "  dsp MODULE | gui MODULE       create a half (the old one of that kind is closed); it becomes current\n"
    "  use dsp | use gui             make the other half current\n"
    "  samplerate RATE               DM_SET_SAMPLE_RATE\n"
    "  blocksize N                   DM_SET_BLOCK_SIZE: the most frames one process call gets\n"
    "                                (neither is sent before: the half keeps its record's rate and\n"
    "                                block size, 44100 Hz and 1024 frames for this pack's modules)\n"
    "  open                          DM_OPEN of the DSP half\n"
    "  close                         DM_CLOSE or GM_CLOSE of the current half\n"
    "  set PIN VALUE                 DSP: write the bound member (an audio pin: every sample of its buffer;\n"
    "                                PIN[i]: one sample); GUI: write the cell and send GM_PIN_VALUE_CHANGED\n"
    "  set PIN sine FREQ [AMP [PHASE]]   audio input: AMP (1) x sin(2 pi FREQ n / rate + PHASE radians (0))\n"
    "  set PIN ramp FROM TO          audio input: FROM to TO over the frames of the next process, then TO\n"
    "  set PIN impulse               audio input: 1 at the next sample, then 0\n"
    "  set PIN noise SEED            audio input: white noise in [-1, 1), the same for the same SEED\n"
    "  load PIN FILE.csv             audio input: the file's numbers (fields and rows in order), then 0;\n"
    "                                a relative FILE is taken from the scenario's folder\n"
    "                                (signals count from the clock at which they are set, at any block size)\n"
    "  status PIN one-shot|streaming|stopped|N   EV_PIN_STATUS for the pin at the current clock\n"
    "  connect PIN yes|no            what HM_IS_CONNECTED answers for the pin (default no)\n"
    "  process N                     run N frames: blocks of at most the block size, each split where a\n"
    "                                queued event falls, the event delivered at its clock; no process call\n"
    "                                while the module sleeps (an event wakes it); process 0 delivers the\n"
    "                                events due now; an event due at the clock where process stops\n"
    "                                waits for the next process (a switch at 5000 after process 5000)\n"
    "  echo ") + echoChoices() + "\n" +
    "                                how the GUI half's own writes come back to it: none, not at all;\n"
    "                                immediate, at once, from inside the write, for every write; deferred,\n"
    "                                after the host's call into the module returns; held, at the next\n"
    "                                deliver. A deferred or held echo sends one report per write or one\n"
    "                                per pin for all its writes, for changes only or for every write (also\n"
    "                                one that leaves the value as it was); per-write changes if not given\n"
    "  deliver                       send the reports a held echo holds, in order; the writes their\n"
    "                                handling makes are held for the next deliver\n" +
    "  initialise [N]                GM_INITIALISE with index N (0)\n"
    "  tick [N [every MS]]           up to N GM_TICK (1), stopping when the module switches ticks off;\n"
    "                                with every, the millisecond clock moves on MS before each tick\n"
    "  time [MS] | wait MS           set the millisecond clock the GUI halves read (it starts at 0 and\n"
    "                                moves only so), or move it on MS; time alone prints it\n"
    "  dispatch OPCODE [INDEX [VALUE [FLOAT]]]   a raw dispatcher call to the current half, by opcode\n"
    "                                name (DM_OPEN, GM_HOOK_12, ...); prints the result\n"
    "  print PIN                     print the value (an audio pin: the samples of the last block)\n"
    "  clock                         print the sample clock\n"
    "  clock N                       start the sample clock at N (0 to 4294967295), before open\n"
    "  log | log clear               print every call and request so far, with arguments, results,\n"
    "                                clock and heap calls (of a long run, the latest 32768 or more,\n"
    "                                after a line counting those not kept); or forget them\n"
    "  expect PIN VALUE              numbers agree within 1e-5 x max(1, |VALUE|), texts exactly; an audio\n"
    "                                pin without [i]: every sample of the last processed block\n"
    "  expect-status PIN STATUS|none the last status the module reported for the pin\n"
    "  expect-sleeping yes|no        whether the module asked to sleep and no event woke it since\n"
    "  expect-ticking yes|no         whether the GUI half has ticks switched on\n"
    "  expect-allocations N          heap allocations in DSP calls since DM_OPEN, DM_OPEN and DM_CLOSE\n"
    "                                not counted (not checked in builds that cannot count)\n"
    "A failed expect or a module's protocol fault is reported as NAME:LINE: message and the run goes on\n"
    "(exit 1); a line that cannot be carried out stops the scenario (exit 2).\n";

// Records the scenario and writes it back in its place. The run's last line,
// "NAME: recorded N expectations" (said when the run reached its end: exit
// code 0 or 1), is passed on only once the file holds them.
int recordInPlace(const Library& library, std::ifstream& script, const std::string& name, std::ostream& out,
                  std::ostream& err) {
    std::vector<std::string> lines;
    std::ostringstream said;
    const int result = recordScript(library, script, name, said, err, lines);
    script.close();
    std::string text = said.str();
    if (result == kExitOk) {
        try {
            OutputFile rewritten(name);
            for (const std::string& line : lines) rewritten.stream() << line << '\n';
            rewritten.commit();
            out << text;
            return kExitOk;
        } catch (const HostError& failure) {
            err << "tqhost: " << failure.what() << '\n';
        }
    }
    if (result != kExitUsage) text.erase(text.rfind('\n', text.size() - 2) + 1);  // the line of the end
    out << text;
    return result == kExitOk ? kExitUsage : result;
}

int run(const Arguments& args, std::ostream& out, std::ostream& err) {
    const std::vector<std::string>& words = args.words();
    const bool record = args.has("--record");
    if (words.size() < 2) throw UsageError("give a pack and at least one scenario");
    requireLoadable(words[0]);
    const Library library(words[0]);
    int worst = kExitOk;
    int counts[3] = {0, 0, 0};  // by exit code
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& name = words[i];
        int result = kExitUsage;
        std::error_code ignored;
        std::ifstream script;
        if (std::filesystem::is_directory(name, ignored)) {
            err << "tqhost: " << name << " is a directory, not a scenario\n";
        } else if (script.open(name, std::ios::binary), !script) {  // CRLF ends reach the runner as they are
            err << "tqhost: cannot open scenario " << name << '\n';
        } else if (!record) {
            result = runScript(library, script, name, out, err);
        } else {
            result = recordInPlace(library, script, name, out, err);
        }
        ++counts[result];
        worst = std::max(worst, result);
    }
    if (words.size() > 2)
        out << counted(words.size() - 1, "scenario") << ": " << counts[kExitOk] << " passed, "
            << counts[kExitExpectationFailed] << " failed, " << counts[kExitUsage] << " stopped by an error\n";
    return worst;
}

const OptionSpec kOptions[] = {{"--record", OptionKind::flag}};

}  // namespace

const Verb kRunVerb{"run", kUsage.c_str(), kOptions, &run};

}  // namespace tqhost
