// The DSP base and its pins, driven directly through the record entries with a
// recording host callback and small test modules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "modules/float_scaler.h"
#include "modules/text_to_floats.h"
#include "modules/text_to_volts.h"
#include "se_sdk2/SEModule_base.h"
#include "se_sdk2/fatal_assertion.h"
#include "se_sdk2/pin_table.h"
#include "tests/assertion_pattern.h"
#include "tests/recording_callback.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

// One call of the status handler. The status is copied while the handler runs, because a one-shot
// status is already gone from the pin when the delivery returns.
struct StatusSeen {
    int32_t pin;
    int32_t status;
};

// Module whose pins come from a table and whose handlers write down what reached them. Tests call
// it through its record, as a host would, and then read the recorded members.
class TestModule : public SEModule_base {
public:
    // The host doubles as the callback's cookie, so it must outlive the module. The members list
    // runs parallel to the table, one variable address per entry. Left empty, it gives the pins no
    // member variable, and the tests then look at the storage that opening supplies.
    TestModule(RecordingHost& host, std::vector<PinInfo> table, std::vector<void*> members = {})
        : SEModule_base(&RecordingHost::dspCallback, &host), m_table(std::move(table)), m_members(std::move(members)) {}
    // Counts through a pointer so that a test can aim it at a variable that outlives the instance.
    // By default it aims at the module's own storage, which is still alive while this body runs.
    ~TestModule() override { ++*m_destroyed; }

    // The result comes back from DM_PIN_PROPERTIES as 1 for an index inside the table and 0 past
    // its end.
    bool pinProperties(int32_t index, SEPinProperties* props) noexcept override {
        return describePin(m_table, index, props, m_members);
    }
    void onPinStatusChange(SEPin* pin) noexcept override { m_seen.push_back({pin->index(), pin->status()}); }
    void processCounting(int32_t offset, int32_t frames) noexcept { m_processed.push_back({offset, frames}); }
    void scheduledMember() noexcept { ++m_memberCalls; }
    // Virtual so that a pointer to it takes the vtable form of a member pointer, which the
    // odd-word test needs.
    virtual void scheduledVirtual() noexcept { ++m_virtualCalls; }
    void dspEventHook2(uint32_t stamp, int32_t p1, int16_t p2) noexcept override { m_hook2 = {stamp, p1, p2}; }

    // The entry takes the record itself as its first argument, unlike the event and process
    // entries, which take the owner. With DM_CLOSE the instance is destroyed during this call, so
    // nothing here may touch a member after the entry returns.
    int32_t dispatchThroughRecord(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr,
                                  float floatValue = 0.0f) {
        return record()->dispatchEntry(record(), opcode, index, value, ptr, floatValue);
    }
    // The event is taken by value, so the entry gets the address of a copy that lives only for
    // this call. Its stamp has to equal the host's current clock, or the delivery ends in the
    // fatal assertion.
    void deliver(ModuleEvent event) { record()->eventEntry(record()->owner, &event); }

    std::vector<PinInfo> m_table;
    std::vector<void*> m_members;
    std::vector<StatusSeen> m_seen;
    std::vector<std::pair<int32_t, int32_t>> m_processed;
    int m_memberCalls = 0;
    int m_virtualCalls = 0;
    struct { uint32_t stamp; int32_t p1; int16_t p2; } m_hook2{};
    int m_destroyedStorage = 0;
    int* m_destroyed = &m_destroyedStorage;
};

// Belongs to the GUI side: it takes up a table entry but gets no DSP pin index.
const PinInfo kGuiPin{"GUI", DR_IN, DT_REAL, IO_UI_COMMUNICATION};
const PinInfo kRealIn{"REAL", DR_IN, DT_REAL};
const PinInfo kAudioOut{"AUDIO", DR_OUT, DT_FSAMPLE};

class DspFramework : public ::testing::Test {
protected:
    RecordingHost host;
};

