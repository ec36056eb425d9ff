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

// Plays scenario files against one pack and folds their results into a single exit code. The pack
// is checked and loaded once, and the same Library serves every scenario that opens, either for a
// plain run or for a recording that replaces the scenario file. A scenario's result is both an
// index into the tally and a severity, so the worst one decides the code of the whole run. The
// usage text has to be defined above the verb at the end, which keeps a pointer into it.
const std::string kUsage =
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
    + scenario::commandReference() +
    "A failed expect or a module's protocol fault is reported as NAME:LINE: message and the run goes on\n"
    "(exit 1); a line that cannot be carried out stops the scenario (exit 2).\n";

// Records the scenario and writes it back in its place. The run's last line,
// "NAME: recorded N expectations" (said when the run reached its end: exit
// code 0 or 1), is passed on only once the file holds them.
int recordInPlace(const Library& library, std::ifstream& script, const std::string& name, std::ostream& out,
                  std::ostream& err) {
    std::vector<std::string> lines;
    // The report is held back here, because its closing line may have to be dropped; errors go
    // straight to err.
    std::ostringstream said;
    const int result = recordScript(library, script, name, said, err, lines);
    // The lines to write are already in memory, so the reader is released before the same name is
    // opened for output.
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
            // The failure is reported and control falls through with result still kExitOk, which
            // the final return turns into kExitUsage.
            err << "tqhost: " << failure.what() << '\n';
        }
    }
    // The search starts before the final newline, so it finds the end of the line before the last:
    // in "a\nb\n" it starts at 2, finds 1, and erasing from 2 leaves "a\n". With a single line
    // rfind gives npos, npos + 1 is 0, and nothing remains.
    if (result != kExitUsage) text.erase(text.rfind('\n', text.size() - 2) + 1);  // the line of the end
    out << text;
    return result == kExitOk ? kExitUsage : result;
}

int run(const Arguments& args, std::ostream& out, std::ostream& err) {
    const std::vector<std::string>& words = args.words();
    const bool record = args.has("--record");
    if (words.size() < 2) throw UsageError("give a pack and at least one scenario");
    // Throws before this process loads the pack itself, so no scenario is started on a pack that
    // cannot be loaded.
    requireLoadable(words[0]);
    const Library library(words[0]);
    int worst = kExitOk;
    int counts[3] = {0, 0, 0};  // by exit code
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& name = words[i];
        // Holds for a directory or a file that does not open: it counts as an error and the loop
        // goes on to the next scenario.
        int result = kExitUsage;
        std::error_code ignored;
        std::ifstream script;
        // The error_code form does not throw; a path that cannot be examined gives false and is
        // reported by the open that follows. Directories are tested first because some platforms
        // open one as a stream without an error.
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
    // The first word is the pack, so more than two words means at least two scenarios.
    if (words.size() > 2)
        out << counted(words.size() - 1, "scenario") << ": " << counts[kExitOk] << " passed, "
            << counts[kExitExpectationFailed] << " failed, " << counts[kExitUsage] << " stopped by an error\n";
    return worst;
}

const OptionSpec kOptions[] = {{"--record", OptionKind::flag}};

}  // namespace

const Verb kRunVerb{"run", kUsage.c_str(), kOptions, &run, "run LIB SCENARIO...\trun scenarios against a pack"};

}  // namespace tqhost
