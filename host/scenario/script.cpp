#include "host/scenario/script.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <istream>
#include <limits>
#include <memory>
#include <ostream>

#include "host/engine/dsp_instance.h"
#include "host/engine/gui_instance.h"
#include "host/platform/module_clock.h"
#include "host/engine/pin_value.h"
#include "host/scenario/signals.h"
#include "host/media/text_output.h"

namespace tqhost {

namespace {

struct Token {
    std::string text;
    bool quoted = false;
    std::string suffix;  // what follows a closing quote directly, e.g. "[3]"
    size_t begin = 0, end = 0;  // where it stands in the line
};

bool isSpace(char c) { return c == ' ' || c == '\t'; }

std::vector<Token> tokenize(std::string_view line) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (true) {
        while (i < line.size() && isSpace(line[i])) ++i;
        if (i == line.size() || line[i] == '#') return tokens;
        Token token;
        token.begin = i;
        if (line[i] != '"') {
            while (i < line.size() && !isSpace(line[i])) token.text += line[i++];
            token.end = i;
            tokens.push_back(std::move(token));
            continue;
        }
        token.quoted = true;
        for (++i; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] != '\\') {
                token.text += line[i];
                continue;
            }
            if (++i == line.size()) break;
            switch (line[i]) {
                case 'n': token.text += '\n'; break;
                case 't': token.text += '\t'; break;
                case 'r': token.text += '\r'; break;
                case '"': token.text += '"'; break;
                case '\\': token.text += '\\'; break;
                case 'x': {  // \xNN, as quotedText writes other control bytes
                    unsigned code = 0;
                    const auto [end, error] = i + 2 < line.size()
                                                  ? std::from_chars(line.data() + i + 1, line.data() + i + 3, code, 16)
                                                  : std::from_chars_result{nullptr, std::errc::invalid_argument};
                    if (error != std::errc() || end != line.data() + i + 3)
                        throw HostError("\\x needs two hex digits in quoted text");
                    token.text += static_cast<char>(code);
                    i += 2;
                    break;
                }
                default: throw HostError(std::string("unknown escape \\") + line[i] + " in quoted text");
            }
        }
        if (i >= line.size()) throw HostError("quoted text does not end");
        for (++i; i < line.size() && !isSpace(line[i]);) token.suffix += line[i++];
        token.end = i;
        tokens.push_back(std::move(token));
    }
}

// A number for a pin: a number, yes/no, or the name of one of its list entries.
double parseValue(const Token& token, const PinInfo& pin) { return parsePinValue(token.text, pin); }

int32_t parseStatus(const Token& token) {
    if (token.text == "stopped") return PS_STOPPED;
    if (token.text == "one-shot") return PS_ONE_SHOT;
    if (token.text == "streaming") return PS_STREAMING;
    if (auto number = integerText(token.text)) return static_cast<int32_t>(*number);
    throw HostError("\"" + token.text + "\" is not a status (one-shot, streaming, stopped or a number)");
}

bool isFloatPin(int32_t datatype) { return datatype == DT_REAL || datatype == DT_FSAMPLE; }

std::string formatNumber(double value, int32_t datatype) {
    return isFloatPin(datatype) ? shortestText(static_cast<float>(value)) : shortestText(value);
}

bool closeEnough(double actual, double expected) {
    if (std::isnan(expected)) return std::isnan(actual);
    if (std::isinf(expected)) return actual == expected;
    return std::fabs(actual - expected) <= 1e-5 * std::max(1.0, std::fabs(expected));
}

// A pin named in a script, and the sample it names, if any.
struct PinRef {
    int table = 0;
    std::optional<size_t> sample;
};

