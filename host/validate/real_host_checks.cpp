// Checks of what real hosts do to a pack: many instances at once, DSP halves
// on several audio threads while the GUI halves run on another, and the
// processor in states a module must neither depend on nor change. They use
// short drives that repeat exactly from a seed, so that two runs of the same
// drive can be compared bit for bit.
#include <atomic>
#include <bit>
#include <deque>
#include <exception>
#include <optional>
#include <thread>
#include <type_traits>

#include "host/platform/module_clock.h"
#include "host/platform/module_entry.h"
#include "host/validate/checks.h"
#include "host/platform/processor_state.h"
#include "host/validate/random_inputs.h"
#include "host/validate/repro.h"

namespace tqhost::checks {

namespace {

// What a GUI drive showed, one entry a step: the bits of every request of
// the module, and the faults the host recorded.
using GuiTrace = std::vector<std::vector<uint32_t>>;

uint32_t bitsOf(float value) { return std::bit_cast<uint32_t>(value); }

// The first step at which two GUI traces differ, or -1.
int firstDifferentStep(const GuiTrace& a, const GuiTrace& b) {
    for (size_t step = 0; step < std::max(a.size(), b.size()); ++step)
        if (step >= a.size() || step >= b.size() || a[step] != b[step]) return static_cast<int>(step);
    return -1;
}

// A short drive of one DSP half at 48 kHz in blocks of 64: noise on the
// audio inputs, now and then a random value or text on a control input, all
// drawn from its own seed; its steps go into `recording` when one is given,
// as those of the half `name` when it has one (beside other halves, each
// step after a line that makes it current); with `untilAFault` only up to
// the first fault or non-finite output, which the recording then ends in.
// [the thread that steps it]
class DspScript {
public:
    static constexpr int32_t kBlock = 64;

    DspScript(CheckContext& c, uint32_t seed, Recording* recording = nullptr, std::string name = "",
              bool untilAFault = false)
        : m_dsp(makeDsp(c)), m_drive(*m_dsp), m_random(seed), m_recording(recording), m_name(std::move(name)),
          m_untilAFault(untilAFault) {
        m_dsp->setSampleRate(48000.0f);
        m_dsp->setBlockSize(kBlock);
        m_dsp->open();
        if (m_recording != nullptr) recordOpened(*m_recording, *m_dsp, c.module, m_name);
        if (m_untilAFault) endStep();  // a fault at DM_OPEN ends the recording there
        m_drive.playNoise(seed);
        for (int pin : m_drive.pins().audioIn) m_dsp->sendStatus(pin, PS_STREAMING);
        if (m_recording != nullptr) recordStreamingNoise(*m_recording, m_drive, seed);
    }

    void step() {
        const PinEntry* changed = changeAControlNowAndThen(m_drive, m_random, 1);
        m_drive.run(kBlock);
        if (m_recording != nullptr) {
            if (!m_name.empty()) m_recording->add("use", {{m_name}});
            if (changed != nullptr) recordChange(*m_recording, *m_dsp, *changed);  // announced at once, as here
            recordProcess(*m_recording, kBlock);
            m_stepEnds.push_back(m_recording->steps.size());
            if (const std::optional<OutputSample>& bad = m_drive.firstNonFinite(); bad && m_untilAFault) {
                m_recording->expect("expect-finite", {scenario::pinWord(m_dsp->pin(bad->pin))});
                m_recording = nullptr;
            }
        }
        endStep();
    }

    // Ends the recording at the step in which this drive first gave another
    // output sample than the same drive `alone` did, that step's block run
    // up to the sample and then the sample alone, which is expected to be
    // what alone gave (or otherwise what the steps give played again
    // without the other half). False when no such step was recorded.
    bool recordDifferenceFrom(const DspScript& alone) const {
        const DspTrace& trace = m_drive.trace();
        const std::optional<size_t> apart = firstSampleApart(trace, alone.m_drive.trace());
        if (m_recording == nullptr || !apart) return false;
        const uint32_t frame = trace.clockOfSample(*apart) - trace.start;
        const size_t step = frame / kBlock;
        if (step >= m_stepEnds.size()) return false;
        m_recording->steps.resize(m_stepEnds[step] - 1);  // without the step's process call
        if (frame % kBlock > 0) recordProcess(*m_recording, frame % kBlock);
        recordProcess(*m_recording, 1);
        const PinEntry& pin = m_dsp->pin(m_drive.pins().audioOut[*apart % trace.outputs]);
        const float expected = std::bit_cast<float>(alone.m_drive.trace().samples[*apart]);
        m_recording->expect("expect", {scenario::pinWord(pin), scenario::valueWord(pin, expected, "")});
        m_recording->otherwise = scenario::Step{"expect-same-alone", {{m_name}, scenario::pinWord(pin)}};
        return true;
    }

