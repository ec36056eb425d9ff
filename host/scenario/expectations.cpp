/*
 * Judges what a scenario's modules did. Each handler reads its arguments, asks a half for a value,
 * a status, a block or a count, and reports a mismatch through fail. Where a value can be
 * recorded, recorded() gets it first, and a true result ends the handler before m_expectations is
 * raised. Bad arguments throw HostError instead, which ends the run. The two expect-same commands
 * go further: they build a second Runner, play the remembered lines again on fresh halves and
 * compare the results bit by bit.
 */
#include "host/scenario/runner.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <sstream>

#include "host/base/numbers.h"
#include "host/engine/pin_value.h"
#include "host/base/text.h"

namespace tqhost::scenario {

// What `expect` would have to say to hold now.
std::string Runner::recordedValue(const PinRef& ref) {
    const PinEntry& pin = currentPins()[ref.table];
    if (unset(ref))
        throw HostError("cannot record " + label(ref) + ": it is unset (no default, and nothing wrote it yet)");
    // Only a whole audio pin of a DSP half needs more work: the one number recorded has to stand
    // for every sample, so a sample that differs from the first refuses the recording. A block of
    // 0.5 0.5 0.5 records 0.5, while 0.5 0.5 0.7 throws and asks for an index.
    if (!onDsp() || pin.datatype != DT_FSAMPLE || ref.sample) return shown(ref);
    const std::span<const float> block = dsp().lastBlock(ref.table);
    for (float sample : block)
        if (!closeEnough(sample, block[0]))
            throw HostError("cannot record " + label(ref) + ": the samples of the last block differ; name one with " +
                            label(ref) + "[N]");
    return formatNumber(block[0], DT_FSAMPLE);
}

// Compares in a fixed order: the word unset, a pin that nothing wrote, a text, a whole audio
// block, and last a single number. Each branch returns, so the last comparison meets just single
// numbers of pins that are not unset. In record mode the second argument is not parsed, so a
// placeholder word may stand there.
void Runner::expect(const Args& args) {
    const PinRef ref = parsePin(args[0], currentPins());
    const PinEntry& pin = currentPins()[ref.table];
    const std::string label = this->label(ref);
    if (m_recording != nullptr) {
        recorded(args, recordedValue(ref));
        return;
    }
    ++m_expectations;
    // unset is a keyword only when it stands unquoted and the pin is no text pin. For a text pin
    // the same word is an ordinary expected text. An audio pin does not count as unset, so
    // expecting it there fails.
    if (pin.datatype != DT_STRING && !args[1].quoted && args[1].text == "unset") {
        if (!unset(ref)) fail(label + ": expected unset (nothing wrote it yet), got " + shown(ref));
        return;
    }
    // A pin that holds nothing fails before its value is read, whatever was expected. The expected
    // number still goes through parseValue, so a malformed VALUE throws here as it would further
    // down.
    if (unset(ref)) {
        fail(label + ": expected " +
             (pin.datatype == DT_STRING ? echoText(args[1].text)
                                        : formatNumber(parseValue(args[1], pin), pin.datatype)) +
             ", it is unset (no default, and nothing wrote it yet)");
        return;
    }
    if (pin.datatype == DT_STRING) {
        const std::string actual = onDsp() ? dsp().text(ref.table) : gui().text(ref.table);
        if (actual != args[1].text) fail(label + ": expected " + quotedText(args[1].text) + ", got " + quotedText(actual));
        return;
    }
    const double expected = parseValue(args[1], pin);
    const std::string expectedText = formatNumber(expected, pin.datatype);
    // The bare name of an audio pin speaks for the whole last block. The first sample that differs
    // is reported and the rest are left, so one wrong block makes one report: expecting 1 of the
    // block 1 1 0 0 names sample 2 of 4.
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
    // sampleAt checks the index, so a PIN[N] past the block size throws and ends the run instead
    // of failing the expectation.
    const double actual = !onDsp() ? gui().value(ref.table) : ref.sample ? sampleAt(ref) : dsp().value(ref.table);
    if (!closeEnough(actual, expected))
        fail(label + ": expected " + expectedText + ", got " + formatNumber(actual, pin.datatype));
}

// The pin is looked up in the DSP half's table even while a GUI half is current, and the label is
// built from that same table because label() reads the current half's. The word none has to be
// handled before parseStatus, which is meant for real statuses.
void Runner::expectStatus(const Args& args) {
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

// Shared by the yes|no commands. words supplies the parts of one sentence: for expect-sleeping yes
// with the module awake they give "expected the module to be asleep, it is awake". A text in
// failsAnyway fails the expectation even if the answer matches, and takes the place of the actual
// state in the message.
void Runner::expectYesNo(const Args& args, bool actual, const char* usage, const YesNoWords& words,
                         const std::string& failsAnyway) {
    auto expected = parseYesNo(args[0].text);
    if (recorded(args, actual ? "yes" : "no")) return;
    // The usage check waits until recorded() had its turn, so in record mode a word other than yes
    // or no is accepted as a placeholder.
    if (!expected) throw HostError(usage);
    ++m_expectations;
    const std::string expectedText = std::string(words.expected) + (*expected ? words.yes : words.no);
    if (!failsAnyway.empty())
        fail(expectedText + ", but " + failsAnyway);
    else if (actual != *expected)
        fail(expectedText + words.actual + (actual ? words.yes : words.no));
}

void Runner::expectSleeping(const Args& args) {
    expectYesNo(args, dsp().sleeping(), "expect-sleeping yes|no", {"expected the module to be ", ", it is ", "asleep", "awake"});
}

// A closed half is judged by how the module left its ticks, an open one by whether they are on
// now, so the two calls differ in both the flag and the wording. A value in odd makes oddRequest
// non-empty, and that fails the expectation in either case.
void Runner::expectTicking(const Args& args) {
    const GuiInstance& half = gui();
    const std::optional<int32_t> odd = half.oddTicksRequest();
    const std::string oddRequest =
        odd ? "the module sent GH_SET_TICKS with index " + std::to_string(*odd) + " (1 starts ticks, 0 stops them)" : "";
    constexpr const char* kUsage = "expect-ticking yes|no";
    if (half.isClosed())
        expectYesNo(args, half.ticksLeftOn(), kUsage, {"expected ticks ", " at GM_CLOSE, the module left them ", "on", "off"},
                    oddRequest);
    else
        expectYesNo(args, half.ticksEnabled(), kUsage, {"expected ticks ", ", they are ", "on", "off"}, oddRequest);
}

// Returns false, after a note on m_err, when the build cannot count. The callers then return
// before recorded() and before raising m_expectations, so a skipped check is neither written back
// nor counted among the expectations.
bool Runner::heapCounted(const char* command) {
    if (m_library.heapCountingAvailable()) return true;
    m_err << where() << "heap counting is not available in this build; " << command << " not checked\n";
    return false;
}

// The count runs from DM_OPEN, not from the last check: once expect-allocations 2 held, the same
// line holds later only if no further allocation was made. In record mode the argument is not
// read, so a placeholder need not be a number.
void Runner::expectAllocations(const Args& args) {
    const long long expected = m_recording != nullptr ? 0
                               : readWhole(args[0].text, "allocation count", 0, 0xFFFFFFFFLL);
    if (!heapCounted("expect-allocations")) return;
    if (recorded(args, std::to_string(dsp().runtimeHeap().allocations))) return;
    ++m_expectations;
    const HeapCounts total = dsp().runtimeHeap();
    if (total.allocations == static_cast<uint64_t>(expected)) return;
    // The total alone would not tell which kind of call allocated, so the message adds the counts
    // for process calls, events and other dispatcher calls.
    fail("expected " + std::to_string(expected) +
         " heap allocations in DSP calls since DM_OPEN (DM_OPEN and DM_CLOSE not counted), got " +
         std::to_string(total.allocations) + ": " +
         std::to_string(dsp().heapSinceOpen(DspCall::Process).allocations) + " in process calls, " +
         std::to_string(dsp().heapSinceOpen(DspCall::Event).allocations) + " in events, " +
         std::to_string(dsp().heapSinceOpen(DspCall::Dispatch).allocations) + " in other dispatcher calls");
}

// Played alike in record mode: there is no value to record.
void Runner::expectFinite(const Args& args) {
    const PinRef ref = parsePin(args[0], dsp().pins());
    if (dsp().pins()[ref.table].datatype != DT_FSAMPLE || ref.sample)
        throw HostError("expect-finite takes an audio pin, without [N]");
    ++m_expectations;
    const std::span<const float> block = dsp().lastBlock(ref.table);
    // Only the first such sample is reported, so a block full of NaN makes one report.
    for (size_t i = 0; i < block.size(); ++i)
        if (!std::isfinite(block[i])) {
            fail(label(ref) + " sample " + std::to_string(i) + " is " + formatNumber(block[i], DT_FSAMPLE) +
                 " in the last block of " + counted(block.size(), "sample") + ", expected finite");
            return;
        }
}

// The replay starts from the processor state this scenario began in, because the lines carry their
// own processor-state commands and have to meet the same start. Only kExitUsage refuses the
// replay; module faults found in it end run with another code and let the comparison go on. Of
// what err holds, the first line is passed on.
void Runner::playAgain(Runner& again, const std::string& lines, const std::ostringstream& err, const char* how) {
    std::istringstream script(lines);
    setProcessorState(m_processorState.saved());
    if (again.run(script) == kExitUsage)
        throw HostError(std::string("the scenario cannot be played again ") + how + ": " +
                        err.str().substr(0, err.str().find('\n')));
}

void Runner::compareBlocks(const std::string& label, std::span<const float> now, std::span<const float> again,
                           const char* how) {
    ++m_expectations;
    // Sizes are compared first, so that the loop may index again by the length of now.
    if (now.size() != again.size()) {
        fail(label + ": the last block has " + counted(now.size(), "sample") + ", played again " + how + " " +
             std::to_string(again.size()));
        return;
    }
    // The bits are compared, not the numbers: 0.0 and -0.0 are equal as floats but differ here,
    // and a NaN, unequal to itself as a float, matches when its bits are the same. The message
    // shows the bits too, since such values can look alike as numbers.
    for (size_t i = 0; i < now.size(); ++i)
        if (std::bit_cast<uint32_t>(now[i]) != std::bit_cast<uint32_t>(again[i])) {
            fail(label + " sample " + std::to_string(i) + " of the last block is " + textWithBits(now[i]) +
                 ", played again " + how + " " + textWithBits(again[i]));
            return;
        }
}

namespace {

// Asleep, a module writes no samples: what the buffer holds is not its own.
void refuseSleeping(const DspInstance& now, const DspInstance& again, const char* command) {
    // Both runs are asked, since the lines changed for the replay may change whether the module
    // goes to sleep.
    if (now.sleeping() || again.sleeping())
        throw HostError(std::string(command) +
                        ": the module asked to sleep, so it wrote no samples since; keep an input streaming");
}

}  // namespace

// Played alike in record mode: there is no value to record.
void Runner::expectSameUnsplit(const Args& args) {
    const PinRef ref = parsePin(args[0], dsp().pins());
    if (dsp().pins()[ref.table].datatype != DT_FSAMPLE || ref.sample)
        throw HostError("expect-same-unsplit takes an audio pin, without [N]");
    // The second runner has streams of its own, so what the replay prints stays out of the
    // scenario's output, and a null recording, so nothing is written back. It gets the same
    // m_name, from which load finds relative files.
    std::ostringstream out, err;
    Runner again(m_library, m_name, out, err, nullptr);
    // The expect lines are not among the remembered ones, so the replay judges nothing and starts
    // no further replay. Inside a repeat block the end line is not remembered yet, so the replay
    // meets a repeat without end and is refused.
    playAgain(again, linesSoFar(true), err, "without its splits");
    if (again.m_dsps.get() == nullptr)
        throw HostError("the scenario cannot be played again without its splits: it has no DSP half");
    refuseSleeping(dsp(), again.dsp(), "expect-same-unsplit");
    compareBlocks(label(ref), dsp().lastBlock(ref.table), again.dsp().lastBlock(ref.table), "without the splits");
}

// Played alike in record mode: there is no value to record.
void Runner::expectSameAlone(const Args& args) {
    const std::string& name = args[0].text;
    const bool dspHalf = m_dsps.has(name);
    // The unnamed half is refused, because linesSoFar takes an empty name as the wish to keep all
    // lines and nothing would be left out.
    if (name.empty() || (!dspHalf && !m_guis.has(name)))
        throw HostError(
            "expect-same-alone takes the NAME of a half made with \"dsp MODULE NAME\" or \"gui MODULE NAME\"");
    // Lines of a block are remembered while they are read, with the half that is current then, not
    // the one current when they are played. After a use NAME inside the block the stored names
    // would be wrong, so the lines cannot be sorted by half. front() has a word to give, as run
    // remembers no blank line.
    if (std::any_of(m_played.begin(), m_played.end(),
                    [](const PlayedLine& line) { return tokenize(line.text).front().text == "repeat"; }))
        throw HostError("expect-same-alone cannot leave out the lines of a repeat block; write them out");
    // One of the two pointers is set, by the kind of the named half, which need not be the current
    // one. Whatever follows picks by dspHalf before it uses either.
    DspInstance* dspNow = dspHalf ? m_dsps.byName.at(name).get() : nullptr;
    GuiInstance* guiNow = dspHalf ? nullptr : m_guis.byName.at(name).get();
    const std::vector<PinEntry>& pins = dspHalf ? dspNow->pins() : guiNow->pins();
    const PinRef ref = parsePin(args[1], pins);
    if (ref.sample || (dspHalf && pins[ref.table].datatype != DT_FSAMPLE))
        throw HostError("expect-same-alone takes an audio pin of a DSP half or a pin of a GUI half, without [N]");
    std::ostringstream out, err;
    Runner again(m_library, m_name, out, err, nullptr);
    playAgain(again, linesSoFar(false, name), err, "alone");
    const std::string label = quotedText(pins[ref.table].name);
    if (dspHalf ? !again.m_dsps.has(name) : !again.m_guis.has(name))
        throw HostError("the scenario cannot be played again alone: it makes no half " + quotedText(name));
    if (dspHalf) {
        const DspInstance& alone = *again.m_dsps.byName.at(name);
        refuseSleeping(*dspNow, alone, "expect-same-alone");
        compareBlocks(label, dspNow->lastBlock(ref.table), alone.lastBlock(ref.table), "alone");
        return;
    }
    const GuiInstance& alone = *again.m_guis.byName.at(name);
    ++m_expectations;
    const bool text = pins[ref.table].datatype == DT_STRING;
    auto cell = [&](const GuiInstance& half) {
        if (half.isUnset(ref.table)) return std::string("unset");
        return text ? quotedText(half.text(ref.table)) : formatNumber(half.value(ref.table), pins[ref.table].datatype);
    };
    // Two unset cells are the same and one unset cell is a difference. The values are looked at
    // only when both are set: texts by content, numbers by the bits of the double, so that 0.0 and
    // -0.0 differ.
    const bool same = guiNow->isUnset(ref.table) == alone.isUnset(ref.table) &&
                      (guiNow->isUnset(ref.table) ||
                       (text ? guiNow->text(ref.table) == alone.text(ref.table)
                             : std::bit_cast<uint64_t>(guiNow->value(ref.table)) ==
                                   std::bit_cast<uint64_t>(alone.value(ref.table))));
    if (!same) fail(label + " is " + cell(*guiNow) + ", played again alone " + cell(alone));
}

void Runner::expectProcessorStateKept(const Args&) {
    ++m_expectations;
    const ProcessorState now = readProcessorState();
    // chosen only picks the wording. The comparison below is with m_chosenState, which
    // processor-state replaces, so the scenario's own change is not taken for a module's. After
    // processor-state usual the two states agree again and the message names the start of the
    // scenario.
    const bool chosen = !sameControls(m_chosenState, m_processorState.saved());
    if (!sameControls(m_chosenState, now))
        fail(std::string("the processor state changed since ") + (chosen ? "processor-state set it" : "the scenario began") +
             ": " + describeChange(m_chosenState, now));
}

// The system call count sits in the same HeapCounts as the allocations, which is why heapCounted
// decides here too. firstSystemCall may be null, and the message then ends after the number.
void Runner::expectSystemCalls(const Args& args) {
    const long long expected = m_recording != nullptr ? 0
                               : readWhole(args[0].text, "system call count", 0, 0xFFFFFFFFLL);
    if (!heapCounted("expect-system-calls")) return;
    const HeapCounts total = dsp().runtimeHeap();
    if (recorded(args, std::to_string(total.systemCalls))) return;
    ++m_expectations;
    if (total.systemCalls == static_cast<uint64_t>(expected)) return;
    fail("expected " + std::to_string(expected) +
         " system calls in DSP calls since DM_OPEN (DM_OPEN and DM_CLOSE not counted), got " +
         std::to_string(total.systemCalls) +
         (total.firstSystemCall != nullptr ? std::string(", the first ") + total.firstSystemCall : std::string()));
}

void Runner::expectHeapKept(const Args& args) {
    const long long most = m_recording != nullptr ? 0 : readWhole(args[0].text, "byte count", 0, 0xFFFFFFFFLL);
    if (!m_heapKept) throw HostError("expect-heap-kept follows a repeat block: it judges what the block's repetitions kept");
    if (!heapCounted("expect-heap-kept")) return;
    const int64_t kept = m_heapKept->bytes;
    // Later repetitions may free more than they allocate, which makes kept negative. Zero is
    // recorded then, because the argument is read back as a whole number from 0 up.
    if (recorded(args, std::to_string(std::max<int64_t>(kept, 0)))) return;
    ++m_expectations;
    if (kept <= most) return;
    // With a single repetition nothing comes after the first, so kept is 0 and the line above
    // returned; later is therefore at least 1 in the division. With 4 repetitions and 240 bytes
    // kept, later is 3 and the message says 80 each.
    const long long later = m_heapKept->repetitions - 1;
    fail("expected at most " + std::to_string(most) + " heap bytes kept by the repeat block's " +
         counted(static_cast<size_t>(later), "repetition") + " after the first, got " + std::to_string(kept) + " (" +
         std::to_string(kept / later) + " each)");
}

}  // namespace tqhost::scenario