TEST_F(DspFramework, FreshRecordReadsWordByWord) {
    TestModule module(host, {});
    DspPlugRecord* record = module.record();
    const std::vector<uint32_t> words = wordsOf(*record);
    ASSERT_EQ(words.size(), sizeof(DspPlugRecord) / 4);
    // The low byte lies first in memory, so this word and the byte comparison below state the same
    // four bytes, 7B 50 45 53.
    EXPECT_EQ(words[0], 0x5345507Bu);
    EXPECT_EQ(std::memcmp(record, "\x7B\x50\x45\x53", 4), 0);
    EXPECT_EQ(words[1], 1u);
    EXPECT_EQ(words[2], wordOf(&host));  // the cookie given to the constructor
    // The owner is stored as a pointer to the base class, hence the cast. It is what the event and
    // process entries expect as their first argument.
    EXPECT_EQ(words[3], wordOf(static_cast<SEModule_base*>(&module)));
    EXPECT_EQ(words[4], 0u);
    EXPECT_NE(words[5], 0u);
    EXPECT_NE(words[6], 0u);
    EXPECT_NE(words[7], 0u);
    EXPECT_EQ((std::vector<uint32_t>(words.begin() + 8, words.begin() + 12)), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(words[12], 0x472C4400u);
    EXPECT_EQ(words[13], 1024u);
    // The process entry must be callable before a process function has been set. The default does
    // nothing, so the module records no block.
    record->processEntry(record->owner, 0, 64);  // the empty process function
    EXPECT_TRUE(module.m_processed.empty());
}

TEST_F(DspFramework, PinIndexesCountOnlyDspPinsInTableOrder) {
    float a = 1.5f, b = 2.5f;
    host.pinCount = 2;
    // The GUI entry is skipped in counting: DSP pin 0 is table entry 1 and gets &a, DSP pin 1 is
    // table entry 2 and gets &b. The null keeps the members list in step with the table.
    TestModule module(host, {kGuiPin, kRealIn, kRealIn}, {nullptr, &a, &b});
    module.dispatchThroughRecord(DM_OPEN);
    EXPECT_EQ(module.getPin(0)->variable(), &a);
    EXPECT_EQ(module.getPin(1)->variable(), &b);
    EXPECT_EQ(module.getPin(1)->index(), 1);
}

// With three table entries and a host count of 5, pins 3 and 4 repeat the last entry. They take
// over its datatype but not its variable: they read 0, while the entry's own variable holds 9.
TEST_F(DspFramework, AutoRepeatBindsExtraPinsWithOwnStorage) {
    PinInfo repeated{"IN", DR_IN, DT_INTEGER, IO_AUTO_REPEAT};
    int32_t first = 7, second = 8, third = 9;
    host.pinCount = 5;
    TestModule module(host, {kRealIn, kRealIn, repeated}, {&first, &second, &third});
    module.dispatchThroughRecord(DM_OPEN);
    EXPECT_EQ(module.getPin(2)->variable(), &third);
    for (int32_t k : {3, 4}) {
        SEPin* pin = module.getPin(k);
        EXPECT_EQ(pin->index(), k);
        EXPECT_EQ(pin->datatype(), DT_INTEGER) << "pin " << k;
        ASSERT_NE(pin->variable(), nullptr);
        EXPECT_EQ(*static_cast<int32_t*>(pin->variable()), 0) << "pin " << k;
    }
}

TEST_F(DspFramework, PinCountBelowTableBindsOnlyThatMany) {
    float a = 0, b = 0;
    host.pinCount = 1;
    TestModule module(host, {kRealIn, kRealIn}, {&a, &b});
    module.dispatchThroughRecord(DM_OPEN);
    EXPECT_EQ(module.getPin(0)->variable(), &a);
    // The count is asked for once per opening, not once per pin.
    EXPECT_EQ(host.requestsWith(HM_PIN_COUNT).size(), 1u);
}

TEST_F(DspFramework, OwnStorageDependsOnDatatype) {
    float buffer[4] = {};
    host.pinBuffer = buffer;
    host.pinCount = 4;
    // No member variables are given, so what each pin points at is decided by its datatype: a
    // zeroed float, a pointer to the host's sample buffer, nothing for text, and a zeroed 16-bit
    // integer for a list.
    TestModule module(host, {kRealIn, kAudioOut, {"TEXT", DR_IN, DT_STRING}, {"LIST", DR_IN, DT_LIST}});
    module.dispatchThroughRecord(DM_OPEN);

    EXPECT_EQ(*static_cast<float*>(module.getPin(0)->variable()), 0.0f);
    // For an audio pin the variable holds the buffer's address, not a sample, so there is one more
    // level of indirection than for the float pin above.
    EXPECT_EQ(*static_cast<float**>(module.getPin(1)->variable()), buffer);
    const std::vector<Request> bufferRequests = host.requestsWith(HM_PIN_BUFFER);
    ASSERT_EQ(bufferRequests.size(), 1u);
    EXPECT_EQ(bufferRequests[0].index, 1);
    EXPECT_EQ(module.getPin(2)->variable(), nullptr);
    EXPECT_EQ(*static_cast<int16_t*>(module.getPin(3)->variable()), 0);
}

TEST_F(DspFramework, OneShotStatusLastsOnlyForTheHandler) {
    float a = 0;
    host.pinCount = 1;
    TestModule module(host, {kRealIn}, {&a});
    module.dispatchThroughRecord(DM_OPEN);
    // Set to the stamp used below, because an event is accepted only at its own clock.
    host.sampleClock = 300;
    // Each pair holds the status sent and the status left on the pin afterwards. One-shot falls
    // back to stopped once the handler has returned, while streaming stays.
    for (auto [status, after] : {std::pair{PS_ONE_SHOT, PS_STOPPED}, std::pair{PS_STREAMING, PS_STREAMING}}) {
        module.m_seen.clear();
        module.deliver({300, EV_PIN_STATUS, status, 0, 0, nullptr});
        ASSERT_EQ(module.m_seen.size(), 1u);
        EXPECT_EQ(module.m_seen[0].status, status);
        EXPECT_EQ(module.getPin(0)->status(), after);
    }
}

TEST_F(DspFramework, TransmitStatusCarriesClockInPointerArgument) {
    host.pinCount = 4;
    TestModule module(host, {kRealIn, kRealIn, kRealIn, kRealIn});
    module.dispatchThroughRecord(DM_OPEN);
    // Drops the requests made while opening, so that the count below covers the transmit call
    // alone. It also shows that transmitStatus does not ask for the clock, since clock queries are
    // recorded as requests too.
    host.requests.clear();
    module.getPin(3)->transmitStatus(5000, PS_ONE_SHOT);
    ASSERT_EQ(host.requests.size(), 1u);
    const Request& r = host.requests[0];
    EXPECT_EQ(r.opcode, HM_PIN_STATUS);
    EXPECT_EQ(r.index, 3);
    EXPECT_EQ(r.value, PS_ONE_SHOT);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r.ptr), 5000u);

    host.sampleClock = 5000;
    module.getPin(3)->transmitStatusAt(5000, PS_STREAMING);
    EXPECT_EQ(host.requests.back().opcode, HM_PIN_STATUS_AT);
    // A death test runs its statement in a child process, so the failing call leaves this
    // process's module and host as they were. The stamp 4999 is one sample behind the clock; 5000,
    // equal to it, was accepted above.
    EXPECT_DEATH(module.getPin(3)->transmitStatusAt(4999, PS_ONE_SHOT),
                 assertionPattern("se_sdk2/SEPin", 77, "sampleclock >= m_module->SampleClock()"));
}