    void close() {
        m_drive.close();
        if (m_recording != nullptr) m_recording->add("close");
        endStep();
    }

    std::string nonFinite() const {
        const std::optional<OutputSample>& bad = m_drive.firstNonFinite();
        if (!bad) return "";
        return quotedText(m_dsp->pin(bad->pin).name) + " gave " + std::to_string(bad->value) + " at clock " +
               std::to_string(bad->clock) + ", from finite inputs";
    }
    const std::string& fault() const { return m_fault; }

    // Where the trace first differs from another's, for a reason; empty when it does not.
    std::string difference(const DspScript& other) const {
        const std::optional<uint32_t> clock = firstDifference(m_drive.trace(), other.m_drive.trace());
        return clock ? "from clock " + std::to_string(*clock) + " on" : "";
    }

private:
    void endStep() {
        if (m_fault.empty() && !m_dsp->errors().empty()) {
            m_fault = m_dsp->errors().front() + " at clock " + std::to_string(m_dsp->clock());
            if (m_recording != nullptr && m_untilAFault) {
                m_recording->faultAtTheLastStep();
                m_recording = nullptr;
            }
        }
        m_dsp->clearErrors();
        m_dsp->log().clear();
    }

    std::unique_ptr<DspInstance> m_dsp;
    DspDrive m_drive;
    std::mt19937 m_random;
    Recording* m_recording;
    std::string m_name;
    bool m_untilAFault;
    std::vector<size_t> m_stepEnds;  // the recording's length after each step
    std::string m_fault;
};

// A short drive of one GUI half: random pin changes, ticks while it wants
// them, and a millisecond clock of its own that moves on a little every
// step, all from its own seed. Its steps go into `recording` when one is
// given, as those of the half `name` (each after a line that makes it
// current, and its clock's reading); with `keepCells` it keeps what its GUI
// pins and ticks were after each step. [the thread that steps it]
class GuiScript {
public:
    GuiScript(CheckContext& c, uint32_t seed, bool keepCells = false, Recording* recording = nullptr,
              std::string name = "")
        : m_gui(makeGui(c)), m_random(seed), m_keepCells(keepCells), m_recording(recording), m_name(std::move(name)) {
        const module_clock::Control time(m_reading);
        add("gui", {{c.module.id, true}, {m_name}});
        add("time", {{std::to_string(m_reading)}});
        m_gui->initialise();
        add("initialise");
        for (const PinEntry& pin : m_gui->pins())
            if (pin.isGuiPin()) m_pins.push_back(pin.tableIndex);
        endStep();
    }

    void step() {
        const module_clock::Control time(m_reading);
        add("use", {{m_name}});
        add("time", {{std::to_string(m_reading)}});
        if (!m_pins.empty()) {
            const PinEntry& pin = m_gui->pin(m_pins[m_random() % m_pins.size()]);
            scenario::Word input = setRandomGuiInput(*m_gui, pin, m_random);
            add("set", {scenario::pinWord(pin), std::move(input)});
        }
        m_reading += static_cast<int32_t>(m_random() % 100);
        module_clock::set(m_reading);
        add("time", {{std::to_string(m_reading)}});
        if (m_gui->ticksEnabled()) add("tick", {{std::to_string(m_gui->tick(static_cast<int>(m_random() % 3)))}});
        endStep();
    }