PinRef parsePin(const Token& token, const std::vector<PinInfo>& pins) {
    std::string name = token.text;
    std::string suffix = token.suffix;
    if (!token.quoted) {
        const size_t open = name.find('[');
        if (open != std::string::npos) {
            suffix = name.substr(open);
            name.resize(open);
        }
    }
    PinRef ref;
    if (auto index = integerText(name); index && !token.quoted) {
        if (*index < 0 || static_cast<size_t>(*index) >= pins.size())
            throw HostError("no pin " + name + " (the module has " + std::to_string(pins.size()) + " pins)");
        ref.table = static_cast<int>(*index);
    } else {
        ref.table = findPin(pins, name);
    }
    if (!suffix.empty()) {
        auto sample = suffix.size() > 2 && suffix.front() == '[' && suffix.back() == ']'
                          ? integerText(std::string_view(suffix).substr(1, suffix.size() - 2))
                          : std::nullopt;
        if (!sample || *sample < 0) throw HostError("\"" + suffix + "\" after a pin is not a sample index [N]");
        if (pins[ref.table].datatype != DT_FSAMPLE)
            throw HostError(quotedText(pins[ref.table].name) + " is not an audio pin; it has no samples");
        ref.sample = static_cast<size_t>(*sample);
    }
    return ref;
}

class Runner {
public:
    Runner(const Library& library, const std::string& name, std::ostream& out, std::ostream& err,
           std::vector<std::string>* recording)
        : m_library(library), m_name(name), m_out(out), m_err(err), m_recording(recording) {}

    int run(std::istream& script) {
        std::string text;
        while (std::getline(script, text)) {
            ++m_line;
            if (!text.empty() && text.back() == '\r') text.pop_back();
            if (m_recording != nullptr) m_recording->push_back(text);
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
            m_out << m_name << ": recorded " << m_expectations << " expectations\n";
            return m_failures > 0 ? kExitExpectationFailed : kExitOk;  // module faults
        }
        m_out << m_name << ": " << m_expectations << " expectations, " << m_failures << " failed\n";
        return m_failures > 0 ? kExitExpectationFailed : kExitOk;
    }

private:
    using Args = std::vector<Token>;
    struct Command {
        const char* name;
        size_t minArgs;
        size_t maxArgs;
        const char* usage;
        void (Runner::*run)(const Args&);
    };
    static const Command kCommands[];

    std::string where() const { return m_name + ":" + std::to_string(m_line) + ": "; }

    void execute(const std::vector<Token>& tokens);

    // In record mode: writes what the module did in place of the line's last
    // argument, and tells the caller not to compare.
    bool recorded(const Args& args, const std::string& actual) {
        if (m_recording == nullptr) return false;
        ++m_expectations;
        const Token& last = args.back();
        m_recording->back().replace(last.begin, last.end - last.begin, actual);
        return true;
    }

    void fail(const std::string& message) {
        ++m_failures;
        m_err << where() << message << '\n';
    }

    template <class Instance>
    void reportFaults(Instance* instance, const char* half) {
        if (instance == nullptr) return;
        for (const std::string& fault : instance->errors()) fail(std::string("module fault (") + half + "): " + fault);
        instance->clearErrors();
    }
    void reportModuleFaults() {
        reportFaults(m_dsp.get(), "DSP");
        reportFaults(m_gui.get(), "GUI");
    }

    DspInstance& dsp() {
        if (!m_dsp) throw HostError("no DSP half; create one with \"dsp MODULE\"");
        return *m_dsp;
    }
    GuiInstance& gui() {
        if (!m_gui) throw HostError("no GUI half; create one with \"gui MODULE\"");
        return *m_gui;
    }
    bool onDsp() {
        if (!m_dsp && !m_gui) throw HostError("no module half yet; start with \"dsp MODULE\" or \"gui MODULE\"");
        return m_current == Half::Dsp;
    }
    const std::vector<PinInfo>& currentPins() { return onDsp() ? dsp().pins() : gui().pins(); }
    RequestLog& currentLog() { return onDsp() ? dsp().log() : gui().log(); }

    // ---- commands ----