TEST_F(DspFramework, ValueAtSampleClockReadsFromBlockStart) {
    float buffer[8] = {0, 1, 2, 3.5f, 4, 5, 6, 7};
    host.pinBuffer = buffer;
    host.pinCount = 2;
    TestModule module(host, {kAudioOut, kRealIn});
    module.dispatchThroughRecord(DM_OPEN);
    host.blockStartClock = 1000;
    host.sampleClock = 1003;
    // The index into the buffer is the sample clock less the block's start clock: 1003 - 1000 = 3,
    // which holds 3.5. Pin 1 is not an audio pin and has no such buffer, so the same call on it is
    // fatal.
    EXPECT_EQ(module.getPin(0)->valueAtSampleClock(), 3.5f);
    EXPECT_DEATH(module.getPin(1)->valueAtSampleClock(),
                 assertionPattern("se_sdk2/SEPin", 125, "m_datatype == DT_FSAMPLE"));
}

TEST_F(DspFramework, SetProcessFunctionTellsHostOnlyOfRealChanges) {
    TestModule module(host, {});
    const ProcessFunctionRecord counting = processFunction<&TestModule::processCounting>();
    module.setProcessFunction(counting);
    // Setting the same code and adjustment again must not reach the host, so the count stays at 1.
    module.setProcessFunction(counting);
    EXPECT_EQ(host.requestsWith(HM_PROCESS_FUNCTION_CHANGED).size(), 1u);
    // The new code goes straight into the record, so a host that calls through processEntry picks
    // it up at its next call.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(module.record()->processEntry), counting.code);

    module.record()->processEntry(module.record()->owner, 16, 48);
    ASSERT_EQ(module.m_processed.size(), 1u);
    EXPECT_EQ(module.m_processed[0], (std::pair<int32_t, int32_t>{16, 48}));

    // A different adjustment is a different function; two null code words are one.
    module.setProcessFunction({counting.code, 4});
    // The host has been told of two changes by now and this one is the third. The next call
    // differs only in the adjustment of a null function, so the count stays at 3.
    module.setProcessFunction({0, 0});
    module.setProcessFunction({0, 4});
    EXPECT_EQ(host.requestsWith(HM_PROCESS_FUNCTION_CHANGED).size(), 3u);
}

