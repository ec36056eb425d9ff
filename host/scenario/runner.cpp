#include "host/scenario/runner.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <iterator>
#include <limits>
#include <ostream>
#include <string_view>

#include "host/base/numbers.h"
#include "host/engine/pin_value.h"
#include "host/scenario/signals.h"

namespace tqhost::scenario {

namespace {

constexpr double kMaxSampleRate = 10000000;
constexpr long long kMaxUint32 = 0xFFFFFFFFLL;
constexpr long long kMaxTicks = 100000000;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Text directly after a closing quote is the sample index of a pin
// ("AUDIO OUT"[3]), which parsePin reads; after any other word it would be
// lost. A command's pin, if it takes one, is its first argument (PIN in its usage).
void refuseTextAfterQuotes(const char* name, const char* usage, const std::vector<Token>& tokens) {
    const std::string_view afterName = std::string_view(usage).substr(std::strlen(name));
    const bool pinFirst = afterName == " PIN" || afterName.starts_with(" PIN ");
    for (size_t i = 0; i < tokens.size(); ++i)
        if (!tokens[i].suffix.empty() && !(i == 1 && pinFirst))
            throw HostError(echoText(tokens[i].suffix) + " follows the closing quote of " + quotedText(tokens[i].text) +
                            " without a blank");
}

}  // namespace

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
                execute(tokens);
            }
            reportModuleFaults();
        } catch (const std::exception& failure) {
            m_err << where() << failure.what() << '\n';
            return kExitUsage;
        }
    }
    if (m_commands == 0) {
        m_err << m_name << ": no commands; a scenario needs at least one (see tqhost help run)\n";
        return kExitUsage;
    }
    if (m_recording != nullptr) {
        m_out << m_name << ": recorded " << counted(m_expectations, "expectation") << '\n';
        return m_failures > 0 ? kExitExpectationFailed : kExitOk;  // module faults
    }
    m_out << m_name << ": " << counted(m_expectations, "expectation") << ", " << m_failures << " failed\n";
    return m_failures > 0 ? kExitExpectationFailed : kExitOk;
}

const std::string Runner::kEchoUsage = "echo " + echoChoices();

const Runner::Command Runner::kCommands[] = {
    {"dsp", 1, 1, "dsp MODULE", &Runner::createDsp},
    {"gui", 1, 1, "gui MODULE", &Runner::createGui},
    {"use", 1, 1, "use dsp|gui", &Runner::use},
    {"samplerate", 1, 1, "samplerate RATE", &Runner::sampleRate},
    {"blocksize", 1, 1, "blocksize FRAMES", &Runner::blockSize},
    {"open", 0, 0, "open", &Runner::open},
    {"close", 0, 0, "close", &Runner::close},
    {"set", 2, 5, "set PIN VALUE | set PIN sine FREQ [AMP [PHASE]] | ramp FROM TO | impulse | noise SEED", &Runner::set},
    {"load", 2, 2, "load PIN FILE.csv", &Runner::load},
    {"status", 2, 2, "status PIN one-shot|streaming|stopped|N", &Runner::status},
    {"connect", 2, 2, "connect PIN yes|no", &Runner::connect},
    {"process", 1, 1, "process FRAMES", &Runner::process},
    {"echo", 1, 3, kEchoUsage.c_str(), &Runner::echo},
    {"deliver", 0, 0, "deliver", &Runner::deliver},
    {"initialise", 0, 1, "initialise [N]", &Runner::initialise},
    {"tick", 0, 3, "tick [N [every MS]]", &Runner::tick},
    {"time", 0, 1, "time [MS]", &Runner::time},
    {"wait", 1, 1, "wait MS", &Runner::wait},
    {"dispatch", 1, 4, "dispatch OPCODE [INDEX [VALUE [FLOAT]]]", &Runner::dispatch},
    {"print", 1, 1, "print PIN", &Runner::print},
    {"clock", 0, 1, "clock [N]", &Runner::clock},
    {"log", 0, 1, "log [clear]", &Runner::log},
    {"expect", 2, 2, "expect PIN VALUE", &Runner::expect},
    {"expect-status", 2, 2, "expect-status PIN one-shot|streaming|stopped|N|none", &Runner::expectStatus},
    {"expect-sleeping", 1, 1, "expect-sleeping yes|no", &Runner::expectSleeping},
    {"expect-ticking", 1, 1, "expect-ticking yes|no", &Runner::expectTicking},
    {"expect-allocations", 1, 1, "expect-allocations N", &Runner::expectAllocations},
};