    // Ends the recording at the step at which this drive first made other
    // requests than the same drive `alone` did, with the expectation of a
    // GUI pin (or otherwise of the pin as the steps give it played again
    // without the other half) or of the ticks as they were alone after it.
    // False when no such step was recorded, or the pins and ticks were the same.
    bool recordDifferenceFrom(const GuiScript& alone) const {
        const int step = firstDifferentStep(m_trace, alone.m_trace);
        if (m_recording == nullptr || step < 0 || static_cast<size_t>(step) >= m_stepEnds.size() ||
            static_cast<size_t>(step) >= alone.m_cells.size())
            return false;
        const Cells& mine = m_cells[step];
        const Cells& theirs = alone.m_cells[step];
        for (size_t i = 0; i < m_pins.size(); ++i) {
            if (mine.values[i] == theirs.values[i]) continue;
            m_recording->steps.resize(m_stepEnds[step]);
            m_recording->add("use", {{m_name}});
            const scenario::Word pin = scenario::pinWord(m_gui->pin(m_pins[i]));
            m_recording->expect("expect", {pin, theirs.values[i]});
            m_recording->otherwise = scenario::Step{"expect-same-alone", {{m_name}, pin}};
            return true;
        }
        if (mine.ticking == theirs.ticking) return false;
        m_recording->steps.resize(m_stepEnds[step]);
        m_recording->add("use", {{m_name}});
        m_recording->expect("expect-ticking", {{theirs.ticking ? "yes" : "no"}});
        return true;
    }

    void close() {
        const module_clock::Control time(m_reading);
        m_gui->close();
        endStep();
    }

    const std::string& fault() const { return m_fault; }

    // Where the trace first differs from another's, for a reason; empty when it does not.
    std::string difference(const GuiScript& other) const {
        const int step = firstDifferentStep(m_trace, other.m_trace);
        return step >= 0 ? "from step " + std::to_string(step) + " on" : "";
    }

private:
    void add(std::string command, std::vector<scenario::Word> args = {}) {
        if (m_recording != nullptr) m_recording->add(std::move(command), std::move(args));
    }

    void endStep() {
        if (m_recording != nullptr) m_stepEnds.push_back(m_recording->steps.size());
        if (m_keepCells && !m_gui->isClosed()) {
            Cells& cells = m_cells.emplace_back();
            for (int pin : m_pins) cells.values.push_back(cellWord(*m_gui, m_gui->pin(pin)));
            cells.ticking = m_gui->ticksEnabled();
        }
        std::vector<uint32_t> step;
        for (const LogEntry& entry : m_gui->log().entries())
            if (entry.kind == LogEntry::Kind::Request)
                step.insert(step.end(), {uint32_t(entry.opcode), uint32_t(entry.index), uint32_t(entry.value),
                                         bitsOf(entry.floatValue)});
        if (m_fault.empty() && !m_gui->errors().empty()) m_fault = m_gui->errors().front();
        m_trace.push_back(std::move(step));
        m_gui->clearErrors();
        m_gui->log().clear();
    }