TEST_F(DspFramework, ProcessRecordInfoIsSharedAndNamesTheLastRequester) {
    TestModule first(host, {}), second(host, {});
    const int32_t a = first.dispatchThroughRecord(DM_PROCESS_RECORD_INFO);
    const int32_t b = second.dispatchThroughRecord(DM_PROCESS_RECORD_INFO);
    // Both instances return the address of one shared record, and each request points its word 2
    // at the asking instance. A caller has to read that word before another instance asks.
    EXPECT_EQ(a, b);
    const auto* info = reinterpret_cast<const ProcessRecordInfo*>(static_cast<intptr_t>(b));
    const std::vector<uint32_t> words = wordsOf(*info);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[1], 8u);
    EXPECT_EQ(words[3], 1002u);
    // Word 2 points at the second instance's current process-function record.
    const auto* current = reinterpret_cast<const ProcessFunctionRecord*>(static_cast<uintptr_t>(words[2]));
    EXPECT_EQ(current->code, reinterpret_cast<uintptr_t>(second.record()->processEntry));
    // The pointer was fetched before this change and still shows the new code, so an instance
    // updates its process-function record in place rather than replacing it.
    second.setProcessFunction(processFunction<&TestModule::processCounting>());
    EXPECT_EQ(current->code, reinterpret_cast<uintptr_t>(second.record()->processEntry));
}

TEST_F(DspFramework, AddEventBuildsEventAndRejectsThePast) {
    TestModule module(host, {});
    host.sampleClock = 100;
    module.addEvent(100, 6, 11, 22, 33);
    ASSERT_EQ(host.queuedEvents.size(), 1u);
    const std::vector<uint32_t> words = wordsOf(host.queuedEvents[0]);
    // The words are the stamp, the type, the three parameters in the order passed, and a last word
    // left at zero. A stamp equal to the clock counts as not past, so 100 is accepted and 99 is
    // not.
    EXPECT_EQ(words, (std::vector<uint32_t>{100, 6, 11, 22, 33, 0}));
    EXPECT_DEATH(module.addEvent(99, 6, 0, 0, 0),
                 assertionPattern("se_sdk2/SEModule_base", 340, "p_time_stamp >= SampleClock()"));
}

// The 32-bit clock wraps: a stamp up to 2^31 - 1 samples ahead of the clock is
// in the future, one up to 2^31 behind it in the past, on either side of the wrap.
struct StampCase {
    const char* name;
    uint32_t clock, stamp;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StampCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const StampCase& c, std::ostream* out) { *out << c.name; }

class DspFrameworkStamps : public DspFramework, public ::testing::WithParamInterface<StampCase> {};

