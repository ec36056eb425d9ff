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
    if (!onDsp() || pin.datatype != DT_FSAMPLE || ref.sample) return shown(ref);
    const std::span<const float> block = dsp().lastBlock(ref.table);
    for (float sample : block)
        if (!closeEnough(sample, block[0]))
            throw HostError("cannot record " + label(ref) + ": the samples of the last block differ; name one with " +
                            label(ref) + "[N]");
    return formatNumber(block[0], DT_FSAMPLE);
}

void Runner::expect(const Args& args) {
    const PinRef ref = parsePin(args[0], currentPins());
    const PinEntry& pin = currentPins()[ref.table];
    const std::string label = this->label(ref);
    if (m_recording != nullptr) {
        recorded(args, recordedValue(ref));
        return;
    }
    ++m_expectations;
    if (pin.datatype != DT_STRING && !args[1].quoted && args[1].text == "unset") {
        if (!unset(ref)) fail(label + ": expected unset (nothing wrote it yet), got " + shown(ref));
        return;
    }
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

void Runner::expectYesNo(const Args& args, bool actual, const char* usage, const YesNoWords& words,
                         const std::string& failsAnyway) {
    auto expected = parseYesNo(args[0].text);
    if (recorded(args, actual ? "yes" : "no")) return;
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

bool Runner::heapCounted(const char* command) {
    if (m_library.heapCountingAvailable()) return true;
    m_err << where() << "heap counting is not available in this build; " << command << " not checked\n";
    return false;
}

void Runner::expectAllocations(const Args& args) {
    const long long expected = m_recording != nullptr ? 0
                               : readWhole(args[0].text, "allocation count", 0, 0xFFFFFFFFLL);
    if (!heapCounted("expect-allocations")) return;
    if (recorded(args, std::to_string(dsp().runtimeHeap().allocations))) return;
    ++m_expectations;
    const HeapCounts total = dsp().runtimeHeap();
    if (total.allocations == static_cast<uint64_t>(expected)) return;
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
    for (size_t i = 0; i < block.size(); ++i)
        if (!std::isfinite(block[i])) {
            fail(label(ref) + " sample " + std::to_string(i) + " is " + formatNumber(block[i], DT_FSAMPLE) +
                 " in the last block of " + counted(block.size(), "sample") + ", expected finite");
            return;
        }
}

// Played alike in record mode: there is no value to record.
void Runner::expectSameUnsplit(const Args& args) {
    const PinRef ref = parsePin(args[0], dsp().pins());
    if (dsp().pins()[ref.table].datatype != DT_FSAMPLE || ref.sample)
        throw HostError("expect-same-unsplit takes an audio pin, without [N]");
    // The lines so far again, from the processor state the scenario began in,
    // on halves of their own beside these; the state now comes back after.
    std::ostringstream out, err;
    std::istringstream lines(m_unsplit);
    Runner again(m_library, m_name, out, err, nullptr);
    setProcessorState(m_processorState.saved());
    if (again.run(lines) == kExitUsage || again.m_dsps.get() == nullptr)
        throw HostError("the scenario cannot be played again without its splits: " + err.str().substr(0, err.str().find('\n')));
    // Asleep, a module writes no samples: what the buffer holds is not its own.
    if (dsp().sleeping() || again.dsp().sleeping())
        throw HostError("expect-same-unsplit: the module asked to sleep, so it wrote no samples since; keep an "
                        "input streaming");
    ++m_expectations;
    const std::span<const float> split = dsp().lastBlock(ref.table);
    const std::span<const float> whole = again.dsp().lastBlock(ref.table);
    if (split.size() != whole.size()) {
        fail(label(ref) + ": the last block has " + counted(split.size(), "sample") + ", played again without the splits " +
             std::to_string(whole.size()));
        return;
    }
    for (size_t i = 0; i < split.size(); ++i)
        if (std::bit_cast<uint32_t>(split[i]) != std::bit_cast<uint32_t>(whole[i])) {
            fail(label(ref) + " sample " + std::to_string(i) + " of the last block is " + textWithBits(split[i]) +
                 ", played again without the splits " + textWithBits(whole[i]));
            return;
        }
}

void Runner::expectProcessorStateKept(const Args&) {
    ++m_expectations;
    const ProcessorState now = readProcessorState();
    const bool chosen = !sameControls(m_chosenState, m_processorState.saved());
    if (!sameControls(m_chosenState, now))
        fail(std::string("the processor state changed since ") + (chosen ? "processor-state set it" : "the scenario began") +
             ": " + describeChange(m_chosenState, now));
}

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
    if (recorded(args, std::to_string(std::max<int64_t>(kept, 0)))) return;
    ++m_expectations;
    if (kept <= most) return;
    const long long later = m_heapKept->repetitions - 1;
    fail("expected at most " + std::to_string(most) + " heap bytes kept by the repeat block's " +
         counted(static_cast<size_t>(later), "repetition") + " after the first, got " + std::to_string(kept) + " (" +
         std::to_string(kept / later) + " each)");
}

}  // namespace tqhost::scenario
