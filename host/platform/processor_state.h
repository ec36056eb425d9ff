// The processor state a module runs under: the SSE control and status word
// (MXCSR: rounding, flush-to-zero, denormals-are-zero, exception masks and
// flags) and the x87 control word, read and set around calls into a module.
// 32-bit x86 only.
#pragma once

#include <cstdint>
#include <string>

namespace tqhost {

struct ProcessorState {
    uint32_t mxcsr = 0;
    uint16_t x87Control = 0;

    bool operator==(const ProcessorState&) const = default;
};

constexpr uint32_t kMxcsrFlags = 0x3F;  // the six sticky exception flags
constexpr uint32_t kMxcsrDenormalsAreZero = 0x40;
constexpr uint32_t kMxcsrFlushToZero = 0x8000;
// Invalid operation, division by zero and overflow, as flags of MXCSR and of
// the x87 status word; their masks sit at bit 7 of MXCSR and at bit 0 of the
// x87 control word.
constexpr uint32_t kHardExceptions = 0x01 | 0x04 | 0x08;

inline ProcessorState readProcessorState() {
    ProcessorState state;
    asm volatile("stmxcsr %0" : "=m"(state.mxcsr));
    asm volatile("fnstcw %0" : "=m"(state.x87Control));
    return state;
}

// Sets the state with every exception flag cleared.
inline void setProcessorState(const ProcessorState& state) {
    const uint32_t mxcsr = state.mxcsr & ~kMxcsrFlags;
    asm volatile("ldmxcsr %0" : : "m"(mxcsr));
    asm volatile("fnclex\n\tfldcw %0" : : "m"(state.x87Control));
}

// Whether the controls are the same: rounding, flush-to-zero,
// denormals-are-zero and exception masks of MXCSR (its flags aside) and the
// x87 control word.
inline bool sameControls(const ProcessorState& a, const ProcessorState& b) {
    return ((a.mxcsr ^ b.mxcsr) & ~kMxcsrFlags) == 0 && a.x87Control == b.x87Control;
}

// The exception flags raised since the state was last set, of MXCSR and the x87 status word.
inline uint32_t raisedExceptions() {
    uint32_t mxcsr;
    uint16_t x87Status;
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    asm volatile("fnstsw %0" : "=m"(x87Status));
    return (mxcsr | x87Status) & kMxcsrFlags;
}

// `state` with the hard exceptions unmasked, but for those in `keepMasked`.
inline ProcessorState unmaskedExcept(ProcessorState state, uint32_t keepMasked) {
    const uint32_t unmask = kHardExceptions & ~keepMasked;
    state.mxcsr &= ~(unmask << 7);
    state.x87Control &= static_cast<uint16_t>(~unmask);
    return state;
}

// Puts the processor state back as it was when it goes.
class ProcessorStateKept {
public:
    ProcessorStateKept() : m_saved(readProcessorState()) {}
    ~ProcessorStateKept() { setProcessorState(m_saved); }
    ProcessorStateKept(const ProcessorStateKept&) = delete;
    ProcessorStateKept& operator=(const ProcessorStateKept&) = delete;
    const ProcessorState& saved() const { return m_saved; }

private:
    ProcessorState m_saved;
};

// "MXCSR 0x1F80 became 0x9F80 (flush-to-zero set)".
std::string describeChange(const ProcessorState& before, const ProcessorState& after);
}  // namespace tqhost