// Runs the same stamp through addEvent and transmitStatusAt, since both have to draw the line
// between past and future at the same place.
TEST_P(DspFrameworkStamps, AreComparedWithTheClockAcrossTheWrap) {
    const StampCase& c = GetParam();
    host.pinCount = 1;
    TestModule module(host, {kRealIn});
    module.dispatchThroughRecord(DM_OPEN);
    host.sampleClock = c.clock;
    if (!c.accepted) {
        EXPECT_DEATH(module.addEvent(c.stamp, 6, 0, 0, 0),
                     assertionPattern("se_sdk2/SEModule_base", 340, "p_time_stamp >= SampleClock()"));
        EXPECT_DEATH(module.getPin(0)->transmitStatusAt(c.stamp, PS_ONE_SHOT),
                     assertionPattern("se_sdk2/SEPin", 77, "sampleclock >= m_module->SampleClock()"));
        // A refused stamp has no success path; going on would end this process rather than a death
        // test's child.
        return;
    }
    module.addEvent(c.stamp, 6, 0, 0, 0);
    ASSERT_EQ(host.queuedEvents.size(), 1u);
    EXPECT_EQ(host.queuedEvents[0].time_stamp, c.stamp);
    module.getPin(0)->transmitStatusAt(c.stamp, PS_ONE_SHOT);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(host.requestsWith(HM_PIN_STATUS_AT).at(0).ptr), c.stamp);
}

// What counts is the stamp minus the clock modulo 2^32, which must be below 2^31. From 0xFFFFFFF0
// to 0x10 that is 0x20, so 32 samples ahead and accepted. From 0x10 to 0xFFFFFFF0 it is
// 0xFFFFFFE0, so 32 samples behind and refused. A plain unsigned comparison would get both of
// these wrong.
INSTANTIATE_TEST_SUITE_P(Clocks, DspFrameworkStamps, ::testing::Values(
    StampCase{"Now", 100, 100, true},
    StampCase{"PastTheWrap", 0xFFFFFFF0u, 0x10, true},
    StampCase{"AtTheWrap", 0xFFFFFFFFu, 0, true},
    StampCase{"JustBefore", 0xFFFFFFF0u, 0xFFFFFFEFu, false},
    StampCase{"BeforeTheWrap", 0x10, 0xFFFFFFF0u, false},
    StampCase{"FarthestAhead", 5, 5 + 0x7FFFFFFFu, true},
    StampCase{"HalfTheRangeAhead", 5, 5 + 0x80000000u, false},
    StampCase{"FarthestAheadAcrossTheWrap", 0xC0000000u, 0xC0000000u + 0x7FFFFFFFu, true}),
    [](const ::testing::TestParamInfo<StampCase>& info) { return std::string(info.param.name); });

TEST_F(DspFramework, ScheduledMemberRunsExactlyOnceAtItsClock) {
    TestModule module(host, {});
    host.sampleClock = 10;
    module.scheduleCall(250, memberCall<&TestModule::scheduledMember>());
    ASSERT_EQ(host.queuedEvents.size(), 1u);
    // The test plays the host's part: it keeps the queued event, moves the clock to the event's
    // stamp and hands the event back. Delivering it at clock 10 would be fatal.
    ModuleEvent event = host.queuedEvents[0];
    EXPECT_EQ(event.eventType, EV_MEMBER_CALL);
    EXPECT_EQ(event.time_stamp, 250u);
    host.sampleClock = 250;
    module.deliver(event);
    EXPECT_EQ(module.m_memberCalls, 1);
}

TEST_F(DspFramework, OddMemberCallWordNamesAVirtualOperation) {
    TestModule module(host, {});
    void (TestModule::*member)() noexcept = &TestModule::scheduledVirtual;
    uintptr_t code;
    // Copies only the first word of the member pointer and leaves out the adjustment to the
    // object's address. The test rests on an ABI that marks a virtual function by an odd word,
    // which the next check confirms before the word is used.
    std::memcpy(&code, &member, sizeof code);  // one more than the vtable offset
    ASSERT_EQ(code & 1, 1u);
    module.deliver({0, EV_MEMBER_CALL, 0, 0, static_cast<intptr_t>(code), nullptr});
    EXPECT_EQ(module.m_virtualCalls, 1);
}

TEST_F(DspFramework, EventsOfOtherTypesChangeNothing) {
    host.pinCount = 1;
    float a = 0;
    TestModule module(host, {kRealIn}, {&a});
    module.dispatchThroughRecord(DM_OPEN);
    host.requests.clear();
    // The type 6 that addEvent sends elsewhere is among those the base ignores. The stamp 0
    // matches the recording host's initial clock.
    for (int32_t type : {6, 99, -1}) module.deliver({0, type, 1, 2, 0, nullptr});
    EXPECT_TRUE(module.m_seen.empty());
    EXPECT_EQ(module.m_memberCalls + module.m_virtualCalls, 0);
    // Three events make three requests: the clock is checked even for a type that is then ignored.
    EXPECT_EQ(host.requests.size(), 3u);  // only the clock checks
}