    void createDsp(const Args& args) {
        const ModuleInfo& module = m_library.module(args[0].text);
        m_dsp.reset();
        m_pendingRamps.clear();
        m_dsp = std::make_unique<DspInstance>(m_library, module.index);
        m_current = Half::Dsp;
    }
    void createGui(const Args& args) {
        const ModuleInfo& module = m_library.module(args[0].text);
        m_gui.reset();
        m_gui = std::make_unique<GuiInstance>(m_library, module.index);
        m_gui->setEcho(m_echo);
        m_current = Half::Gui;
    }
    void use(const Args& args) {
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
    void sampleRate(const Args& args) {
        auto rate = parseNumber(args[0].text);
        if (!rate || *rate <= 0) throw HostError("\"" + args[0].text + "\" is not a sample rate");
        dsp().setSampleRate(static_cast<float>(*rate));
    }
    void blockSize(const Args& args) {
        auto frames = integerText(args[0].text);
        if (!frames || *frames <= 0 || *frames > 1 << 20) throw HostError("\"" + args[0].text + "\" is not a block size");
        dsp().setBlockSize(static_cast<int32_t>(*frames));
    }
    void open(const Args&) { dsp().open(); }
    void close(const Args&) {
        if (onDsp())
            dsp().close();
        else
            gui().close();
    }

    void set(const Args& args) {
        const PinRef ref = parsePin(args[0], currentPins());
        const PinInfo& pin = currentPins()[ref.table];
        if (!onDsp()) {
            if (pin.datatype == DT_STRING)
                gui().setText(ref.table, args[1].text);
            else
                gui().setValue(ref.table, parseValue(args[1], pin));
            return;
        }
        if (pin.datatype == DT_STRING) {
            dsp().setText(ref.table, args[1].text);
        } else if (ref.sample) {
            std::span<float> samples = dsp().samples(ref.table);
            if (*ref.sample >= samples.size())
                throw HostError("sample " + std::to_string(*ref.sample) + " is past the block size " +
                                std::to_string(samples.size()));
            samples[*ref.sample] = static_cast<float>(parseValue(args[1], pin));
        } else if (pin.datatype == DT_FSAMPLE && pin.direction == DR_IN && !args[1].quoted &&
                   isSignalWord(args[1].text)) {
            setSignal(ref.table, args);
        } else {
            if (args.size() > 2) throw HostError("usage: set PIN VALUE");
            if (pin.datatype == DT_FSAMPLE && pin.direction == DR_IN) dsp().setSignal(ref.table, {});
            dsp().setValue(ref.table, parseValue(args[1], pin));
        }
    }

    static bool isSignalWord(const std::string& word) {
        return word == "sine" || word == "ramp" || word == "impulse" || word == "noise";
    }

    // set PIN sine FREQ [AMP [PHASE]] | ramp FROM TO | impulse | noise SEED
    void setSignal(int table, const Args& args) {
        const std::string& kind = args[1].text;
        auto number = [&](size_t i, double otherwise) {
            if (i >= args.size()) return otherwise;
            const auto value = parseNumber(args[i].text);
            if (!value) throw HostError("\"" + args[i].text + "\" is not a number (" + kind + ")");
            return *value;
        };
        auto arguments = [&](size_t least, size_t most, const char* usage) {
            if (args.size() - 2 < least || args.size() - 2 > most) throw HostError(std::string("usage: ") + usage);
        };
        const uint32_t now = dsp().clock();
        std::erase_if(m_pendingRamps, [&](const PendingRamp& pending) { return pending.table == table; });
        if (kind == "sine") {
            arguments(1, 3, "set PIN sine FREQ [AMP [PHASE]]");
            dsp().setSignal(table, signals::sine(dsp(), now, number(2, 0), number(3, 1), number(4, 0)));
        } else if (kind == "ramp") {
            arguments(2, 2, "set PIN ramp FROM TO");
            dsp().setSignal(table, {});
            m_pendingRamps.push_back({table, number(2, 0), number(3, 0)});
        } else if (kind == "impulse") {
            arguments(0, 0, "set PIN impulse");
            dsp().setSignal(table, signals::impulse(now));
        } else {
            arguments(1, 1, "set PIN noise SEED");
            const auto seed = integerText(args[2].text);
            if (!seed || *seed < 0 || *seed > 0xFFFFFFFFLL) throw HostError("\"" + args[2].text + "\" is not a seed");
            dsp().setSignal(table, signals::noise(static_cast<uint32_t>(*seed)));
        }
    }

    // load PIN FILE.csv: the file's numbers, from the next sample on; a
    // relative path is taken from the scenario's folder.
    void load(const Args& args) {
        const PinRef ref = parsePin(args[0], dsp().pins());
        std::filesystem::path file(args[1].text);
        if (file.is_relative()) file = std::filesystem::path(m_name).parent_path() / file;
        std::erase_if(m_pendingRamps, [&](const PendingRamp& pending) { return pending.table == ref.table; });
        dsp().setSignal(ref.table, signals::samples(dsp().clock(), signals::readCsv(file.string())));
    }

    void status(const Args& args) {
        const PinRef ref = parsePin(args[0], dsp().pins());
        dsp().sendStatus(ref.table, parseStatus(args[1]));
    }
    void connect(const Args& args) {
        const PinRef ref = parsePin(args[0], dsp().pins());
        auto truth = parseYesNo(args[1].text);
        if (!truth) throw HostError("connect PIN yes|no");
        dsp().setConnected(ref.table, *truth);
    }
    void process(const Args& args) {
        auto frames = integerText(args[0].text);
        if (!frames || *frames < 0 || *frames > 0xFFFFFFFFLL) throw HostError("\"" + args[0].text + "\" is not a frame count");
        // A ramp runs over the frames of the process command that follows it.
        for (const PendingRamp& pending : m_pendingRamps)
            dsp().setSignal(pending.table, signals::ramp(dsp().clock(), static_cast<uint32_t>(*frames), pending.from,
                                                         pending.to));
        m_pendingRamps.clear();
        dsp().process(static_cast<uint32_t>(*frames));
    }
    void echo(const Args& args) {
        const std::string& mode = args[0].text;
        if (mode == "none")
            m_echo = EchoMode::None;
        else if (mode == "immediate")
            m_echo = EchoMode::Immediate;
        else if (mode == "deferred")
            m_echo = EchoMode::Deferred;
        else
            throw HostError("echo none|immediate|deferred");
        if (m_gui) m_gui->setEcho(m_echo);
    }
    void initialise(const Args& args) {
        auto index = args.empty() ? std::optional<long long>(0) : integerText(args[0].text);
        if (!index) throw HostError("initialise [N]");
        gui().initialise(static_cast<int32_t>(*index));
    }
    void tick(const Args& args) {
        auto count = args.empty() ? std::optional<long long>(1) : integerText(args[0].text);
        if (!count || *count < 0 || *count > 100000000 || args.size() == 2 || (args.size() == 3 && args[1].text != "every"))
            throw HostError("tick [N [every MS]]");
        if (args.size() < 3) {
            gui().tick(static_cast<int>(*count));
            return;
        }
        const int32_t spacing = milliseconds(args[2]);
        for (long long sent = 0; sent < *count && gui().ticksEnabled() && !gui().isClosed(); ++sent) {
            module_clock::advance(spacing);
            gui().tick(1);
        }
    }
    // The millisecond clock the modules read: it starts at 0 and moves only by these.
    static int32_t milliseconds(const Token& token) {
        auto value = integerText(token.text);
        if (!value || *value < 0 || *value > std::numeric_limits<int32_t>::max())
            throw HostError("\"" + token.text + "\" is not a number of milliseconds (0 to 2147483647)");
        return static_cast<int32_t>(*value);
    }
    void time(const Args& args) {
        if (args.empty())
            m_out << "time " << module_clock::reading() << '\n';
        else
            module_clock::set(milliseconds(args[0]));
    }
    void wait(const Args& args) { module_clock::advance(milliseconds(args[0])); }
    void dispatch(const Args& args) {
        const Half half = onDsp() ? Half::Dsp : Half::Gui;
        std::optional<long long> opcode = integerText(args[0].text);
        for (int32_t code = 0; !opcode && code < 64; ++code)
            if (opcodeName(half, LogEntry::Kind::Call, code) == args[0].text) opcode = code;
        if (!opcode) throw HostError("\"" + args[0].text + "\" is not an opcode");
        auto integer = [&](size_t i) {
            auto value = i < args.size() ? integerText(args[i].text) : std::optional<long long>(0);
            if (!value) throw HostError("\"" + args[i].text + "\" is not an integer");
            return static_cast<int32_t>(*value);
        };
        auto real = args.size() > 3 ? parseNumber(args[3].text) : std::optional<double>(0.0);
        if (!real) throw HostError("\"" + args[3].text + "\" is not a number");
        const auto code = static_cast<int32_t>(*opcode);
        const int32_t result = half == Half::Dsp
                                   ? dsp().dispatch(code, integer(1), integer(2), nullptr, static_cast<float>(*real))
                                   : gui().dispatch(code, integer(1), integer(2), nullptr, static_cast<float>(*real));
        m_out << "dispatch " << opcodeName(half, LogEntry::Kind::Call, code) << " => " << result << '\n';
    }

    // What a pin holds, as text: a number, a text, or the samples of the last block.
    std::string shown(const PinRef& ref) {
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
    float sampleAt(const PinRef& ref) {
        std::span<float> samples = dsp().samples(ref.table);
        if (*ref.sample >= samples.size())
            throw HostError("sample " + std::to_string(*ref.sample) + " is past the block size " +
                            std::to_string(samples.size()));
        return samples[*ref.sample];
    }

    // What `expect` would have to say to hold now.
    std::string recordedValue(const PinRef& ref) {
        const PinInfo& pin = currentPins()[ref.table];
        if (!onDsp() || pin.datatype != DT_FSAMPLE || ref.sample) return shown(ref);
        const std::span<const float> block = dsp().lastBlock(ref.table);
        for (float sample : block)
            if (!closeEnough(sample, block[0]))
                throw HostError("cannot record " + label(ref) + ": the samples of the last block differ; name one with " +
                                label(ref) + "[N]");
        return formatNumber(block[0], DT_FSAMPLE);
    }

    // The pin as the module names it, with the sample index if any: "AUDIO OUT"[3].
    std::string label(const PinRef& ref) {
        std::string text = quotedText(currentPins()[ref.table].name);
        if (ref.sample) {
            text += '[';
            text += std::to_string(*ref.sample);
            text += ']';
        }
        return text;
    }

    void print(const Args& args) {
        const PinRef ref = parsePin(args[0], currentPins());
        m_out << label(ref) << " = " << shown(ref) << '\n';
    }
    // Bare: prints the clock. With N: starts the clock at N, before DM_OPEN.
    void clock(const Args& args) {
        if (args.empty()) {
            m_out << "clock " << dsp().clock() << '\n';
            return;
        }
        auto start = integerText(args[0].text);
        if (!start || *start < 0 || *start > 0xFFFFFFFFLL) throw HostError("\"" + args[0].text + "\" is not a sample clock");
        if (dsp().isOpen() || dsp().isClosed()) throw HostError("clock N sets the clock before open");
        dsp().setClock(static_cast<uint32_t>(*start));
    }
    void log(const Args& args) {
        if (args.empty()) {
            currentLog().print(m_out);
        } else if (args[0].text == "clear") {
            currentLog().clear();
        } else {
            throw HostError("log [clear]");
        }
    }

    void expect(const Args& args) {
        const PinRef ref = parsePin(args[0], currentPins());
        const PinInfo& pin = currentPins()[ref.table];
        const std::string label = this->label(ref);
        if (m_recording != nullptr) {
            recorded(args, recordedValue(ref));
            return;
        }
        ++m_expectations;
        if (pin.datatype == DT_STRING) {
            const std::string actual = onDsp() ? dsp().text(ref.table) : gui().text(ref.table);
            if (actual != args[1].text) fail(label + ": expected " + quotedText(args[1].text) + ", got " + quotedText(actual));
            return;
        }
        const double expected = parseValue(args[1], pin);
        const std::string expectedText = formatNumber(expected, pin.datatype);
        if (onDsp() && pin.datatype == DT_FSAMPLE && !ref.sample) {
            std::span<const float> block = dsp().lastBlock(ref.table);
            for (size_t i = 0; i < block.size(); ++i) {
                if (closeEnough(block[i], expected)) continue;
                fail(label + ": expected " + expectedText + " in all " + std::to_string(block.size()) +
                     " samples of the last block, sample " + std::to_string(i) + " is " +
                     formatNumber(block[i], DT_FSAMPLE));
                return;
            }
            return;
        }
        const double actual = !onDsp() ? gui().value(ref.table) : ref.sample ? sampleAt(ref) : dsp().value(ref.table);
        if (!closeEnough(actual, expected))
            fail(label + ": expected " + expectedText + ", got " + formatNumber(actual, pin.datatype));
    }

    void expectStatus(const Args& args) {
        const PinRef ref = parsePin(args[0], dsp().pins());
        const std::string label = quotedText(dsp().pins()[ref.table].name);
        const std::optional<ReportedStatus> reported = dsp().lastStatus(ref.table);
        if (recorded(args, reported ? statusName(reported->status) : "none")) return;
        ++m_expectations;
        if (args[1].text == "none") {
            if (reported)
                fail(label + ": expected no status report, got " + statusName(reported->status) + " at clock " +
                     std::to_string(reported->clock));
            return;
        }
        const int32_t expected = parseStatus(args[1]);
        if (!reported)
            fail(label + ": expected status " + statusName(expected) + ", the module reported none");
        else if (reported->status != expected)
            fail(label + ": expected status " + statusName(expected) + ", got " + statusName(reported->status) +
                 " (reported at clock " + std::to_string(reported->clock) + ")");
    }

    void expectSleeping(const Args& args) {
        auto expected = parseYesNo(args[0].text);
        if (recorded(args, dsp().sleeping() ? "yes" : "no")) return;
        if (!expected) throw HostError("expect-sleeping yes|no");
        ++m_expectations;
        if (dsp().sleeping() != *expected)
            fail(std::string("expected the module to be ") + (*expected ? "asleep" : "awake") + ", it is " +
                 (dsp().sleeping() ? "asleep" : "awake"));
    }

    void expectTicking(const Args& args) {
        auto expected = parseYesNo(args[0].text);
        if (recorded(args, gui().ticksEnabled() ? "yes" : "no")) return;
        if (!expected) throw HostError("expect-ticking yes|no");
        ++m_expectations;
        if (gui().ticksEnabled() != *expected)
            fail(std::string("expected ticks ") + (*expected ? "on" : "off") + ", they are " +
                 (gui().ticksEnabled() ? "on" : "off"));
    }

    void expectAllocations(const Args& args) {
        auto expected = integerText(args[0].text);
        if (!dsp().heapCountingAvailable()) {
            m_err << where() << "heap counting is not available in this build; expect-allocations not checked\n";
            return;
        }
        if (recorded(args, std::to_string(dsp().runtimeHeap().allocations))) return;
        if (!expected || *expected < 0) throw HostError("expect-allocations N");
        ++m_expectations;
        const HeapCounts total = dsp().runtimeHeap();
        if (total.allocations == static_cast<uint64_t>(*expected)) return;
        fail("expected " + std::to_string(*expected) +
             " heap allocations in DSP calls since DM_OPEN (DM_OPEN and DM_CLOSE not counted), got " +
             std::to_string(total.allocations) + ": " +
             std::to_string(dsp().heapSinceOpen(DspCall::Process).allocations) + " in process calls, " +
             std::to_string(dsp().heapSinceOpen(DspCall::Event).allocations) + " in events, " +
             std::to_string(dsp().heapSinceOpen(DspCall::Dispatch).allocations) + " in other dispatcher calls");
    }

    const Library& m_library;
    std::string m_name;
    std::ostream& m_out;
    std::ostream& m_err;
    int m_line = 0;
    int m_commands = 0;
    std::vector<std::string>* m_recording;  // the lines as recorded, in record mode
    struct PendingRamp {
        int table;
        double from, to;
    };
    std::vector<PendingRamp> m_pendingRamps;
    int m_expectations = 0;
    int m_failures = 0;
    std::unique_ptr<DspInstance> m_dsp;
    std::unique_ptr<GuiInstance> m_gui;
    Half m_current = Half::Dsp;
    EchoMode m_echo = EchoMode::None;
    module_clock::Control m_clock{0};
};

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
    {"echo", 1, 1, "echo none|immediate|deferred", &Runner::echo},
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
        (this->*command.run)(args);
        return;
    }
    throw HostError("unknown command \"" + verb + "\"");
}

}  // namespace

int runScript(const Library& library, std::istream& script, const std::string& scriptName, std::ostream& out,
              std::ostream& err) {
    return Runner(library, scriptName, out, err, nullptr).run(script);
}

int recordScript(const Library& library, std::istream& script, const std::string& scriptName, std::ostream& out,
                 std::ostream& err, std::vector<std::string>& lines) {
    lines.clear();
    return Runner(library, scriptName, out, err, &lines).run(script);
}

}  // namespace tqhost
