// The self-update guard of a GUI half that writes its own GUI pins: the flag
// m_selfUpdate is 1 for the life of one scope and 0 again however the scope
// is left, also by a std::bad_alloc from a text copy, which the dispatch entry
// catches. A flag left at 1 would make the module ignore every later change.
// [ui thread]
#pragma once

#include <bit>
#include <cstdint>
#include <optional>

#include "se_sdk2/SEGUI_base.h"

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

// The module's last own write of one guarded float pin, kept until the host
// reports it back. A host may report an own write while it is made (the
// guard is up), after the module has returned (the guard is down), or never.
// A report made under the guard is that write's echo; after the guard is
// down, the first report of exactly the written value is taken as its echo,
// and any other value is a write from outside. Every report forgets the
// write, so a control writing the same value again is heard. Under a host
// that never reports, one outside write of exactly the last own value is
// taken as its echo: no module can tell the two apart. [ui thread]
class OwnWrite {
public:
    // Remembers `value`, then writes it; call it under the guard.
    void write(const SeGuiPin& pin, float value) {
        m_bits = std::bit_cast<uint32_t>(value);
        pin.setValueFloat(value);
    }

    // Takes one report of the pin: the value it holds when the report is a
    // write from outside, nothing when it is the module's own write coming
    // back. The pin is read only when the guard is down.
    std::optional<float> outsideValue(int32_t selfUpdate, const SeGuiPin& pin) {
        const std::optional<uint32_t> written = m_bits;
        m_bits.reset();
        if (selfUpdate == 1) return std::nullopt;
        const float reported = pin.getValueFloat();
        if (written == std::bit_cast<uint32_t>(reported)) return std::nullopt;
        return reported;
    }

private:
    std::optional<uint32_t> m_bits;  // of the last own write, until a report of the pin
};

}  // namespace tq