TEST_F(DspFramework, Hook2EventPassesLow16BitsSigned) {
    TestModule module(host, {});
    host.sampleClock = 42;
    // The low half of 0x1234FFFE is 0xFFFE, which is -2 as a signed 16-bit value; the upper half
    // 0x1234 is dropped.
    module.deliver({42, EV_HOOK_2, 7, 0x1234FFFE, 0, nullptr});
    EXPECT_EQ(module.m_hook2.stamp, 42u);
    EXPECT_EQ(module.m_hook2.p1, 7);
    EXPECT_EQ(module.m_hook2.p2, -2);
}

TEST_F(DspFramework, EventAtAnotherClockIsFatal) {
    TestModule module(host, {});
    host.sampleClock = 5;
    // The module was never opened and has no pins, yet the clock assertion is the one that fires,
    // so the stamp is checked before the pin is looked up.
    EXPECT_DEATH(module.deliver({6, EV_PIN_STATUS, 0, 0, 0, nullptr}),
                 assertionPattern("se_sdk2/SEModule_base", 276, "e->time_stamp == SampleClock()"));
}

TEST_F(DspFramework, GetPinWithoutPinsIsFatal) {
    host.pinCount = 0;
    TestModule module(host, {kRealIn});
    module.dispatchThroughRecord(DM_OPEN);
    // With a host count of 0 there is no pin array at all, and that is reported by its own
    // assertion ahead of the range check.
    EXPECT_DEATH(module.getPin(0), assertionPattern("se_sdk2/SEModule_base", 150, "m_pins != 0"));
}

// Only bound pins are handed out: not past a host pin count below the table,
// nor the unbound extras of a count above it, nor a negative index.
TEST_F(DspFramework, GetPinPastTheBoundPinsIsFatal) {
    struct Case {
        int32_t hostPins;
        int32_t index;
    };
    float a = 0, b = 0;
    // The table has two entries and none of them repeats, so a host count of 3 still binds two
    // pins and index 2 is refused.
    for (const Case& c : {Case{1, 1}, Case{1, 2}, Case{3, 2}, Case{2, -1}}) {
        host.pinCount = c.hostPins;
        TestModule module(host, {kRealIn, kRealIn}, {&a, &b});
        module.dispatchThroughRecord(DM_OPEN);
        // Pin 0 works in each case, which shows that the death below comes from the index and not
        // from a failed opening.
        EXPECT_EQ(module.getPin(0)->variable(), &a);
        EXPECT_DEATH(module.getPin(c.index),
                     assertionPattern("se_sdk2/SEModule_base", 151, "p_index >= 0 && p_index < m_boundPins"))
            << c.hostPins << " host pins, index " << c.index;
    }
}

// The pack's modules under a host that answers HM_PIN_COUNT with fewer pins
// than their tables have: the first getPin past them is the fatal assertion,
// in DM_OPEN (the text modules announce every output there) or at the first
// status event (the float scaler then reports OUTPUT, pin 3).
struct ShortPinCountCase {
    const char* name;
    // A plain function pointer lets modules of unrelated classes share one table of cases. The
    // returned instance belongs to the test, which gives it up through DM_CLOSE.
    SEModule_base* (*make)(RecordingHost& host);
    int32_t hostPins;
    bool diesInOpen;
};

// Allocates on the heap because DM_CLOSE destroys the instance.
template <class Module>
SEModule_base* makeModule(RecordingHost& host) {
    return new Module(&RecordingHost::dspCallback, &host);
}

void PrintTo(const ShortPinCountCase& c, std::ostream* out) { *out << c.name; }

class ShortPinCount : public DspFramework, public ::testing::WithParamInterface<ShortPinCountCase> {};

