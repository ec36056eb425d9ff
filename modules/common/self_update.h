// The self-update guard of a GUI half that writes its own GUI pins: the flag
// m_selfUpdate is 1 for the life of one scope and 0 again however the scope
// is left, also by a std::bad_alloc from a text copy, which the dispatch entry
// catches. A flag left at 1 would make the module ignore every later change.
// [ui thread]
#pragma once

#include <cstdint>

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

}  // namespace tq
