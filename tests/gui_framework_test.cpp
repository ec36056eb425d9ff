// The GUI base, its dispatcher and the shared pin accessor, driven through the
// record's dispatch entry with a recording host callback.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include "se_sdk2/SEGUI_base.h"
#include "tests/recording_callback.h"

namespace {

// Stands in for a module: each override stores what the dispatcher handed it, so a test can send
// an opcode and then inspect the members. Handlers not overridden here keep the base's behaviour,
// which the tick test relies on.
class TestGui : public SEGUI_base {
public:
    explicit TestGui(RecordingHost& host) : SEGUI_base(&RecordingHost::guiCallback, &host) {}

    void initialise(bool flag) override { m_initialisedWith.push_back(flag); }
    void onGuiPinValueChange(SeGuiPin* pin) override {
        // The accessor is copied while the call runs, and its address is kept only to be compared,
        // so no test dereferences it afterwards.
        m_changedPin = *pin;
        m_changedPinAddress = pin;
    }
    void guiHook3(void* ptr, uint32_t floatWord, int32_t* pair) override {
        // Both elements of the pair are read here, inside the call, so nothing depends on how long
        // the array lives.
        m_hook3 = {ptr, floatWord, pair[0], pair[1]};
    }

    // Goes through the function pointer in the record, as a host would, instead of calling the
    // handlers directly. The defaults let a test name only the operands it cares about.
    int32_t dispatchThroughRecord(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr,
                                  float floatValue = 0.0f) {
        return record()->dispatchEntry(record(), opcode, index, value, ptr, floatValue);
    }

