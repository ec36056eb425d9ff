// Scheduled member calls must reach handleEvent at even addresses, or it takes
// them for vtable offsets. This file is compiled at -Os (tests/CMakeLists.txt),
// where compilers pack functions with no padding between them: the trampolines
// of its members, which belong to this file alone, land at odd addresses unless
// their alignment is guaranteed.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>

#include "se_sdk2/SEModule_base.h"
#include "tests/recording_callback.h"

namespace {

constexpr int kMembers = 12;

class CountingModule : public SEModule_base {
public:
    explicit CountingModule(RecordingHost& host) : SEModule_base(&RecordingHost::dspCallback, &host) {}

    template <int N>
    void mark() noexcept { ++m_calls[N]; }

    std::array<int, kMembers> m_calls{};
};

template <int... N>
std::array<MemberCall, kMembers> memberCalls(std::integer_sequence<int, N...>) {
    return {memberCall<&CountingModule::template mark<N>>()...};
}

TEST(MemberCallAlignment, EveryScheduledMemberIsEvenAndRunsItself) {
    RecordingHost host;
    CountingModule module(host);
    const auto calls = memberCalls(std::make_integer_sequence<int, kMembers>());
    for (int n = 0; n < kMembers; ++n) {
        SCOPED_TRACE("member " + std::to_string(n));
        ASSERT_EQ(calls[n].code() & 1, 0u) << "an odd address would be read as a vtable offset";
        host.queuedEvents.clear();
        module.scheduleCall(host.sampleClock, calls[n]);
        ASSERT_EQ(host.queuedEvents.size(), 1u);
        module.record()->eventEntry(module.record()->owner, &host.queuedEvents[0]);
        std::array<int, kMembers> expected{};
        expected[n] = 1;
        EXPECT_EQ(module.m_calls, expected);
        module.m_calls = {};
    }
}

}  // namespace
