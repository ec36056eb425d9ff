// The interpreter of the scenario language: one Runner plays one scenario,
// line by line, on one DSP half and one GUI half (and any named ones beside
// them). Its commands are the
// table commands() (runner.cpp); their bodies are grouped by job: running the
// halves (runner.cpp), writing inputs (input_commands.cpp), expectations and
// record mode (expectations.cpp).
#pragma once

#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/engine/dsp_instance.h"
#include "host/engine/gui_instance.h"
#include "host/engine/library.h"
#include "host/platform/module_clock.h"
#include "host/platform/processor_state.h"
#include "host/scenario/script.h"
#include "host/scenario/tokens.h"

namespace tqhost::scenario {

class Runner {
public:
    Runner(const Library& library, const std::string& name, std::ostream& out, std::ostream& err,
           std::vector<std::string>* recording)
        : m_library(library), m_name(name), m_out(out), m_err(err), m_recording(recording) {}

    // Plays the scenario line by line; the exit code.
    int run(std::istream& script);

private:
    using Args = std::vector<Token>;
    struct Command {
        const char* name;
        size_t minArgs;
        size_t maxArgs;
        const char* usage;  // the line an error of its arguments shows
        void (Runner::*run)(const Args&);
        // Its lines in `tqhost help run`: "FORM\tWHAT IT DOES", a line
        // "\tMORE" going on with the one before.
        const char* help;
    };
    static const std::string& echoUsage();
    static std::span<const Command> commands();
    friend std::string commandReference();
    friend std::vector<std::string> commandNames();

    // "NAME:LINE: ", and in a repeat block "repetition K of N: " after it.
    std::string where() const {
        std::string place = m_name + ":" + std::to_string(m_line) + ": ";
        if (m_repetition > 0)
            place += "repetition " + std::to_string(m_repetition) + " of " + std::to_string(m_repetitions) + ": ";
        return place;
    }

    void execute(const std::vector<Token>& tokens);
    // Keeps the line played, with the name of the half current after it, for
    // expect-same-unsplit and expect-same-alone; expectations are left out.
    void rememberLine(const std::string& text, const std::vector<Token>& tokens);
    // The lines kept so far as a scenario: with `unsplit`, the splits of
    // their process lines left out; with `aloneFor`, only the lines while no
    // named half but that one (or an unnamed one) is current.
    std::string linesSoFar(bool unsplit, const std::string& aloneFor = "");
    // Plays `lines` in `again`, a runner of halves of its own, from the
    // processor state the scenario began in (the state now comes back when
    // `again` ends); refused, with the first line of `err`, when they cannot play.
    void playAgain(Runner& again, const std::string& lines, const std::ostringstream& err, const char* how);
    // Fails at the first sample of the pin's last block that is not bit for
    // bit the one played `how` gave.
    void compareBlocks(const std::string& label, std::span<const float> now, std::span<const float> again,
                       const char* how);

    // In record mode: writes what the module did in place of the line's last
    // argument, and tells the caller not to compare.
    bool recorded(const Args& args, const std::string& actual) {
        if (m_recording == nullptr) return false;
        if (m_repetition > 0) throw HostError("cannot record an expectation inside a repeat block: one line, many repetitions");
        ++m_expectations;
        const Token& last = args.back();
        m_recording->back().replace(last.begin, last.end - last.begin, actual);
        return true;
    }

    void fail(const std::string& message) {
        ++m_failures;
        m_err << where() << message << '\n';
    }

    // The halves of one kind by name, "" the unnamed one; the commands of
    // that kind act on the one named `current`.
    template <class Instance>
    struct Halves {
        std::map<std::string, std::unique_ptr<Instance>> byName;
        std::string current;

        Instance* get() const {
            const auto found = byName.find(current);
            return found == byName.end() ? nullptr : found->second.get();
        }
        bool has(const std::string& name) const { return byName.contains(name) && byName.at(name) != nullptr; }
    };

    // "module fault (DSP): ...", "module fault (GUI \"second\"): ..." of a named half.
    template <class Instance>
    void reportFaults(const Halves<Instance>& halves, const char* kind) {
        for (const auto& [name, instance] : halves.byName) {
            if (instance == nullptr) continue;
            const std::string half = name.empty() ? kind : std::string(kind) + " " + quotedText(name);
            for (const std::string& fault : instance->errors()) fail("module fault (" + half + "): " + fault);
            instance->clearErrors();
        }
    }
    void reportModuleFaults() {
        reportFaults(m_dsps, "DSP");
        reportFaults(m_guis, "GUI");
    }

    DspInstance& dsp() {
        if (!m_dsps.get()) throw HostError("no DSP half; create one with \"dsp MODULE\"");
        return *m_dsps.get();
    }
    GuiInstance& gui() {
        if (!m_guis.get()) throw HostError("no GUI half; create one with \"gui MODULE\"");
        return *m_guis.get();
    }
    bool onDsp() {
        if (!m_dsps.get() && !m_guis.get())
            throw HostError("no module half yet; start with \"dsp MODULE\" or \"gui MODULE\"");
        return m_current == Half::Dsp;
    }
    // The NAME of "dsp MODULE NAME" and "gui MODULE NAME", "" without one;
    // refused when it names a half of the other kind.
    std::string halfName(const Args& args, bool dspHalf) const;
    const std::vector<PinEntry>& currentPins() { return onDsp() ? dsp().pins() : gui().pins(); }
    RequestLog& currentLog() { return onDsp() ? dsp().log() : gui().log(); }