TEST_P(ShortPinCount, EndsInTheFatalAssertionNotAWildRead) {
    const ShortPinCountCase& c = GetParam();
    host.pinCount = c.hostPins;
    SEModule_base* module = c.make(host);
    DspPlugRecord* record = module->record();
    const std::string pattern = assertionPattern("se_sdk2/SEModule_base", 151, "p_index >= 0 && p_index < m_boundPins");
    if (c.diesInOpen) {
        EXPECT_DEATH(record->dispatchEntry(record, DM_OPEN, 0, 0, nullptr, 0.0f), pattern);
    } else {
        // Opening has to succeed in this process, outside a death test, because the status event
        // below needs the pins it binds.
        record->dispatchEntry(record, DM_OPEN, 0, 0, nullptr, 0.0f);
        ModuleEvent status{0, EV_PIN_STATUS, PS_ONE_SHOT, 0, 0, nullptr};
        EXPECT_DEATH(record->eventEntry(record->owner, &status), pattern);
    }
    // Destroys the instance made above, so neither the module nor its record may be used after
    // this. In the cases that die in DM_OPEN, the opening ran only in the child, and here an
    // instance that was never opened is closed.
    record->dispatchEntry(record, DM_CLOSE, 0, 0, nullptr, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Modules, ShortPinCount, ::testing::Values(
    ShortPinCountCase{"TextToFloats", &makeModule<DSP_tq_DSPTeP2Fl>, 10, true},
    ShortPinCountCase{"TextToVolts", &makeModule<DSP_tq_DSPTeP2V>, 2, true},
    ShortPinCountCase{"FloatScaler", &makeModule<DSP_tq_DSPFloatScaler>, 3, false}),
    [](const ::testing::TestParamInfo<ShortPinCountCase>& info) { return std::string(info.param.name); });

#if defined(_WIN32)
// Shows what a debugger would be shown: OutputDebugStringA raises
// DBG_PRINTEXCEPTION_C with the text, which a vectored handler sees first.
LONG CALLBACK echoDebugOutput(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD& raised = *info->ExceptionRecord;
    // The exception's first parameter is the text's length and the second its address, so at least
    // two are needed before the text is read.
    if (raised.ExceptionCode == DBG_PRINTEXCEPTION_C && raised.NumberParameters >= 2)
        std::fprintf(stderr, "debugger output: %s", reinterpret_cast<const char*>(raised.ExceptionInformation[1]));
    // Lets the search for a handler go on, so that the exception is dealt with as it would be
    // without this one.
    return EXCEPTION_CONTINUE_SEARCH;
}

// A GUI host has no console: the line also goes to the debugger output.
TEST(FatalAssertion, AlsoGoesToTheDebuggerOutput) {
    // A death test matches against the child's stderr, so the handler prints the text there. Its
    // prefix tells the debugger copy from the line the assertion itself prints. The handler is
    // installed inside the statement and so exists only in the child.
    EXPECT_DEATH(
        {
            AddVectoredExceptionHandler(1, &echoDebugOutput);
            tq::fatalAssertion("seaudioMaster", "se_sdk2/SEGUI_base", 134);
        },
        literally("debugger output: se_sdk2/SEGUI_base(134): fatal assertion failed: seaudioMaster"));
}
#endif

TEST_F(DspFramework, ForbiddenOpcodesAreFatal) {
    TestModule module(host, {});
    EXPECT_DEATH(module.dispatchThroughRecord(DM_FORBIDDEN_7), assertionPattern("se_sdk2/SEModule_base", 99, "false"));
    EXPECT_DEATH(module.dispatchThroughRecord(DM_FORBIDDEN_10),
                 assertionPattern("se_sdk2/SEModule_base", 119, "false"));
}

TEST_F(DspFramework, PatchStoreInputThatIsNeitherPrivateNorGuiIsFatal) {
    TestModule module(host, {{"STORE", DR_IN, DT_REAL, IO_PATCH_STORE},
                             {"PRIVATE", DR_IN, DT_REAL, IO_PATCH_STORE | IO_PRIVATE},
                             {"OUT", DR_OUT, DT_REAL, IO_PATCH_STORE}});
    // Entry 1 passes because it is private and entry 2 because it is an output, though both carry
    // the patch store flag.
    for (int32_t allowed : {1, 2}) {
        SEPinProperties props{};
        EXPECT_EQ(module.dispatchThroughRecord(DM_PIN_PROPERTIES, allowed, 0, &props), 1);
    }
    SEPinProperties props{};
    // The record starts out zeroed and the assertion reads the flags from it, so the check comes
    // after the module has filled it in.
    EXPECT_DEATH(module.dispatchThroughRecord(DM_PIN_PROPERTIES, 0, 0, &props),
                 assertionPattern("se_sdk2/SEModule_base", 80, "(((SEPinProperties*)ptr)->flags & IO_PATCH_STORE) == 0"));
}

TEST_F(DspFramework, PinPropertiesFillsTheRecordAtItsOffsets) {
    float member = 0;
    TestModule module(host, {{"NAME", DR_OUT, DT_LIST, IO_FLAG_4, "1", "none=0,space=1"}}, {&member});
    SEPinProperties props{};
    ASSERT_EQ(module.dispatchThroughRecord(DM_PIN_PROPERTIES, 0, 0, &props), 1);
    const std::vector<uint32_t> words = wordsOf(props);
    // Pointers take one 32-bit word each in this layout. The host reads the record by position, so
    // inserting or reordering fields would break it.
    EXPECT_EQ(words[0], wordOf(&member));
    EXPECT_EQ(words[1], 1u);
    EXPECT_EQ(words[2], 0u);
    EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<uintptr_t>(words[3])), "NAME");
    EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<uintptr_t>(words[4])), "1");
    EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<uintptr_t>(words[5])), "none=0,space=1");
    EXPECT_EQ(words[6], 4u);
    EXPECT_EQ(words[7], 0u);

    SEPinProperties untouched;
    // A pattern that is neither zero nor a likely result, so that a write to any byte shows up. An
    // index past the table must return 0 and leave the caller's record alone.
    std::memset(&untouched, 0xA5, sizeof untouched);
    const SEPinProperties before = untouched;
    EXPECT_EQ(module.dispatchThroughRecord(DM_PIN_PROPERTIES, 1, 0, &untouched), 0);
    EXPECT_EQ(std::memcmp(&before, &untouched, sizeof untouched), 0);
}