    std::unique_ptr<GuiInstance> m_gui;
    std::mt19937 m_random;
    bool m_keepCells;
    Recording* m_recording;
    std::string m_name;
    int32_t m_reading = 0;
    std::vector<int> m_pins;
    GuiTrace m_trace;
    // The GUI pins (in m_pins' order) and the ticks after each step, with keepCells.
    struct Cells {
        std::vector<scenario::Word> values;
        bool ticking = false;
    };
    std::vector<Cells> m_cells;
    std::vector<size_t> m_stepEnds;  // the recording's length after each step
    std::string m_fault;
};

int steps(const CheckContext& c) { return c.quick ? 64 : 256; }

template <class Script>
void runAlone(Script& script, int count) {
    for (int step = 0; step < count; ++step) script.step();
    script.close();
}

// The first drive of a half in a check takes its steps for at most this long
// (but never fewer than kLeastSteps), and the check's other drives of that
// half as many (but the GUI halves' beside the audio threads of
// instances-at-once, which takes its steps by count alone): a module slow at
// each step ends the check early, not at the time-out.
constexpr double kFirstDriveSeconds = 0.25;
constexpr int kLeastSteps = 8;

// Runs `step` as the first drive of a check steps: at most steps(c) times,
// and no more once its time is up; the steps it took.
template <class Step>
int stepWhileInTime(const CheckContext& c, Step&& step) {
    const TimeBound bound(kFirstDriveSeconds);
    int taken = 0;
    for (; taken < steps(c) && (taken < kLeastSteps || !bound.over()); ++taken) step();
    return taken;
}

// Drives `script` alone as `runAlone` does, but stops early once its time is
// up; the steps it took.
template <class Script>
int runFirstAlone(const CheckContext& c, Script& script) {
    const int taken = stepWhileInTime(c, [&] { script.step(); });
    script.close();
    return taken;
}

template <class Script>
void requireSameAsAlone(const Script& alone, const Script& together, const std::string& half,
                        const std::string& how) {
    const std::string difference = alone.difference(together);
    if (difference.empty()) return;
    fail("the " + half + " " + how + " differs from the same drive alone " + difference + ": the instances share state");
}

// Two scripts of one half with the seeds `seeds`: each alone, then both
// again stepped in turn. The DSP halves stepped in turn are recorded as the
// halves "first" and "second", up to the sample in which the one that
// differs first gives another value than alone.
template <class Script>
void requireIndependent(CheckContext& c, const uint32_t (&seeds)[2], const std::string& half) {
    static constexpr const char* kNames[] = {"first", "second"};
    const bool recorded = c.recording != nullptr;
    std::deque<Script> alone, together;
    auto aloneScript = [&](uint32_t seed) -> Script& {
        if constexpr (std::is_same_v<Script, GuiScript>)
            return alone.emplace_back(c, seed, recorded);
        else
            return alone.emplace_back(c, seed);
    };
    const int count = runFirstAlone(c, aloneScript(seeds[0]));
    runAlone(aloneScript(seeds[1]), count);
    if (recorded) c.recording->restart();
    for (int i = 0; i < 2; ++i) {
        if constexpr (std::is_same_v<Script, GuiScript>)
            together.emplace_back(c, seeds[i], recorded, c.recording, kNames[i]);
        else
            together.emplace_back(c, seeds[i], c.recording, kNames[i]);
    }
    for (int step = 0; step < count; ++step)
        for (Script& script : together) script.step();
    for (Script& script : together) script.close();
    for (int i = 0; i < 2; ++i) {
        if (recorded && together[i].recordDifferenceFrom(alone[i])) c.recording->passesWithout = kNames[1 - i];
        requireSameAsAlone(alone[i], together[i], half, "driven in turn with a second instance");
    }
}

}  // namespace

void instancesIndependent(CheckContext& c) {
    const uint32_t seeds[] = {c.random(), c.random()};
    requireIndependent<DspScript>(c, seeds, "DSP half");
    requireIndependent<GuiScript>(c, seeds, "GUI half");
}

void instancesAtOnce(CheckContext& c) {
    constexpr int kAudioThreads = 4;
    uint32_t seeds[kAudioThreads];
    for (uint32_t& seed : seeds) seed = c.random();
    std::deque<DspScript> serial;
    const int count = runFirstAlone(c, serial.emplace_back(c, seeds[0]));
    for (size_t i = 1; i < kAudioThreads; ++i) runAlone(serial.emplace_back(c, seeds[i]), count);

    std::deque<DspScript> threaded;
    for (uint32_t seed : seeds) threaded.emplace_back(c, seed);
    GuiScript gui[] = {{c, seeds[0]}, {c, seeds[1]}};
    // Every thread waits until all have started, so that their calls overlap;
    // what a thread throws is thrown again once all have ended.
    std::atomic<int> ready{0};
    std::exception_ptr thrown[kAudioThreads + 1];
    int started = 0;
    auto together = [&](auto&& work) {
        return [&ready, &error = thrown[started++], work] {
            ++ready;
            while (ready.load() < kAudioThreads + 1) std::this_thread::yield();
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
        };
    };
    std::vector<std::thread> threads;
    for (DspScript& script : threaded)
        threads.emplace_back(together([&script, count] { runAlone(script, count); }));
    threads.emplace_back(together([&gui, &c] {
        for (int step = 0; step < steps(c); ++step)
            for (GuiScript& script : gui) script.step();
        for (GuiScript& script : gui) script.close();
    }));
    for (std::thread& thread : threads) thread.join();
    for (const std::exception_ptr& error : thrown)
        if (error) std::rethrow_exception(error);
    for (int i = 0; i < kAudioThreads; ++i)
        requireSameAsAlone(serial[i], threaded[i], "DSP half",
                           "processing on its own thread beside " + std::to_string(kAudioThreads - 1) +
                               " other instances and the GUI halves");
}

namespace {

// Runs `call`, then fails when it left the processor state changed.
template <class Call>
void requireStateKept(const std::string& what, Call&& call) {
    const ProcessorState before = readProcessorState();
    call();
    const ProcessorState after = readProcessorState();
    if (!sameControls(before, after))
        fail(what + " left the processor state changed: " + describeChange(before, after));
}

// The steps each half takes in the drives of both halves of a check: -1
// until the first drive has taken as many as fitted in its time, which every
// later drive then takes too, so that the drives match call by call.
struct DriveSteps {
    int dsp = -1;
    int gui = -1;
};

// Both halves of the module driven by scripts, each step through `call`
// (which runs the step it is given), for `length`'s steps; returns the first
// fault or non-finite output, or an empty text. The DSP half's steps go into
// `recording`, if given, with `untilAFault` up to the DSP half's first fault
// or non-finite output.
template <class Call>
std::string driveUnder(CheckContext& c, Call&& call, DriveSteps& length, Recording* recording = nullptr,
                       bool untilAFault = false) {
    auto take = [&](int& count, auto&& step) {
        if (count < 0)
            count = stepWhileInTime(c, [&] { call(step); });
        else
            for (int taken = 0; taken < count; ++taken) call(step);
    };
    const uint32_t seed = c.random();
    std::optional<DspScript> dsp;
    call([&] { dsp.emplace(c, seed, recording, "", untilAFault); });
    take(length.dsp, [&] { dsp->step(); });
    call([&] { dsp->close(); });
    if (!dsp->fault().empty()) return "the DSP half: " + dsp->fault();
    if (!dsp->nonFinite().empty()) return "the DSP half: " + dsp->nonFinite();
    std::optional<GuiScript> gui;
    call([&] { gui.emplace(c, seed); });
    take(length.gui, [&] { gui->step(); });
    call([&] { gui->close(); });
    return gui->fault().empty() ? "" : "the GUI half: " + gui->fault();
}

}  // namespace

// A scenario of the DSP half's steps replays a change they made; one the GUI
// half made is not in it, so that the scenario does not fail and is not written.
void processorStateKept(CheckContext& c) {
    int step = 0;
    DriveSteps length;
    driveUnder(
        c,
        [&](auto&& work) {
            try {
                requireStateKept("step " + std::to_string(step++) + " of a short drive of both halves", work);
            } catch (const CheckFailed&) {
                if (c.recording != nullptr) c.recording->expect("expect-processor-state-kept");
                throw;
            }
        },
        length, c.recording);
}

void unusualHostStates(CheckContext& c) {
    const ProcessorStateKept restore;
    const ProcessorState normal = restore.saved();
    // The exceptions each call raises with every exception masked, in order:
    // unmasked, only those may trap in the same drive again.
    std::vector<uint32_t> raised;
    const uint32_t seed = c.random();
    c.random.seed(seed);
    DriveSteps length;  // the usual drive's, which every other drive takes
    const std::string usual = driveUnder(
        c,
        [&](auto&& work) {
            setProcessorState(normal);
            work();
            raised.push_back(raisedExceptions() & kHardExceptions);
        },
        length);
    if (!usual.empty()) skip("the drive finds a fault in the usual state already (see the other checks): " + usual);
    auto requireSurvived = [](const std::string& condition, const std::string& fault) {
        if (!fault.empty()) fail(condition + ", " + fault);
    };
    c.random.seed(seed);
    size_t call = 0;
    auto unmasked = [&](auto&& work) {
        setProcessorState(unmaskedExcept(normal, call < raised.size() ? raised[call] : kHardExceptions));
        ++call;
        work();  // a trap ends the process, which fails the check
        setProcessorState(normal);
    };
    requireSurvived("with invalid-operation, division-by-zero and overflow exceptions unmasked where the same call "
                    "with them masked raised none",
                    driveUnder(c, unmasked, length));
    ProcessorState flushing = normal;
    flushing.mxcsr |= kMxcsrFlushToZero | kMxcsrDenormalsAreZero;
    const std::string flushed = driveUnder(
        c,
        [&](auto&& work) {
            setProcessorState(flushing);
            work();
            setProcessorState(normal);
        },
        length, c.recording, /*untilAFault=*/true);
    // The scenario sets the state before it makes the half, and keeps it.
    if (c.recording != nullptr && !flushed.empty())
        c.recording->steps.insert(c.recording->steps.begin(),
                                  {"processor-state", {{"flush-to-zero"}, {"denormals-are-zero"}}});
    requireSurvived("with flush-to-zero and denormals-are-zero set", flushed);
#ifdef _WIN32
    // The 32-bit Windows ABI promises only 4 bytes of stack alignment; the
    // Linux one promises 16 at every call, so there a host never does this.
    auto offByFour = [](auto&& work) {
        const platform::StackOffByFour misaligned;
        work();
    };
    requireSurvived("called with the stack 4 bytes off its 16-byte alignment", driveUnder(c, offByFour, length));
#endif
}

void scheduledCallsDelivered(CheckContext& c) {
    constexpr float kRate = 44100.0f;
    constexpr int32_t kBlock = 64;
    constexpr uint32_t kLongest = 10 * 44100;  // frames the drive waits for a scheduled call
    auto half = makeDsp(c);
    DspInstance& dsp = *half;
    dsp.setSampleRate(kRate);
    dsp.setBlockSize(kBlock);
    // Short values make short periods and time-outs: up to 50 ms, if the pin counts seconds.
    std::uniform_real_distribution<double> shortValue(0.0, 0.05);
    std::vector<scenario::Step> values;  // set before DM_OPEN, as the scenario sets them
    for (const PinEntry& pin : dsp.pins())
        if (pin.isDspPin() && pin.direction == DR_IN && pin.datatype != DT_FSAMPLE && pin.datatype != DT_STRING) {
            dsp.setValue(pin.tableIndex, pin.datatype == DT_REAL ? shortValue(c.random) : randomPinValue(pin, c.random));
            values.push_back({"set", {scenario::pinWord(pin), scenario::valueWord(pin, dsp.value(pin.tableIndex), "")}});
        }
    dsp.open();
    if (c.recording != nullptr) {
        recordOpened(*c.recording, dsp, c.module);
        c.recording->steps.insert(c.recording->steps.end() - 1, values.begin(), values.end());
    }
    // Faults before the first delivery are the other checks' to judge. The
    // scenario of a fault after one is the drive's frames as one process.
    auto judgeFaults = [&](const std::string& when, int delivered) {
        if (dsp.errors().empty()) return;
        if (delivered == 0) skip("a fault before any scheduled call was delivered (see the other DSP checks): " + when + ": " + dsp.errors().front());
        if (c.recording != nullptr) {
            recordProcess(*c.recording, dsp.clock());
            if (dsp.isClosed()) c.recording->add("close");
            c.recording->faultAtTheLastStep();
        }
        fail(when + ", after a scheduled call was delivered: " + dsp.errors().front());
    };
    int scheduled = 0, delivered = 0;
    uint32_t firstDue = 0;
    const TimeBound bound(3.0);  // 6891 calls: a module slow at each ends early, not at the time-out
    uint32_t frames = 0;
    for (; frames < kLongest && delivered < 3 && !bound.over(); frames += kBlock) {
        dsp.process(kBlock);
        for (const LogEntry& entry : dsp.log().entries()) {
            if (entry.kind == LogEntry::Kind::Request && entry.opcode == HM_QUEUE_EVENT && scheduled++ == 0)
                firstDue = entry.event.time_stamp;
            if (entry.kind == LogEntry::Kind::Event) ++delivered;
        }
        judgeFaults("at clock " + std::to_string(dsp.clock()), delivered);
        dsp.log().clear();
    }
    dsp.close();
    judgeFaults("at DM_CLOSE", delivered);
    if (scheduled == 0) skip("the module scheduled no call");
    if (delivered == 0)
        skip("the first call the module scheduled is due at clock " + std::to_string(firstDue) +
             ", after the drive's " + std::to_string(frames) + " frames" +
             (frames < kLongest ? " (all that fitted in the drive's time)" : ""));
}

}  // namespace tqhost::checks