    // ---- commands (runner.cpp) ----
    void createDsp(const Args& args);
    void createGui(const Args& args);
    void use(const Args& args);
    void sampleRate(const Args& args);
    void blockSize(const Args& args);
    void processorState(const Args& args);
    void open(const Args&);
    void close(const Args&);
    void status(const Args& args);
    void connect(const Args& args);
    void process(const Args& args);
    void echo(const Args& args);
    void deliver(const Args&);
    void initialise(const Args& args);
    void tick(const Args& args);
    // The millisecond clock the modules read: it starts at 0 and moves only by these.
    static int32_t milliseconds(const Token& token);
    void time(const Args& args);
    void wait(const Args& args);
    void dispatch(const Args& args);
    void print(const Args& args);
    // Bare: prints the clock. With N: starts the clock at N, before DM_OPEN.
    void clock(const Args& args);
    void log(const Args& args);
    // repeat N ... end: the lines between played N times, at end.
    void repeat(const Args& args);
    void end(const Args&);

    // Whether the pin holds no value yet: an output the module never wrote, a
    // GUI number pin without a default that nobody wrote (the host's poison).
    bool unset(const PinRef& ref);
    // What a pin holds, as text: a number, a text, "unset", or the samples of the last block.
    std::string shown(const PinRef& ref);
    // Sample N of the pin's host buffer, for the pin named with [N].
    float& sampleAt(const PinRef& ref);
    // The pin as the module names it, with the sample index if any: "AUDIO OUT"[3].
    std::string label(const PinRef& ref);

    // ---- writing inputs: values, samples, signals, CSV files (input_commands.cpp) ----
    void set(const Args& args);
    static bool isSignalWord(const std::string& word);
    // set PIN sine FREQ [AMP [PHASE]] | ramp FROM TO | impulse | noise SEED
    void setSignal(int table, const Args& args);
    // load PIN FILE.csv: the file's numbers, from the next sample on; a
    // relative path is taken from the scenario's folder.
    void load(const Args& args);

    // ---- expectations and record mode (expectations.cpp) ----
    void expect(const Args& args);
    void expectStatus(const Args& args);
    // expect-sleeping and expect-ticking: yes|no against what the module does now,
    // described in the failure as "expected ticks on, they are off"; with
    // `failsAnyway`, failed whatever it expects, for that reason.
    struct YesNoWords {
        const char* expected;
        const char* actual;
        const char* yes;
        const char* no;
    };
    void expectYesNo(const Args& args, bool actual, const char* usage, const YesNoWords& words,
                     const std::string& failsAnyway = "");
    void expectSleeping(const Args& args);
    void expectTicking(const Args& args);
    // Whether this build counts heap and system calls; if not, says so for the command.
    bool heapCounted(const char* command);
    void expectAllocations(const Args& args);
    void expectFinite(const Args& args);
    void expectSystemCalls(const Args& args);
    void expectProcessorStateKept(const Args&);
    void expectHeapKept(const Args& args);
    void expectSameUnsplit(const Args& args);
    void expectSameAlone(const Args& args);
    // What `expect` would have to say to hold now.
    std::string recordedValue(const PinRef& ref);

    const Library& m_library;
    std::string m_name;
    std::ostream& m_out;
    std::ostream& m_err;
    int m_line = 0;
    int m_commands = 0;
    std::vector<std::string>* m_recording;  // the lines as recorded, in record mode
    struct PendingRamp {
        const DspInstance* half;
        int table;
        double from, to;
    };
    std::vector<PendingRamp> m_pendingRamps;
    int m_expectations = 0;
    int m_failures = 0;
    // A repeat block: its lines as read, between repeat and end.
    struct RepeatBlock {
        long long count;
        int line;  // of the repeat
        std::vector<std::pair<int, std::string>> lines;
    };
    std::optional<RepeatBlock> m_block;  // while its lines are read
    long long m_repetition = 0, m_repetitions = 0;  // while it plays
    // Of the block played last: the heap bytes still allocated after its last
    // repetition that were not after its first.
    struct HeapKept {
        int64_t bytes;
        long long repetitions;
    };
    std::optional<HeapKept> m_heapKept;
    // The lines played so far (rememberLine), each with the name of the half current after it.
    struct PlayedLine {
        std::string text;
        std::string half;
    };
    std::vector<PlayedLine> m_played;
    // The processor state as the scenario began, put back when it ends,
    // after the halves are closed (they are members after it).
    ProcessorStateKept m_processorState;
    ProcessorState m_chosenState = m_processorState.saved();  // by processor-state, the one the module must keep
    Halves<DspInstance> m_dsps;
    Halves<GuiInstance> m_guis;
    Half m_current = Half::Dsp;
    Echo m_echo;
    module_clock::Control m_clock{0};
};

}  // namespace tqhost::scenario