TEST_F(DspFramework, SampleRateBlockSizeAndHooks) {
    TestModule module(host, {});
    EXPECT_EQ(module.dispatchThroughRecord(DM_SET_SAMPLE_RATE, 0, 0, nullptr, 48000.0f), 0);
    EXPECT_EQ(module.dispatchThroughRecord(DM_SET_BLOCK_SIZE, 0, 64), 0);
    EXPECT_EQ(module.sampleRate(), 48000.0f);
    // The rate is kept in the record as well, where a host can read it without a call; both copies
    // have to change together.
    EXPECT_EQ(module.record()->sampleRate, 48000.0f);
    EXPECT_EQ(module.blockSize(), 64);
    // Opcodes without an action, including numbers far outside the range, answer 0 instead of
    // failing.
    for (int32_t opcode : {4, 5, 8, 9, 11, 12, 14, 1000, -1})
        EXPECT_EQ(module.dispatchThroughRecord(opcode, 3, 3), 0) << "opcode " << opcode;
    EXPECT_TRUE(host.requests.empty());
}

TEST_F(DspFramework, CloseDestroysTheInstance) {
    int destroyed = 0;
    host.pinCount = 1;
    // On the heap because DM_CLOSE destroys the instance; a local variable would be destroyed a
    // second time at the end of the scope.
    auto* module = new TestModule(host, {kRealIn});
    // The count must be readable after the instance is gone, so it goes to a local variable
    // instead of the module's own storage.
    module->m_destroyed = &destroyed;
    module->dispatchThroughRecord(DM_OPEN);
    EXPECT_EQ(module->dispatchThroughRecord(DM_CLOSE), 1);
    EXPECT_EQ(destroyed, 1);
}

TEST(DspFrameworkWithoutHost, NullCallbackYieldsZeroAndCreatesNoPins) {
    class Bare : public SEModule_base {
    public:
        Bare() : SEModule_base(nullptr, nullptr) {}
        bool pinProperties(int32_t index, SEPinProperties* props) noexcept override {
            return describePin(std::span<const PinInfo>(&kRealIn, 1), index, props);
        }
    } module;
    // With no callback there is nobody to ask for a pin count, so the table's one pin is not
    // created and getPin fails on the missing array. The clock reads 0 for the same reason.
    module.open();
    EXPECT_EQ(module.SampleClock(), 0u);
    EXPECT_DEATH(module.getPin(0), "m_pins != 0");
}

}  // namespace