void Runner::execute(const std::vector<Token>& tokens) {
    const std::string& verb = tokens.front().text;
    for (const Command& command : kCommands) {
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

void Runner::createDsp(const Args& args) {
    const ModuleInfo& module = m_library.module(args[0].text);
    m_dsp.reset();
    m_pendingRamps.clear();
    m_dsp = std::make_unique<DspInstance>(m_library, module.index);
    m_current = Half::Dsp;
}

void Runner::createGui(const Args& args) {
    const ModuleInfo& module = m_library.module(args[0].text);
    m_gui.reset();
    m_gui = std::make_unique<GuiInstance>(m_library, module.index);
    m_gui->setEcho(m_echo);
    m_current = Half::Gui;
}

void Runner::use(const Args& args) {
    if (args[0].text == "dsp") {
        dsp();
        m_current = Half::Dsp;
    } else if (args[0].text == "gui") {
        gui();
        m_current = Half::Gui;
    } else {
        throw HostError("use dsp or use gui");
    }
}

void Runner::sampleRate(const Args& args) {
    dsp().setSampleRate(static_cast<float>(readFinite(args[0].text, "sample rate", 1, kMaxSampleRate)));
}

void Runner::blockSize(const Args& args) {
    dsp().setBlockSize(static_cast<int32_t>(readWhole(args[0].text, "block size", 1, kMaxBlockSize)));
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
    // A ramp runs over the frames of the process command that follows it.
    for (const PendingRamp& pending : m_pendingRamps)
        dsp().setSignal(pending.table, signals::ramp(dsp().clock(), frames, pending.from,
                                                     pending.to));
    m_pendingRamps.clear();
    dsp().process(frames);
}

void Runner::echo(const Args& args) {
    std::vector<std::string_view> words;
    for (const Token& arg : args) words.push_back(arg.text);
    const std::optional<Echo> named = echoFromWords(words);
    if (!named) throw HostError("usage: " + kEchoUsage);
    m_echo = *named;
    if (m_gui) m_gui->setEcho(m_echo);
}

void Runner::deliver(const Args&) { gui().deliver(); }

void Runner::initialise(const Args& args) {
    gui().initialise(args.empty() ? 0 : parseInt32(args[0], "initialise index"));
}

void Runner::tick(const Args& args) {
    if (args.size() == 2 || (args.size() == 3 && args[1].text != "every")) throw HostError("usage: tick [N [every MS]]");
    const long long count = args.empty() ? 1 : readWhole(args[0].text, "tick count", 0, kMaxTicks);
    if (args.size() < 3) {
        gui().tick(static_cast<int>(count));
        return;
    }
    const int32_t spacing = milliseconds(args[2]);
    for (long long sent = 0; sent < count && gui().ticksEnabled() && !gui().isClosed(); ++sent) {
        module_clock::advance(spacing);
        gui().tick(1);
    }
}

// The millisecond clock the modules read: it starts at 0 and moves only by these.
int32_t Runner::milliseconds(const Token& token) {
    return static_cast<int32_t>(readWhole(token.text, "milliseconds", 0, std::numeric_limits<int32_t>::max()));
}

void Runner::time(const Args& args) {
    if (args.empty())
        m_out << "time " << module_clock::reading() << '\n';
    else
        module_clock::set(milliseconds(args[0]));
}

void Runner::wait(const Args& args) { module_clock::advance(milliseconds(args[0])); }

// A raw request is checked before it reaches the module: opcodes whose
// arrival is a contract violation are refused, and the one request that
// takes a record (DM_PIN_PROPERTIES) gets one the tool owns.
void Runner::dispatch(const Args& args) {
    const Half half = onDsp() ? Half::Dsp : Half::Gui;
    std::optional<int32_t> opcode;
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
        if (code == DM_FORBIDDEN_7 || code == DM_FORBIDDEN_10)
            throw HostError(name + " is never sent by a host: the module stops the process on it");
        if (code == DM_SET_BLOCK_SIZE && value > kMaxBlockSize)
            throw HostError("DM_SET_BLOCK_SIZE " + std::to_string(value) + ": the host's buffers hold at most " +
                            std::to_string(kMaxBlockSize) + " frames");
        SEPinProperties record{};
        result = dsp().dispatch(code, index, value, code == DM_PIN_PROPERTIES ? &record : nullptr, real);
    }
    m_out << "dispatch " << name << " => " << result << '\n';
}

// What a pin holds, as text: a number, a text, or the samples of the last block.
bool Runner::unset(const PinRef& ref) {
    if (currentPins()[ref.table].datatype == DT_FSAMPLE) return false;
    return onDsp() ? dsp().isUnset(ref.table) : gui().isUnset(ref.table);
}

std::string Runner::shown(const PinRef& ref) {
    if (unset(ref)) return "unset";
    const PinInfo& pin = currentPins()[ref.table];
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

}  // namespace tqhost::scenario
