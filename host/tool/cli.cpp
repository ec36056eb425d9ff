/*
 * Dispatches the command line: runTool answers child-process calls, version and help itself, and
 * otherwise finds a verb in kVerbs, parses its options and runs it. Failures of a verb arrive as
 * exceptions, which runTool turns into a message on err and exit code 2. exitAfterFlush belongs
 * after runTool and needs the same out stream, because runTool leaves a mark in that stream when
 * it has already reported failed output.
 */
#include "host/tool/cli.h"

#include <algorithm>
#include <ostream>

#include "host/validate/isolation.h"
#include "host/validate/validate_child.h"
#include "host/base/output_file.h"
#include "host/base/text.h"
#include "host/engine/pin_table.h"
#include "host/platform/platform.h"
#include "host/base/exit_code.h"
#include "host/tool/verbs.h"

namespace tqhost {

namespace {

constexpr const char* kVersion = "tqhost 1.0 (module packs of protocol SDK version 2230)\n";

int helpVerb(const Arguments& args, std::ostream& out, std::ostream& err);

// helpVerb is declared before this entry and defined after kVerbs, because it searches the table
// that holds this entry.
const Verb kHelpVerb{"help", "usage: tqhost help [VERB]\n  The usage of the tool, or of one verb (tqhost help run: the scenario language).\n",
                     {}, &helpVerb, "help [VERB]\tthis text, or a verb's (tqhost help run: the scenario language)"};

// The order here is the order of the lines in the usage text.
const Verb* const kVerbs[] = {&kListVerb,   &kPinsVerb,  &kRunVerb, &kValidateVerb,
                              &kRenderVerb, &kSweepVerb, &kDocVerb, &kHelpVerb};

// Set on standard output once a verb has said that writing it failed, so
// that the last flush does not say it again.
const int kStandardOutputFailureSaid = std::ios_base::xalloc();

// The tool's usage: a line for each verb from its synopsis. Made at the
// first call, once every verb (some made at start-up) is there.
const std::string& toolUsage() {
    static const std::string usage = [] {
        constexpr size_t kFormWidth = 28;
        std::string text;
        // The first line begins with "usage: " and the later ones with seven blanks, so the verbs
        // stand in one column.
        for (const Verb* verb : kVerbs)
            text.append(text.empty() ? "usage: tqhost " : "       tqhost ").append(usageLine(verb->synopsis, kFormWidth)) += '\n';
        return text + "       tqhost --version\n"
                      "exit codes: 0 ok, 1 an expectation or check failed, 2 usage, load or scenario error\n";
    }();
    return usage;
}

const Verb* findVerb(const std::string& name) {
    for (const Verb* verb : kVerbs)
        if (name == verb->name) return verb;
    return nullptr;
}

int helpVerb(const Arguments& args, std::ostream& out, std::ostream& err) {
    // runTool catches this and prints the message followed by the verb's usage.
    if (args.words().size() > 1) throw UsageError("give at most one verb");
    if (args.words().empty()) {
        out << toolUsage();
        return kExitOk;
    }
    const Verb* verb = findVerb(args.words()[0]);
    if (verb == nullptr) {
        err << "tqhost: no verb " << quotedText(args.words()[0]) << "\n" << toolUsage();
        return kExitUsage;
    }
    out << verb->usage;
    return kExitOk;
}

}  // namespace

std::span<const Verb* const> allVerbs() { return kVerbs; }

// Column widths are counted in bytes over all rows first; then each cell but the last of its row
// is padded to its column's width plus two blanks. With the rows (a, bc) and (id, x) the first
// column is 2 wide, so a gets three blanks and id two. Rows may differ in length.
void printTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i) {
            if (widths.size() <= i) widths.push_back(0);
            widths[i] = std::max(widths[i], row[i].size());
        }
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
        }
        out << line << '\n';
    }
}

// A failed probe becomes a HostError, so a caller that gets a result need not test loaded again.
Probe requireLoadable(const std::string& path, bool halves) {
    Probe probe = probeLibrary(path, halves);
    if (!probe.loaded) throw HostError(probe.problem);
    return probe;
}

int runTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << toolUsage();
        return kExitUsage;
    }
    const std::string& first = args[0];
    // A child call is the flag, then probe or validate, then at least one more argument, which is
    // why rest[0] exists. With any other second word control goes on to the verb lookup below.
    if (first == kChildFlag && args.size() >= 3) {
        prepareForFaults();
        const std::vector<std::string> rest(args.begin() + 2, args.end());
        if (args[1] == "probe") return probeChild(rest[0], rest.size() > 1 && rest[1] == "halves", out, err);
        if (args[1] == "validate") return validateChild(rest, out, err);
    }
    if (first == "--version") {
        out << kVersion;
        return kExitOk;
    }
    if (first == "--help" || first == "-h") {
        out << toolUsage();
        return kExitOk;
    }
    const Verb* verb = findVerb(first);
    if (verb == nullptr) {
        err << "tqhost: unknown verb " << echoText(first) << "\n" << toolUsage();
        return kExitUsage;
    }
    try {
        const Arguments arguments(verb->options, args);
        switch (arguments.request()) {
            case Arguments::Request::help: out << verb->usage; return kExitOk;
            case Arguments::Request::version: out << kVersion; return kExitOk;
            case Arguments::Request::run: return verb->run(arguments, out, err);
        }
    } catch (const UsageError& failure) {
        err << "tqhost " << first << ": " << failure.what() << '\n' << verb->usage;
    } catch (const StandardOutputError& failure) {
        err << "tqhost: " << failure.what() << '\n';
        out.iword(kStandardOutputFailureSaid) = 1;
    } catch (const std::exception& failure) {
        // Handlers are tried in order, so this general one must stay last, or the two above would
        // never be reached.
        err << "tqhost: " << failure.what() << '\n';
    }
    return kExitUsage;
}

int exitAfterFlush(int code, std::ostream& out, std::ostream& err) {
    // This comes before the flush so that the reason read afterwards is not one left by an earlier
    // failure.
    clearStreamFailure();
    // A stream that had already failed also tests false here. The result is then 2 whatever code
    // was, even when a check had failed with 1.
    if (out.flush()) return code;
    const std::string why = streamFailureReason();
    if (out.iword(kStandardOutputFailureSaid) == 0)
        err << "tqhost: cannot write to standard output" << (why.empty() ? "" : ": " + why) << '\n';
    return kExitUsage;
}

}  // namespace tqhost
