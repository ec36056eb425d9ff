// The self-update guard of a GUI half that writes its own GUI pins: the flag
// m_selfUpdate is 1 for the life of one scope and 0 again however the scope
// is left, also by a std::bad_alloc from a text copy, which the dispatch entry
// catches. A flag left at 1 would make the module ignore every later change.
// And the memory of a module's own writes by which it tells the host's late
// reports of them from controls' writes. [ui thread]
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <utility>

#include "se_sdk2/SEGUI_base.h"
#include "se_sdk2/millisecond_clock.h"

namespace tq {

class SelfUpdateScope {
public:
    explicit SelfUpdateScope(int32_t& flag) noexcept : m_flag(flag) { m_flag = 1; }
    ~SelfUpdateScope() { m_flag = 0; }
    SelfUpdateScope(const SelfUpdateScope&) = delete;
    SelfUpdateScope& operator=(const SelfUpdateScope&) = delete;

private:
    int32_t& m_flag;
};

// The module's last own write of one pin, judged against the reports of
// that pin by the time rule. A host may report an own write while it is made
// (the guard is up), later (one report per write or one per pin, some only
// for writes that changed the value), or never, and no module can tell every
// write from outside from a late report; so the rule is one of time, on the
// millisecond clock:
// - a report under the guard is the write's echo and ends its memory;
// - up to kOwnWindowMilliseconds (500) after the last own write, every
//   report of exactly that value is the module's own, however many come;
// - a report of another value is a control's write and leaves the memory as
//   it is, so the own write's own report still counts as the module's;
// - later than that every report is a control's write, whatever it reads.
// A host that reports within 100 ms is sure to be understood; 500 ms leaves
// a slow host room, so that a module whose writes fan out (floats to text)
// settles. A control writing the module's last own value within the window
// is therefore taken as the module's own: that one case no module can tell.
// [ui thread]
template <class Value>
class OwnWriteOf {
public:
    static constexpr int32_t kOwnWindowMilliseconds = 500;

    // Remembers `value` as written now.
    void remember(Value value) {
        m_value = std::move(value);
        m_at = millisecondClock();
    }

    // Whether one report is the module's own write coming back; `read` gives
    // the pin's value and is called only when the report could be an own one.
    template <class Read>
    bool isOwnReport(int32_t selfUpdate, Read&& read) {
        if (selfUpdate == 1) {
            m_value.reset();
            return true;
        }
        if (!m_value) return false;
        // A clock that went back behind the write counts as long after it.
        const int32_t age = wrappingSub(millisecondClock(), m_at);
        if (age < 0 || age > kOwnWindowMilliseconds) {
            m_value.reset();
            return false;
        }
        return read() == *m_value;
    }

private:
    std::optional<Value> m_value;  // until its memory ends
    int32_t m_at = 0;              // clock reading of the write, ms
};

// The time rule for one float pin, on the value's bits (a NaN written is a
// NaN reported, -0.0 is not 0.0). [ui thread]
class OwnWrite {
public:
    // Remembers `value`, then writes it; call it under the guard.
    void write(const SeGuiPin& pin, float value) {
        m_last.remember(std::bit_cast<uint32_t>(value));
        pin.setValueFloat(value);
    }

    // Whether one report of the pin is the module's own write coming back.
    // The pin is read only when the report could be an own write's.
    bool isOwnReport(int32_t selfUpdate, const SeGuiPin& pin) {
        return m_last.isOwnReport(selfUpdate, [&] { return std::bit_cast<uint32_t>(pin.getValueFloat()); });
    }

    // The value of a report from outside, read once; nothing for the
    // module's own write coming back.
    std::optional<float> outsideValue(int32_t selfUpdate, const SeGuiPin& pin) {
        std::optional<float> read;
        const bool own = m_last.isOwnReport(selfUpdate, [&] {
            read = pin.getValueFloat();
            return std::bit_cast<uint32_t>(*read);
        });
        if (own) return std::nullopt;
        return read ? *read : pin.getValueFloat();
    }

private:
    OwnWriteOf<uint32_t> m_last;
};

}  // namespace tq