    std::vector<bool> m_initialisedWith;
    // Index -1 with no owner matches no dispatched pin, so a handler that never ran is noticed.
    SeGuiPin m_changedPin{-1, nullptr};
    const SeGuiPin* m_changedPinAddress = nullptr;
    struct { void* ptr; uint32_t floatWord; int32_t index; int32_t value; } m_hook3{};
};

class GuiFramework : public ::testing::Test {
protected:
    // Must stay declared before gui, which holds its address: members are built in this order and
    // destroyed in reverse.
    RecordingHost host;
    TestGui gui{host};
};

TEST_F(GuiFramework, FreshRecordReadsWordByWord) {
    const std::vector<uint32_t> words = wordsOf(*gui.record());
    ASSERT_EQ(words.size(), 10u);
    EXPECT_EQ(words[0], 0x5345504Du);
    // The same word as bytes in memory, lowest byte first.
    EXPECT_EQ(std::memcmp(gui.record(), "\x4D\x50\x45\x53", 4), 0);
    EXPECT_EQ(words[1], 1u);
    EXPECT_NE(words[2], 0u);
    EXPECT_EQ(words[3], wordOf(&host));
    // The cast matters: the record holds the address of the base subobject, not necessarily that
    // of the derived object.
    EXPECT_EQ(words[4], wordOf(static_cast<SEGUI_base*>(&gui)));
    EXPECT_EQ((std::vector<uint32_t>(words.begin() + 5, words.end())), (std::vector<uint32_t>(5, 0)));
}

TEST_F(GuiFramework, InitialiseFlagIsTrueOnlyForIndexOne) {
    // Index 2 shows that the flag is a comparison with 1, not a test for nonzero.
    for (int32_t index : {1, 0, 2}) gui.dispatchThroughRecord(GM_INITIALISE, index);
    EXPECT_EQ(gui.m_initialisedWith, (std::vector<bool>{true, false, false}));
}

TEST_F(GuiFramework, SharedAccessorIsRewrittenByEveryGetPin) {
    SeGuiPin* first = gui.getPin(0);
    SeGuiPin* second = gui.getPin(1);
    EXPECT_EQ(first, second);
    // Written through the pointer obtained for pin 0, yet the request names pin 1, because the
    // second getPin changed the index they share.
    first->setValueFloat(100.0f);
    ASSERT_EQ(host.requests.size(), 1u);
    EXPECT_EQ(host.requests[0].index, 1);
}

TEST_F(GuiFramework, PinChangeGetsItsOwnAccessor) {
    // Parks the shared accessor on pin 5; had the dispatcher reused it for the change on pin 2,
    // the last check would read 2.
    SeGuiPin* shared = gui.getPin(5);
    EXPECT_EQ(gui.dispatchThroughRecord(GM_PIN_VALUE_CHANGED, 2), 0);
    EXPECT_EQ(gui.m_changedPin.pinIndex, 2);
    EXPECT_EQ(gui.m_changedPin.owner, &gui);
    EXPECT_NE(gui.m_changedPinAddress, shared);
    EXPECT_EQ(shared->pinIndex, 5);
}

// Leaves a recognisable pattern where the next call's locals will lie.
[[gnu::noinline]] void scribbleOnTheStack() {
    // volatile keeps the compiler from dropping stores that nothing reads.
    volatile unsigned char junk[4096];
    for (volatile unsigned char& byte : junk) byte = 0xA5;
}

// A host that leaves the value cell unwritten: the reads give 0, whatever the
// stack held before.
TEST_F(GuiFramework, ValueReadsStartFromZero) {
    host.leaveCellsAlone = true;
    scribbleOnTheStack();
    EXPECT_EQ(gui.getPin(0)->getValueInt(), 0);
    // Repeated because the first read has since put its own data on the stack.
    scribbleOnTheStack();
    // Compared as bits, since -0.0f would also equal 0.0f.
    EXPECT_EQ(std::bit_cast<uint32_t>(gui.getPin(0)->getValueFloat()), 0u);
    EXPECT_EQ(host.requestsWith(GH_GET_PIN_VALUE).size(), 2u);
}

TEST_F(GuiFramework, SetRequestsCarryValueOrFloat) {
    gui.getPin(1)->setValueFloat(100.0f);
    gui.getPin(1)->setValueInt(1);
    ASSERT_EQ(host.requests.size(), 2u);
    const Request& f = host.requests[0];
    const Request& i = host.requests[1];
    // The operand a setter does not use goes out as zero: value here, floatValue for the integer
    // write below.
    EXPECT_EQ((std::vector<int32_t>{f.opcode, f.index, f.value}), (std::vector<int32_t>{GH_SET_PIN_VALUE, 1, 0}));
    EXPECT_EQ(f.floatValue, 100.0f);
    EXPECT_EQ((std::vector<int32_t>{i.opcode, i.index, i.value}), (std::vector<int32_t>{GH_SET_PIN_VALUE, 1, 1}));
    EXPECT_EQ(i.floatValue, 0.0f);
}

TEST_F(GuiFramework, GetValueReadsTheCellTheHostFills) {
    host.cellValue = -7;
    EXPECT_EQ(gui.getPin(3)->getValueInt(), -7);
    const float quarter = 0.25f;
    // Places the bits of 0.25f in the integer cell: the float read must reinterpret the word, not
    // convert it.
    std::memcpy(&host.cellValue, &quarter, 4);
    EXPECT_EQ(gui.getPin(3)->getValueFloat(), 0.25f);
    EXPECT_EQ(host.requests.back().opcode, GH_GET_PIN_VALUE);
    EXPECT_EQ(host.requests.back().index, 3);
}

TEST_F(GuiFramework, TextsAreCopiedAndNullReadsEmpty) {
    char text[] = "abc";
    host.pinText = text;
    const std::string copy = gui.getPin(0)->getValueText();
    // Changing the host's buffer after the read would show in the result if it still pointed
    // there.
    text[0] = 'X';
    EXPECT_EQ(copy, "abc");
    host.pinText = nullptr;
    EXPECT_EQ(gui.getPin(0)->getValueText(), "");

    gui.getPin(4)->setValueText("out");
    EXPECT_EQ(host.requests.back().opcode, GH_SET_PIN_TEXT);
    EXPECT_EQ(host.requests.back().index, 4);
    EXPECT_EQ(host.textWritten, "out");  // the module's text lives only during the request
}

TEST_F(GuiFramework, WideTextAsksForTheCountThenTheCharacters) {
    host.wideText = u"h\u00e9llo";
    EXPECT_EQ(gui.getPin(2)->getValueWideText(), u"h\u00e9llo");
    const std::vector<Request> asks = host.requestsWith(GH_GET_PIN_WIDE_TEXT);
    ASSERT_EQ(asks.size(), 2u);
    EXPECT_EQ(asks[0].ptr, nullptr);
    // Five UTF-16 units plus one for the terminator; the first ask passed a null buffer to learn
    // the size.
    EXPECT_EQ(asks[1].value, 6);
    EXPECT_NE(asks[1].ptr, nullptr);
}

TEST_F(GuiFramework, TicksAndDefaultTick) {
    gui.enableTicks(true);
    gui.enableTicks(false);
    const std::vector<Request> ticks = host.requestsWith(GH_SET_TICKS);
    ASSERT_EQ(ticks.size(), 2u);
    // The on/off flag travels in the index operand.
    EXPECT_EQ(ticks[0].index, 1);
    EXPECT_EQ(ticks[1].index, 0);
    EXPECT_EQ(gui.dispatchThroughRecord(GM_TICK), 0);
}

TEST_F(GuiFramework, Hook3GetsFloatWordAndIndexValuePair) {
    int marker = 0;
    gui.dispatchThroughRecord(GM_HOOK_3, 9, -4, &marker, 1.0f);
    EXPECT_EQ(gui.m_hook3.ptr, &marker);
    // The bit pattern of 1.0f: the hook receives the float operand as a raw word, not converted to
    // the integer 1.
    EXPECT_EQ(gui.m_hook3.floatWord, 0x3F800000u);
    EXPECT_EQ(gui.m_hook3.index, 9);
    EXPECT_EQ(gui.m_hook3.value, -4);
}

TEST_F(GuiFramework, UnknownOpcodesDoNothing) {
    for (int32_t opcode : {13, 100, -1}) EXPECT_EQ(gui.dispatchThroughRecord(opcode, 1, 1), 0);
    EXPECT_TRUE(host.requests.empty());
}

// Construction with a null callback succeeds; only the first request trips the assertion. The
// death test runs that statement in a child process, so the test program survives.
TEST(GuiFrameworkWithoutHost, FirstRequestIsFatal) {
    SEGUI_base gui(nullptr, nullptr);
    EXPECT_DEATH(gui.enableTicks(false), "se_sdk2/SEGUI_base.134.: fatal assertion failed: seaudioMaster");
}

}  // namespace
