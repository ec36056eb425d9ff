/*
 * Plays a scenario script. run reads it line by line and hands the words to execute, which finds
 * the command in one static table, checks the argument count and calls the handler. Handlers work
 * on the current DSP or GUI half, told by m_current and the current names in m_dsps and m_guis.
 * Lines of a repeat block are only collected until end plays them. Lines other than expectations
 * are also remembered with their half, so that linesSoFar can rebuild the scenario for a second
 * runner. An exception from a handler ends the script with kExitUsage.
 */
#include "host/scenario/runner.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <iterator>
#include <limits>
#include <ostream>
#include <string_view>

#include "host/base/numbers.h"
#include "host/base/text.h"
#include "host/engine/pin_value.h"
#include "host/platform/heap_counter.h"
#include "host/scenario/signals.h"

namespace tqhost::scenario {

namespace {

constexpr double kMaxSampleRate = 10000000;
// Upper bound for frame counts, split offsets and the sample clock, which are all kept in
// uint32_t.
constexpr long long kMaxUint32 = 0xFFFFFFFFLL;
// Has to stay below the largest int, because tick casts its count to int.
constexpr long long kMaxTicks = 100000000;
constexpr long long kMaxRepetitions = 1000000;
// Any number of words: the offsets of a split bound themselves (they rise below the frame count).
constexpr size_t kAnyCount = std::numeric_limits<size_t>::max();
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Text directly after a closing quote is the sample index of a pin
// ("AUDIO OUT"[3]), which parsePin reads; after any other word it would be
// lost. A command's pin, if it takes one, is its first argument (PIN in its usage).
void refuseTextAfterQuotes(const char* name, const char* usage, const std::vector<Token>& tokens) {
    // The usage text decides whether the first argument is a pin, so it must begin with the
    // command's name and write that argument as PIN. After the name, "print PIN" leaves " PIN" and
    // "set PIN VALUE" starts with " PIN ", so both allow a suffix on the word after the command.
    // "expect-same-alone NAME PIN" matches neither, so its pin cannot carry an index.
    const std::string_view afterName = std::string_view(usage).substr(std::strlen(name));
    const bool pinFirst = afterName == " PIN" || afterName.starts_with(" PIN ");
    for (size_t i = 0; i < tokens.size(); ++i)
        if (!tokens[i].suffix.empty() && !(i == 1 && pinFirst))
            throw HostError(echoText(tokens[i].suffix) + " follows the closing quote of " + quotedText(tokens[i].text) +
                            " without a blank");
}

}  // namespace

// Returns kExitUsage at the first line that throws, and also for a script without commands or with
// a repeat left open. Otherwise the code tells whether anything failed; a failed expectation does
// not stop the reading.
int Runner::run(std::istream& script) {
    std::string text;
    while (std::getline(script, text)) {
        ++m_line;
        // Record mode writes the line back as it was read, CR of a CRLF end included.
        if (m_recording != nullptr) m_recording->push_back(text);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        // A UTF-8 byte-order mark before the first line is no word; blanks in
        // its place keep the columns of the words as they stand in the file.
        if (m_line == 1 && text.starts_with(kByteOrderMark))
            text.replace(0, kByteOrderMark.size(), kByteOrderMark.size(), ' ');
        try {
            const std::vector<Token> tokens = tokenize(text);
            if (!tokens.empty()) {
                ++m_commands;
                // While a block is open, lines are stored with their number and not executed; only
                // end goes through to execute. An unknown command or a wrong argument count inside
                // a block therefore shows up when end plays the line, not when it is read.
                if (m_block && tokens.front().text != "end") {
                    if (tokens.front().text == "repeat") throw HostError("a repeat block inside a repeat block");
                    m_block->lines.emplace_back(m_line, text);
                    // Remembered in reading order, so a replay gets the block's lines once,
                    // between its repeat and end lines, and repeats them itself.
                    rememberLine(text, tokens);
                    continue;
                }
                execute(tokens);
                // Remembered only after it ran: a use NAME line is then stored with the half it
                // switched to, and a line that threw is not stored at all.
                rememberLine(text, tokens);
            }
            // Asked after each line that is not being stored, so that a fault is tied to the line
            // just played.
            reportModuleFaults();
        } catch (const std::exception& failure) {
            m_err << where() << failure.what() << '\n';
            return kExitUsage;
        }
    }
    // Lines of a repeat block count when they are read and blank ones do not count, so a script of
    // blank lines ends here.
    if (m_commands == 0) {
        m_err << m_name << ": no commands; a scenario needs at least one (see tqhost help run)\n";
        return kExitUsage;
    }
    if (m_block) {
        m_err << m_name << ":" << m_block->line << ": repeat without end\n";
        return kExitUsage;
    }
    if (m_recording != nullptr) {
        m_out << m_name << ": recorded " << counted(m_expectations, "expectation") << '\n';
        return m_failures > 0 ? kExitExpectationFailed : kExitOk;  // module faults
    }
    m_out << m_name << ": " << counted(m_expectations, "expectation") << ", " << m_failures << " failed\n";
    return m_failures > 0 ? kExitExpectationFailed : kExitOk;
}

// Kept in a static, because commands() stores the c_str() of this text in its table and the
// pointer has to outlive the call.
const std::string& Runner::echoUsage() {
    static const std::string usage = "echo " + echoChoices();
    return usage;
}

// Made at the first call, since the echo's lines come from the host's table
// of echoes and the tool's usage texts read this table while they are made.
std::span<const Runner::Command> Runner::commands() {
    // Static for the same reason as the usage text: the echo row of the table points into it.
    static const std::string echoHelp = echoUsage() +
        "\thow the GUI half's own writes come back to it: none, not at all;\n"
        "\timmediate, at once, from inside the write, for every write; deferred,\n"
        "\tafter the host's call into the module returns; held, at the next\n"
        "\tdeliver. A deferred or held echo sends one report per write or one\n"
        "\tper pin for all its writes, for changes only or for every write (also\n"
        "\tone that leaves the value as it was); per-write changes if not given";
    // A row holds the name, the fewest and the most arguments after it, the usage line, the
    // handler and the help text. The counts are only a first sieve: blocksize allows 1 to 3 but
    // its handler refuses 2. The usage line is read by code as well, since refuseTextAfterQuotes
    // looks for PIN right after the name. In the help a tab ends the form, and a line that starts
    // with a tab carries the description on.
    static const Command table[] = {
        {"dsp", 1, 2, "dsp MODULE [NAME]", &Runner::createDsp,
         "dsp MODULE [NAME]\tcreate a DSP half (the old one of that name is closed); it becomes\n"
         "\tcurrent; a NAME keeps it beside the others, for use NAME"},
        {"gui", 1, 2, "gui MODULE [NAME]", &Runner::createGui,
         "gui MODULE [NAME]\tcreate a GUI half (the old one of that name is closed); it becomes\n"
         "\tcurrent; a NAME keeps it beside the others, for use NAME"},
        {"use", 1, 1, "use dsp|gui|NAME", &Runner::use,
         "use dsp | use gui\tmake the other half current\n"
         "use NAME\tmake the half of that name current"},
        {"samplerate", 1, 1, "samplerate RATE", &Runner::sampleRate,
         "samplerate RATE\tDM_SET_SAMPLE_RATE"},
        {"blocksize", 1, 3, "blocksize FRAMES [calls FRAMES]", &Runner::blockSize,
         "blocksize N\tDM_SET_BLOCK_SIZE: the most frames one process call gets\n"
         "\t(neither is sent before: the half keeps its record's rate and\n"
         "\tblock size, 44100 Hz and 1024 frames for this pack's modules)\n"
         "blocksize N calls M\tDM_SET_BLOCK_SIZE N, but the host's blocks are M frames: calls\n"
         "\tlarger than the module was told, as a faulty host makes them"},
        {"processor-state", 1, 2, "processor-state usual|flush-to-zero|denormals-are-zero...", &Runner::processorState,
         "processor-state MODE...\tfrom here on MXCSR with each MODE set, flush-to-zero or\n"
         "\tdenormals-are-zero, for the host's code and the module's alike (the\n"
         "\trest as the scenario began), as some hosts run their modules\n"
         "processor-state usual\tthe state the scenario began in"},
        {"open", 0, 0, "open", &Runner::open,
         "open\tDM_OPEN of the DSP half"},
        {"close", 0, 0, "close", &Runner::close,
         "close\tDM_CLOSE or GM_CLOSE of the current half"},
        {"set", 2, 5, "set PIN VALUE | set PIN sine FREQ [AMP [PHASE]] | ramp FROM TO | impulse | noise SEED", &Runner::set,
         "set PIN VALUE\tDSP: write the bound member (an audio pin: every sample of its buffer;\n"
         "\tPIN[i]: one sample); GUI: write the cell and send GM_PIN_VALUE_CHANGED\n"
         "set PIN sine FREQ [AMP [PHASE]]\taudio input: AMP (1) x sin(2 pi FREQ n / rate + PHASE radians (0))\n"
         "set PIN ramp FROM TO\taudio input: FROM to TO over the frames of the next process, then TO\n"
         "set PIN impulse\taudio input: 1 at the next sample, then 0\n"
         "set PIN noise SEED\taudio input: white noise in [-1, 1), the same for the same SEED"},
        {"load", 2, 2, "load PIN FILE.csv", &Runner::load,
         "load PIN FILE.csv\taudio input: the file's numbers (fields and rows in order), then 0;\n"
         "\ta relative FILE is taken from the scenario's folder\n"
         "\t(signals count from the clock at which they are set, at any block size)"},
        {"status", 2, 2, "status PIN one-shot|streaming|stopped|N", &Runner::status,
         "status PIN one-shot|streaming|stopped|N\tEV_PIN_STATUS for the pin at the current clock"},
        {"connect", 2, 2, "connect PIN yes|no", &Runner::connect,
         "connect PIN yes|no\twhat HM_IS_CONNECTED answers for the pin (default no)"},
        {"process", 1, kAnyCount, "process FRAMES [split OFFSET...]", &Runner::process,
         "process N\trun N frames: blocks of at most the block size, each split where a\n"
         "\tqueued event falls, the event delivered at its clock; no process call\n"
         "\twhile the module sleeps (an event wakes it); process 0 delivers the\n"
         "\tevents due now; an event due at the clock where process stops\n"
         "\twaits for the next process (a switch at 5000 after process 5000)\n"
         "process N split OFFSET...\tthe same, the calls also cut at these offsets from the clock\n"
         "\tnow (rising, 1 to N - 1), as a host cuts its blocks for its own reasons"},
        {"echo", 1, 3, echoUsage().c_str(), &Runner::echo, echoHelp.c_str()},
        {"deliver", 0, 0, "deliver", &Runner::deliver,
         "deliver\tsend the reports a held echo holds, in order; the writes their\n"
         "\thandling makes are held for the next deliver"},
        {"initialise", 0, 1, "initialise [N]", &Runner::initialise,
         "initialise [N]\tGM_INITIALISE with index N (0)"},
        {"tick", 0, 3, "tick [N [every MS]]", &Runner::tick,
         "tick [N [every MS]]\tup to N GM_TICK (1), stopping when the module switches ticks off;\n"
         "\twith every, the millisecond clock moves on MS before each tick"},
        {"time", 0, 1, "time [MS]", &Runner::time,
         "time [MS]\tset the millisecond clock the GUI halves read (it starts at 0 and\n"
         "\tmoves only so); time alone prints it (past 2147483647 it reads\n"
         "\t-2147483648 on, and time takes such readings too)"},
        {"wait", 1, 1, "wait MS", &Runner::wait,
         "wait MS\tmove the millisecond clock on MS"},
        {"dispatch", 1, 4, "dispatch OPCODE [INDEX [VALUE [FLOAT]]]", &Runner::dispatch,
         "dispatch OPCODE [INDEX [VALUE [FLOAT]]]\ta raw dispatcher call to the current half, by opcode\n"
         "\tname (DM_OPEN, GM_HOOK_12, ...); prints the result"},
        {"print", 1, 1, "print PIN", &Runner::print,
         "print PIN\tprint the value (an audio pin: the samples of the last block)"},
        {"clock", 0, 1, "clock [N]", &Runner::clock,
         "clock\tprint the sample clock\n"
         "clock N\tstart the sample clock at N (0 to 4294967295), before open"},
        {"log", 0, 1, "log [clear]", &Runner::log,
         "log | log clear\tprint every call and request so far, with arguments, results,\n"
         "\tclock and heap calls (of a long run, the latest 32768 or more,\n"
         "\tafter a line counting those not kept); or forget them"},
        {"repeat", 1, 1, "repeat N", &Runner::repeat,
         "repeat N\tread the lines up to the next end, then play them N times (blocks\n"
         "\tdo not nest); a failure inside names its line and its repetition"},
        {"end", 0, 0, "end", &Runner::end,
         "end\tthe end of a repeat block"},
        {"expect", 2, 2, "expect PIN VALUE", &Runner::expect,
         "expect PIN VALUE\tnumbers agree within 1e-5 x max(1, |VALUE|), texts exactly; an audio\n"
         "\tpin without [i]: every sample of the last processed block; VALUE\n"
         "\tunset: a number pin that nothing wrote yet"},
        {"expect-status", 2, 2, "expect-status PIN one-shot|streaming|stopped|N|none", &Runner::expectStatus,
         "expect-status PIN STATUS|none\tthe last status the module reported for the pin"},
        {"expect-sleeping", 1, 1, "expect-sleeping yes|no", &Runner::expectSleeping,
         "expect-sleeping yes|no\twhether the module asked to sleep and no event woke it since"},
        {"expect-ticking", 1, 1, "expect-ticking yes|no", &Runner::expectTicking,
         "expect-ticking yes|no\twhether the GUI half has ticks switched on (once closed: whether the\n"
         "\tmodule left them on); any GH_SET_TICKS of the half with an index\n"
         "\tother than 1 or 0 fails it"},
        {"expect-finite", 1, 1, "expect-finite PIN", &Runner::expectFinite,
         "expect-finite PIN\tno sample of the audio pin's last processed block is NaN or infinite"},
        {"expect-system-calls", 1, 1, "expect-system-calls N", &Runner::expectSystemCalls,
         "expect-system-calls N\tcalls of the system's waiting, locking, sleeping, file, console or\n"
         "\tthread functions in DSP calls since DM_OPEN, DM_OPEN and DM_CLOSE not\n"
         "\tcounted (not checked in builds that cannot count)"},
        {"expect-processor-state-kept", 0, 0, "expect-processor-state-kept", &Runner::expectProcessorStateKept,
         "expect-processor-state-kept\tMXCSR (its exception flags aside) and the x87 control word are as\n"
         "\tthey were when the scenario began, or as processor-state set them (it\n"
         "\tputs them back when it ends)"},
        {"expect-same-unsplit", 1, 1, "expect-same-unsplit PIN", &Runner::expectSameUnsplit,
         "expect-same-unsplit PIN\tthe audio pin's last processed block is bit for bit what the\n"
         "\tscenario so far gives played again on fresh halves without the splits\n"
         "\tof its process lines"},
        {"expect-same-alone", 2, 2, "expect-same-alone NAME PIN", &Runner::expectSameAlone,
         "expect-same-alone NAME PIN\tthe pin of the half NAME (an audio pin of a DSP half: its last\n"
         "\tprocessed block, bit for bit; of a GUI half: its cell, unset or not)\n"
         "\tis what the scenario so far gives played again on fresh halves\n"
         "\twithout the lines while another named half is current"},
        {"expect-allocations", 1, 1, "expect-allocations N", &Runner::expectAllocations,
         "expect-allocations N\theap allocations in DSP calls since DM_OPEN, DM_OPEN and DM_CLOSE\n"
         "\tnot counted (not checked in builds that cannot count)"},
        {"expect-heap-kept", 1, 1, "expect-heap-kept BYTES", &Runner::expectHeapKept,
         "expect-heap-kept BYTES\tat most BYTES of heap still allocated after the last repeat block\n"
         "\tthat were not after its first repetition: what the later repetitions\n"
         "\tkept (not checked in builds that cannot count)"},
    };
    return table;
}

std::string commandReference() {
    constexpr size_t kFormWidth = 30;
    std::string text;
    for (const Runner::Command& command : Runner::commands()) {
        // Takes one line off help per round. For the last line find gives npos, which min turns
        // into the length of the rest, and remove_prefix is held to the size as well, so the text
        // ends up empty and the loop stops.
        for (std::string_view help = command.help; !help.empty();) {
            const size_t end = std::min(help.find('\n'), help.size());
            text.append("  ").append(usageLine(help.substr(0, end), kFormWidth)) += '\n';
            help.remove_prefix(std::min(end + 1, help.size()));
        }
    }
    return text;
}

// Reads the same table as execute, so the list names just the commands that can be run.
std::vector<std::string> commandNames() {
    std::vector<std::string> names;
    for (const Runner::Command& command : Runner::commands()) names.emplace_back(command.name);
    return names;
}

// Runs the words of one line, both for run and for end. The first word picks the row and the rest
// become args, so args[0] is the word after the command. The count is checked before the call, so
// a handler may index up to its row's minimum without asking; anything optional it has to test
// itself.
void Runner::execute(const std::vector<Token>& tokens) {
    const std::string& verb = tokens.front().text;
    for (const Command& command : commands()) {
        if (verb != command.name) continue;
        const Args args(tokens.begin() + 1, tokens.end());
        if (args.size() < command.minArgs || args.size() > command.maxArgs)
            throw HostError(std::string("usage: ") + command.usage);
        refuseTextAfterQuotes(command.name, command.usage, tokens);
        (this->*command.run)(args);
        return;
    }
    throw HostError("unknown command " + echoText(verb));
}

void Runner::rememberLine(const std::string& text, const std::vector<Token>& tokens) {
    // The test is on the prefix, so a command whose name starts with expect stays out of the
    // replays. A new checking command needs that prefix too, or a replay would judge it again.
    if (tokens.front().text.starts_with("expect")) return;
    const bool onDspHalf = m_current == Half::Dsp;
    // The stored name is empty for an unnamed half, and linesSoFar keeps such lines whichever half
    // it is asked for.
    m_played.push_back({text, onDspHalf ? m_dsps.current : m_guis.current});
}

// Joins the remembered lines into a script again. With unsplit, "process 256 split 100" becomes
// "process 256". With aloneFor set to a, the lines stored for a and for unnamed halves stay and
// those stored for b go, including the one that made b and any time or wait played while b was
// current.
std::string Runner::linesSoFar(bool unsplit, const std::string& aloneFor) {
    std::string lines;
    for (const PlayedLine& line : m_played) {
        if (!aloneFor.empty() && !line.half.empty() && line.half != aloneFor) continue;
        const std::vector<Token> tokens = tokenize(line.text);
        // More than two words means that a split follows, as process accepts nothing else after
        // the frame count.
        lines += unsplit && tokens.front().text == "process" && tokens.size() > 2 ? "process " + tokens[1].text
                                                                                  : line.text;
        lines += '\n';
    }
    return lines;
}

// Without a NAME the result is empty, which is the key of the one unnamed half of that kind. Names
// are shared by both kinds, because use NAME looks in both maps: a name a GUI half has is refused
// for a DSP half and the other way round. A name of the same kind passes, and the caller replaces
// that half.
std::string Runner::halfName(const Args& args, bool dspHalf) const {
    if (args.size() < 2) return "";
    const std::string& name = args[1].text;
    if (name == "dsp" || name == "gui") throw HostError(echoText(name) + " names no half; use dsp and use gui say which kind");
    if (dspHalf ? m_guis.has(name) : m_dsps.has(name))
        throw HostError(echoText(name) + " already names a " + (dspHalf ? "GUI" : "DSP") + " half");
    return name;
}

// The module is looked up and the name checked before the old half is touched.
void Runner::createDsp(const Args& args) {
    const ModuleInfo& module = m_library.module(args[0].text);
    const std::string name = halfName(args, true);
    std::unique_ptr<DspInstance>& half = m_dsps.byName[name];
    // Waiting ramps hold a plain pointer to their half, so they go before the half does. A new
    // instance could otherwise be made at the same address and take over a ramp meant for the old
    // one.
    std::erase_if(m_pendingRamps, [&](const PendingRamp& pending) { return pending.half == half.get(); });
    // The old half is destroyed before the new one is made. Assigning the new one straight away
    // would have both alive for a time.
    half.reset();
    m_dsps.current = name;
    half = std::make_unique<DspInstance>(m_library, module.index);
    m_current = Half::Dsp;
}

void Runner::createGui(const Args& args) {
    const ModuleInfo& module = m_library.module(args[0].text);
    const std::string name = halfName(args, false);
    std::unique_ptr<GuiInstance>& half = m_guis.byName[name];
    half.reset();
    m_guis.current = name;
    half = std::make_unique<GuiInstance>(m_library, module.index);
    // The echo is kept by the runner and not just by a half, so a GUI half made after the echo
    // command starts with it too.
    half->setEcho(m_echo);
    m_current = Half::Gui;
}

// use dsp and use gui change only m_current, and so return to the half of that kind that was
// current last. use NAME also changes which half of its kind that is. The two fixed words cannot
// hide a named half, because halfName refuses them as names.
void Runner::use(const Args& args) {
    const std::string& name = args[0].text;
    if (name == "dsp") {
        dsp();
        m_current = Half::Dsp;
    } else if (name == "gui") {
        gui();
        m_current = Half::Gui;
    } else if (m_dsps.has(name)) {
        m_dsps.current = name;
        m_current = Half::Dsp;
    } else if (m_guis.has(name)) {
        m_guis.current = name;
        m_current = Half::Gui;
    } else {
        throw HostError("use dsp, use gui, or use the NAME of a half made with \"dsp MODULE NAME\" or \"gui MODULE NAME\"");
    }
}

void Runner::sampleRate(const Args& args) {
    dsp().setSampleRate(static_cast<float>(readFinite(args[0].text, "sample rate", 1, kMaxSampleRate)));
}

void Runner::blockSize(const Args& args) {
    // Two arguments pass the table's range of 1 to 3 but fit neither form, so they are refused
    // here along with a wrong middle word.
    if (args.size() == 2 || (args.size() == 3 && args[1].text != "calls"))
        throw HostError("usage: blocksize FRAMES [calls FRAMES]");
    const auto announced = static_cast<int32_t>(readWhole(args[0].text, "block size", 1, kMaxBlockSize));
    if (args.size() == 1)
        dsp().setBlockSize(announced);
    else
        dsp().setOversizedBlocks(announced, static_cast<int32_t>(readWhole(args[2].text, "call size", 1, kMaxBlockSize)));
}

void Runner::processorState(const Args& args) {
    // Built from the state saved at the beginning, not from the present one, so modes do not add
    // up over several commands: flush-to-zero and then denormals-are-zero on a line of its own
    // adds only the second to the saved state. usual sets no bit and so gives the saved state
    // itself, which is why it has to stand alone.
    ProcessorState state = m_processorState.saved();
    for (const Token& arg : args) {
        if (arg.text == "flush-to-zero")
            state.mxcsr |= kMxcsrFlushToZero;
        else if (arg.text == "denormals-are-zero")
            state.mxcsr |= kMxcsrDenormalsAreZero;
        else if (arg.text != "usual" || args.size() > 1)
            throw HostError("usage: processor-state usual|flush-to-zero|denormals-are-zero...");
    }
    setProcessorState(state);
    // Kept for expect-processor-state-kept, which would otherwise take this change for one made by
    // a module.
    m_chosenState = state;
}

void Runner::open(const Args&) { dsp().open(); }

void Runner::close(const Args&) {
    if (onDsp())
        dsp().close();
    else
        gui().close();
}

void Runner::status(const Args& args) {
    const PinRef ref = parsePin(args[0], dsp().pins());
    dsp().sendStatus(ref.table, parseStatus(args[1]));
}

void Runner::connect(const Args& args) {
    const PinRef ref = parsePin(args[0], dsp().pins());
    auto truth = parseYesNo(args[1].text);
    if (!truth) throw HostError("connect PIN yes|no");
    dsp().setConnected(ref.table, *truth);
}

void Runner::process(const Args& args) {
    const auto frames = static_cast<uint32_t>(readWhole(args[0].text, "frame count", 0, kMaxUint32));
    // The word split without an offset makes two arguments and is refused, as is any other word in
    // its place.
    if (args.size() == 2 || (args.size() > 2 && args[1].text != "split"))
        throw HostError("usage: process FRAMES [split OFFSET...]");
    std::vector<uint32_t> splits;
    for (size_t i = 2; i < args.size(); ++i)
        splits.push_back(static_cast<uint32_t>(readWhole(args[i].text, "split offset", 1, kMaxUint32)));
    // readWhole saw each offset alone; how they stand to each other and to the frame count is
    // judged here, before a ramp is placed or a frame is run.
    DspInstance::requireSplits(frames, splits);
    // A ramp runs over the frames of the process command that follows it.
    for (const PendingRamp& pending : m_pendingRamps)
        if (pending.half == &dsp())
            dsp().setSignal(pending.table, signals::ramp(dsp().clock(), frames, pending.from, pending.to));
    // The ramps just placed are signals of the half now, starting at the clock before these
    // frames, so they leave the list. Those of other halves stay until a process of their own
    // half.
    std::erase_if(m_pendingRamps, [&](const PendingRamp& pending) { return pending.half == &dsp(); });
    dsp().process(frames, splits);
}

void Runner::echo(const Args& args) {
    std::vector<std::string_view> words;
    for (const Token& arg : args) words.push_back(arg.text);
    const std::optional<Echo> named = echoFromWords(words);
    if (!named) throw HostError("usage: " + echoUsage());
    m_echo = *named;
    // Only the current GUI half changes at once; other named ones keep the echo they have. Without
    // a GUI half the choice waits in m_echo until createGui hands it on.
    if (m_guis.get()) m_guis.get()->setEcho(m_echo);
}

void Runner::deliver(const Args&) { gui().deliver(); }

void Runner::initialise(const Args& args) {
    gui().initialise(args.empty() ? 0 : parseInt32(args[0], "initialise index"));
}

// Without every, the whole count goes to the GUI half in one call and the millisecond clock stands
// still. With it, the ticks are sent one by one so that the clock can move between them.
void Runner::tick(const Args& args) {
    if (args.size() == 2 || (args.size() == 3 && args[1].text != "every")) throw HostError("usage: tick [N [every MS]]");
    const long long count = args.empty() ? 1 : readWhole(args[0].text, "tick count", 0, kMaxTicks);
    if (args.size() < 3) {
        gui().tick(static_cast<int>(count));
        return;
    }
    const int32_t spacing = milliseconds(args[2]);
    // The clock moves before each single tick, so the module reads the new time during it: from 0,
    // "tick 3 every 10" sends ticks at 10, 20 and 30. The flags are asked again each round, since
    // a tick may switch the ticks off, and from then on the clock stands still as well.
    for (long long sent = 0; sent < count && gui().ticksEnabled() && !gui().isClosed(); ++sent) {
        module_clock::advance(spacing);
        gui().tick(1);
    }
}

// The millisecond clock the modules read: it starts at 0 and moves only by these.
int32_t Runner::milliseconds(const Token& token) {
    // Refuses negative numbers, so tick and wait cannot be used to turn the clock back.
    return static_cast<int32_t>(readWhole(token.text, "milliseconds", 0, std::numeric_limits<int32_t>::max()));
}

void Runner::time(const Args& args) {
    if (args.empty())
        m_out << "time " << module_clock::reading() << '\n';
    else
        module_clock::set(static_cast<int32_t>(readWhole(args[0].text, "clock reading",
                                                         std::numeric_limits<int32_t>::min(),
                                                         std::numeric_limits<int32_t>::max())));
}

void Runner::wait(const Args& args) { module_clock::advance(milliseconds(args[0])); }

// A raw request is checked before it reaches the module: opcodes whose
// arrival is a contract violation are refused, and the one request that
// takes a record (DM_PIN_PROPERTIES) gets one the tool owns.
void Runner::dispatch(const Args& args) {
    const Half half = onDsp() ? Half::Dsp : Half::Gui;
    std::optional<int32_t> opcode;
    // Opcode names depend on the kind of half, so the codes below 64 are turned into their names
    // for the current half until one matches. A word that matches none may still be a number, and
    // that number need not be below 64.
    for (int32_t code = 0; !opcode && code < 64; ++code)
        if (opcodeName(half, LogEntry::Kind::Call, code) == args[0].text) opcode = code;
    if (!opcode && !parseNumber(args[0].text)) throw HostError(echoText(args[0].text) + " is not an opcode");
    const int32_t code = opcode ? *opcode : parseInt32(args[0], "opcode");
    const int32_t index = args.size() > 1 ? parseInt32(args[1], "dispatch index") : 0;
    const int32_t value = args.size() > 2 ? parseInt32(args[2], "dispatch value") : 0;
    const auto real = static_cast<float>(args.size() > 3 ? readFloat(args[3].text, "dispatch float") : 0.0);
    const std::string name = opcodeName(half, LogEntry::Kind::Call, code);
    int32_t result = 0;
    if (half == Half::Gui) {
        result = gui().dispatch(code, index, value, nullptr, real);
    } else {
        // The test is on the code and not on the word given, so it holds for an opcode written as
        // a number too.
        if (code == DM_FORBIDDEN_7 || code == DM_FORBIDDEN_10)
            throw HostError(name + " is never sent by a host: the module stops the process on it");
        if (code == DM_SET_BLOCK_SIZE && value > kMaxBlockSize)
            throw HostError("DM_SET_BLOCK_SIZE " + std::to_string(value) + ": the host's buffers hold at most " +
                            std::to_string(kMaxBlockSize) + " frames");
        // Lives on the stack for this one call, so its address means nothing afterwards. Opcodes
        // other than DM_PIN_PROPERTIES get a null pointer.
        SEPinProperties record{};
        result = dsp().dispatch(code, index, value, code == DM_PIN_PROPERTIES ? &record : nullptr, real);
    }
    m_out << "dispatch " << name << " => " << result << '\n';
}

// What a pin holds, as text: a number, a text, or the samples of the last block.
bool Runner::unset(const PinRef& ref) {
    // An audio pin has a buffer to show at any time, so it does not count as unset. shown, expect
    // and recordedValue build on that to reach their audio branches.
    if (currentPins()[ref.table].datatype == DT_FSAMPLE) return false;
    return onDsp() ? dsp().isUnset(ref.table) : gui().isUnset(ref.table);
}

// The order of the tests matters: unset comes before any value is read, and the audio cases come
// last. PIN[N] reads one place of the buffer through sampleAt, while the bare name lists the last
// block with blanks between the samples, as in [0 0.5 1].
std::string Runner::shown(const PinRef& ref) {
    if (unset(ref)) return "unset";
    const PinEntry& pin = currentPins()[ref.table];
    if (pin.datatype == DT_STRING) return quotedText(onDsp() ? dsp().text(ref.table) : gui().text(ref.table));
    if (!onDsp()) return formatNumber(gui().value(ref.table), pin.datatype);
    if (pin.datatype != DT_FSAMPLE) return formatNumber(dsp().value(ref.table), pin.datatype);
    if (ref.sample) return formatNumber(sampleAt(ref), pin.datatype);
    std::string list = "[";
    for (float sample : dsp().lastBlock(ref.table)) {
        if (list.size() > 1) list += ' ';
        list += formatNumber(sample, DT_FSAMPLE);
    }
    list += ']';
    return list;
}

// Returns a reference so that set can write through it. ref.sample must hold an index when this is
// called. Indexes count from 0: with 64 samples 63 is the last one taken and 64 throws.
float& Runner::sampleAt(const PinRef& ref) {
    std::span<float> samples = dsp().samples(ref.table);
    if (*ref.sample >= samples.size())
        throw HostError("sample " + std::to_string(*ref.sample) + " is past the block size " +
                        std::to_string(samples.size()));
    return samples[*ref.sample];
}

// The pin as the module names it, with the sample index if any: "AUDIO OUT"[3].
std::string Runner::label(const PinRef& ref) {
    std::string text = quotedText(currentPins()[ref.table].name);
    if (ref.sample) {
        text += '[';
        text += std::to_string(*ref.sample);
        text += ']';
    }
    return text;
}

void Runner::print(const Args& args) {
    const PinRef ref = parsePin(args[0], currentPins());
    m_out << label(ref) << " = " << shown(ref) << '\n';
}

// Bare: prints the clock. With N: starts the clock at N, before DM_OPEN.
void Runner::clock(const Args& args) {
    if (args.empty()) {
        m_out << "clock " << dsp().clock() << '\n';
        return;
    }
    const auto start = static_cast<uint32_t>(readWhole(args[0].text, "sample clock", 0, kMaxUint32));
    // A closed half is refused as well as an open one; testing isOpen alone would let the clock be
    // set after close.
    if (dsp().isOpen() || dsp().isClosed()) throw HostError("clock N sets the clock before open");
    dsp().setClock(start);
}

void Runner::log(const Args& args) {
    if (args.empty()) {
        currentLog().print(m_out);
    } else if (args[0].text == "clear") {
        currentLog().clear();
    } else {
        throw HostError("log [clear]");
    }
}

// Only opens the block: from the next line on, run stores lines in it instead of executing them.
// The line number is kept for the message about a missing end.
void Runner::repeat(const Args& args) {
    m_block = RepeatBlock{readWhole(args[0].text, "repetition count", 1, kMaxRepetitions), m_line, {}};
}

// The heap the repetitions keep is tallied as expect-heap-kept reads it: on
// Linux every heap call of this thread, on Windows those of the pack.
void Runner::end(const Args&) {
    if (!m_block) throw HostError("end without repeat");
    // The block is taken out of m_block before it is played. run tests m_block to choose between
    // storing and executing, so the lines after end are executed again, and a second end finds no
    // block and is refused.
    const RepeatBlock block = std::move(*m_block);
    m_block.reset();
    const int endLine = m_line;
    const heap::ByteTally tally;
    int64_t afterFirst = 0;
    m_repetitions = block.count;
    // The counter is a member, like m_line, so that a failure can name both. A throw leaves them
    // at the failing line and round for the message that run prints. After a full pass
    // m_repetition goes back to 0 and m_line to the line of end.
    for (m_repetition = 1; m_repetition <= block.count; ++m_repetition) {
        for (const auto& [line, text] : block.lines) {
            m_line = line;
            // Called directly and not through run, so the lines are neither counted in m_commands
            // again nor remembered again for a replay.
            execute(tokenize(text));
            reportModuleFaults();
        }
        // The first repetition may allocate things that are made once and then kept, so its bytes
        // are set aside. With 500 bytes after the first and 740 after the fourth, HeapKept gets
        // 240 and a count of 4.
        if (m_repetition == 1) afterFirst = tally.bytes();
    }
    m_heapKept = HeapKept{tally.bytes() - afterFirst, block.count};
    m_repetition = 0;
    m_line = endLine;
}

}  // namespace tqhost::scenario
