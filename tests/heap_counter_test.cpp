// The counter behind the validator's heap, system call and heap-over-cycles
// checks: a window counts only its own thread's calls, with the bytes they
// leave allocated (realloc and the aligned forms too), and the system calls
// by name. On Linux the test's own calls pass the same hooks a pack's do; on
// Windows only a pack's imports are hooked (host_dsp_test.cpp counts those).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <time.h>

#include "host/platform/heap_counter.h"

namespace tqhost {
namespace {

#ifndef _WIN32

class HeapCounter : public ::testing::Test {
protected:
    void SetUp() override {
        if (!heap::hooksCompiledIn()) GTEST_SKIP() << "the hooks are compiled out of this build";
    }
};

// Keeps the compiler from pairing or dropping the calls.
void* volatile g_block;
// Allocates through `allocate` and keeps the block in g_block too.
template <class Allocate>
void* kept(Allocate&& allocate) {
    void* block = allocate();
    g_block = block;
    return block;
}

TEST_F(HeapCounter, AWindowCountsOnlyItsOwnThread) {
    std::atomic<int> step{0};
    std::thread other([&] {
        while (step.load() != 1) std::this_thread::yield();
        for (int i = 0; i < 10; ++i) {
            g_block = std::malloc(100);
            std::free(g_block);
        }
        step = 2;
    });
    heap::beginCall();
    step = 1;  // the other thread allocates while this window is open
    while (step.load() != 2) {
    }
    g_block = std::malloc(100);
    std::free(g_block);
    const HeapCounts counts = heap::endCall();
    other.join();
    EXPECT_EQ(counts.allocations, 1u);
    EXPECT_EQ(counts.frees, 1u);
    EXPECT_EQ(counts.bytes, 0);
}

// Each allocating form counts an allocation and the block's bytes, which its free gives back.
TEST_F(HeapCounter, EveryFormCountsItsBytes) {
    using Allocate = void* (*)();
    const struct {
        const char* form;
        Allocate allocate;
    } forms[] = {
        {"malloc", [] { return std::malloc(1000); }},
        {"calloc", [] { return std::calloc(10, 100); }},
        {"aligned_alloc", [] { return std::aligned_alloc(64, 1024); }},
        {"posix_memalign",
         [] {
             void* block = nullptr;
             return posix_memalign(&block, 64, 1000) == 0 ? block : nullptr;
         }},
        {"operator new[]", [] { return static_cast<void*>(new char[1000]); }},
    };
    for (const auto& form : forms) {
        heap::beginCall();
        void* block = kept(form.allocate);
        const HeapCounts allocated = heap::endCall();
        EXPECT_EQ(allocated.allocations, 1u) << form.form;
        EXPECT_GE(allocated.bytes, 1000) << form.form;
        heap::beginCall();
        if (std::string_view(form.form) == "operator new[]")
            delete[] static_cast<char*>(block);
        else
            std::free(block);
        const HeapCounts freed = heap::endCall();
        EXPECT_EQ(freed.frees, 1u) << form.form;
        EXPECT_EQ(freed.bytes, -allocated.bytes) << form.form;
    }
}

// A realloc counts the new block and gives back the old one's bytes.
TEST_F(HeapCounter, ReallocCountsTheGrowth) {
    void* block = kept([] { return std::malloc(16); });
    heap::beginCall();
    void* grown = kept([&] { return std::realloc(block, 100000); });
    const HeapCounts counts = heap::endCall();
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(counts.allocations, 1u);
    EXPECT_GE(counts.bytes, 100000 - 32);
    EXPECT_LT(counts.bytes, 100000 + 4096);
    heap::beginCall();
    std::free(grown);
    EXPECT_LE(heap::endCall().bytes, -100000);
}

// The host's own work inside a call, paused, counts nothing.
TEST_F(HeapCounter, APauseCountsNothing) {
    heap::beginCall();
    {
        const heap::Pause pause;
        std::free(kept([] { return std::malloc(100); }));
        std::fflush(nullptr);
    }
    EXPECT_EQ(heap::endCall(), HeapCounts{});
}

// A tally sums the bytes over many windows; what a window counts stays its own.
TEST_F(HeapCounter, ATallyOutlivesTheWindows) {
    void* blocks[3];
    const heap::ByteTally tally;
    for (void*& block : blocks) {
        heap::beginCall();
        block = kept([] { return std::malloc(1000); });
        EXPECT_GE(heap::endCall().bytes, 1000);
    }
    EXPECT_GE(tally.bytes(), 3000);
    for (void* block : blocks) std::free(block);
    EXPECT_EQ(tally.bytes(), 0);
}

// The system's waiting, sleeping, file and console functions are counted by
// name, the first one kept; reading a clock is not.
TEST_F(HeapCounter, SystemCallsAreNamedAndClocksAllowed) {
    heap::beginCall();
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    EXPECT_EQ(heap::endCall().systemCalls, 0u);

    heap::beginCall();
    std::fflush(stderr);
    const timespec nothing{0, 0};
    nanosleep(&nothing, nullptr);
    std::this_thread::yield();
    const HeapCounts counts = heap::endCall();
    EXPECT_EQ(counts.systemCalls, 3u);
    ASSERT_NE(counts.firstSystemCall, nullptr);
    EXPECT_STREQ(counts.firstSystemCall, "fflush");
}

#endif

}  // namespace
}  // namespace tqhost
