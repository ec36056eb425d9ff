// Every built module's pin table as the host reads it with DM_PIN_PROPERTIES,
// against the table the module implements: names, directions, datatypes,
// flags, default texts, list texts, and which entries bind a member.
//
// The tables are typed here again on purpose, apart from the modules' own and
// from their descriptors: a pin's name, datatype and place are what a saved
// project and a host's wiring hold on to, so a change to a module's table must
// fail a test that nobody regenerates. A new module gets its table here too
// (EveryBuiltModuleIsListed says when one is missing).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/pack.h"
#include "tests/recording_callback.h"

namespace {

// Runs one parameterised test per row of kTables: the module is made by id, its pins are compared
// with the row position by position, indices outside the table are probed, and the instance is
// then opened to check the order of its first requests. A second test walks the pack's catalogue
// and fails for a module that can be made but has no row. Position in a row is the pin index, so
// order matters as much as content.
struct ExpectedPin {
    std::string name;
    int32_t direction;
    int32_t datatype;
    int32_t flags = 0;
    // Null means the module must report no text at all; an empty string does not match it, since
    // absence is compared as "(none)".
    const char* defaultValue = nullptr;
    const char* listItems = nullptr;
};

struct ModuleTable {
    const char* id;
    std::vector<ExpectedPin> pins;
};

constexpr int32_t kGui = IO_UI_COMMUNICATION;

// "INPUT" (text), then 32 numbered outputs of one datatype with IO_FLAG_4.
std::vector<ExpectedPin> valueTextTable(const std::string& prefix, int32_t datatype) {
    // INPUT and the outputs lack kGui, so the test counts all 33 as DSP pins, with DSP indices 0
    // to 32.
    std::vector<ExpectedPin> pins = {{"INPUT", DR_IN, DT_STRING}};
    for (int k = 1; k <= 32; ++k) pins.push_back({prefix + " " + std::to_string(k), DR_OUT, datatype, IO_FLAG_4});
    return pins;
}

std::vector<ExpectedPin> floatsTextTable() {
    std::vector<ExpectedPin> pins = {{"OUTPUT", DR_OUT, DT_STRING, kGui | IO_FLAG_4}};
    // With one name for all 32 inputs, only the position tells them apart: OUTPUT is entry 0,
    // these are 1 to 32 and Mode is 33.
    for (int k = 1; k <= 32; ++k) pins.push_back({"FLOAT", DR_IN, DT_REAL, kGui | IO_FLAG_4});
    pins.push_back({"Mode", DR_IN, DT_LIST, kGui, "0", "Float <-> Text=0,Float --> Text=1,Float <-- Text=2"});
    return pins;
}

// The label modules: list pins, "Output" twice, "Clear", sixteen inputs of
// one name, "Default Text" and "Time-Out"; GUI pins only.
std::vector<ExpectedPin> labelTable(const std::vector<std::string>& lists, const std::string& input, int32_t datatype) {
    std::vector<ExpectedPin> pins;
    // The number of lists shifts all that follows: with three, the "Output" pair sits at 3 and 4,
    // "Clear" at 5, the sixteen of one name at 6 to 21, and the last two at 22 and 23.
    for (const std::string& list : lists) pins.push_back({list, DR_IN, DT_STRING, kGui});
    pins.push_back({"Output", DR_IN, DT_STRING, kGui});
    pins.push_back({"Output", DR_OUT, DT_STRING, kGui});
    pins.push_back({"Clear", DR_OUT, DT_BOOLEAN, kGui});
    for (int k = 0; k < 16; ++k) pins.push_back({input, DR_OUT, datatype, kGui});
    pins.push_back({"Default Text", DR_IN, DT_STRING, kGui});
    pins.push_back({"Time-Out", DR_IN, DT_INTEGER, kGui});
    return pins;
}

// The countdown lock and the stop timer share one table.
std::vector<ExpectedPin> countdownTable() {
    return {{"Animation Position", DR_IN, DT_REAL, kGui}, {"Bool", DR_OUT, DT_BOOLEAN, kGui},
            {"Stop (s)", DR_IN, DT_INTEGER, kGui}, {"Count", DR_IN, DT_INTEGER, kGui}};
}

// Trailing fields left out take their defaults, so a list pin without a default text, such as
// FILL, needs an explicit nullptr to reach listItems. The order of the rows themselves has no
// effect on the checks.
const std::vector<ModuleTable> kTables = {
    {"tq_DSPFloatScaler",
     {{"INPUT", DR_IN, DT_REAL, 0, "0"}, {"MULTIPLY", DR_IN, DT_REAL, 0, "1"}, {"ADD", DR_IN, DT_REAL, 0, "0"},
      {"OUTPUT", DR_OUT, DT_REAL}}},
    {"tq_GuiWetDry2", {{"INPUT", DR_OUT, DT_REAL, kGui}, {"DRY", DR_OUT, DT_REAL, kGui}, {"WET", DR_OUT, DT_REAL, kGui}}},
    {"tq_4Shaping",
     {{"INPUT", DR_IN, DT_FSAMPLE, 0, "0"}, {"OUTPUT", DR_OUT, DT_FSAMPLE},
      {"X1", DR_IN, DT_REAL, 0, "-60"}, {"X2", DR_IN, DT_REAL, 0, "-45"}, {"X3", DR_IN, DT_REAL, 0, "-30"},
      {"X4", DR_IN, DT_REAL, 0, "-15"}, {"X5", DR_IN, DT_REAL, 0, "0"},
      {"Y1", DR_IN, DT_REAL, 0, "-60"}, {"Y2", DR_IN, DT_REAL, 0, "-45"}, {"Y3", DR_IN, DT_REAL, 0, "-30"},
      {"Y4", DR_IN, DT_REAL, 0, "-15"}, {"Y5", DR_IN, DT_REAL, 0, "0"}}},
    {"tq_Choke3",
     {{"Float", DR_OUT, DT_REAL}, {"On Period (S)", DR_IN, DT_REAL, 0, "5"}, {"Off Period (S)", DR_IN, DT_REAL, 0, "1"}}},
    {"tq_DSPTeP2Fl", valueTextTable("FLOAT", DT_REAL)},
    {"tq_DSPTeP2V", valueTextTable("VOLTS", DT_FSAMPLE)},
    {"tq_StrConcat",
     {{"A", DR_IN, DT_STRING, kGui}, {"B", DR_IN, DT_STRING, kGui}, {"OUT", DR_OUT, DT_STRING, kGui},
      {"FILL", DR_IN, DT_LIST, kGui, nullptr, "none=0,space=1"}}},
    {"tq_TextPass2",
     {{"INPUT", DR_IN, DT_STRING, kGui}, {"OUTPUT", DR_OUT, DT_STRING, kGui},
      {"MODE", DR_IN, DT_LIST, kGui, nullptr, "Left 2 Right=0,Right 2 Left=1"}, {"TIMEOUT", DR_IN, DT_INTEGER, kGui},
      {"DEF TEXT", DR_IN, DT_STRING, kGui}}},
    {"tq_GUIFl2TeP", floatsTextTable()},
    {"tq_FloatLabel", labelTable({"Pre String", "Post String", "Decimals"}, "Float", DT_REAL)},
    {"tq_FloatLabel2", labelTable({"Description", "True", "False"}, "Float", DT_REAL)},
    {"tq_BoolLabel", labelTable({"Description", "Selection"}, "Bool", DT_BOOLEAN)},
    {"tq_Lock", countdownTable()},
    {"tq_GStop", countdownTable()},
    {"tq_Magnet",
     {{"Animation Position", DR_OUT, DT_REAL, kGui}, {"Animation Position", DR_IN, DT_REAL, kGui},
      {"Handle Image (AP)", DR_IN, DT_REAL, kGui}, {"Indicator (AP)", DR_IN, DT_REAL, kGui},
      {"Magnet Position", DR_IN, DT_REAL, kGui}, {"Magnet Strength", DR_IN, DT_REAL, kGui}}},
    {"tqPeakHold",
     {{"Animation Position", DR_OUT, DT_REAL, kGui}, {"Animation Position", DR_IN, DT_REAL, kGui},
      {"Fall", DR_IN, DT_REAL, kGui}, {"Count (MS)", DR_IN, DT_INTEGER, kGui}}},
};

class PinTables : public ::testing::TestWithParam<ModuleTable> {};

TEST_P(PinTables, MatchTheModule) {
    const ModuleTable& table = GetParam();
    tqhost::DspInstance dsp(pack(), moduleIndex(table.id));
    const std::vector<tqhost::PinEntry>& pins = dsp.pins();
    ASSERT_EQ(pins.size(), table.pins.size()) << table.id;

    int dspIndex = 0;
    std::set<void*> members;
    for (size_t i = 0; i < pins.size(); ++i) {
        const tqhost::PinEntry& pin = pins[i];
        const ExpectedPin& expected = table.pins[i];
        const std::string where = std::string(table.id) + " pin " + std::to_string(i) + " \"" + expected.name + "\"";
        EXPECT_EQ(pin.name, expected.name) << where;
        EXPECT_EQ(pin.direction, expected.direction) << where;
        EXPECT_EQ(pin.datatype, expected.datatype) << where;
        EXPECT_EQ(pin.flags, expected.flags) << where;
        EXPECT_EQ(pin.defaultValue.value_or("(none)"), expected.defaultValue ? expected.defaultValue : "(none)") << where;
        EXPECT_EQ(pin.listItems.value_or("(none)"), expected.listItems ? expected.listItems : "(none)") << where;
        // These modules bind a member to every DSP pin and none to a GUI pin.
        const bool guiOnly = (expected.flags & IO_UI_COMMUNICATION) != 0;
        EXPECT_EQ(pin.variableAddress != nullptr, !guiOnly) << where;
        if (pin.variableAddress != nullptr) {
            EXPECT_TRUE(members.insert(pin.variableAddress).second) << where << " shares a member";
        }
        EXPECT_EQ(pin.dspIndex, guiOnly ? -1 : dspIndex++) << where;
    }

    // An entry past the table is refused and the record left as the host filled it.
    for (int32_t outside : {static_cast<int32_t>(pins.size()), -1, 1000}) {
        SEPinProperties props;
        std::memset(&props, 0x5A, sizeof props);
        EXPECT_EQ(dsp.dispatch(DM_PIN_PROPERTIES, outside, 0, &props), 0) << table.id << " entry " << outside;
        const std::vector<uint32_t> words = wordsOf(props);
        EXPECT_EQ(words, std::vector<uint32_t>(words.size(), 0x5A5A5A5Au)) << table.id << " entry " << outside;
    }

    // The module contract of DM_OPEN: the process function is chosen first,
    // then the base creates the pins (asking the host how many).
    dsp.log().clear();
    dsp.open();
    std::vector<int32_t> requests;
    for (const tqhost::LogEntry& entry : dsp.log().select(tqhost::LogEntry::Kind::Request))
        if (entry.opcode == HM_PROCESS_FUNCTION_CHANGED || entry.opcode == HM_PIN_COUNT) requests.push_back(entry.opcode);
    ASSERT_GE(requests.size(), 2u) << table.id;
    EXPECT_EQ(requests[0], HM_PROCESS_FUNCTION_CHANGED) << table.id << ": the pins were made before the process function was chosen";
    EXPECT_EQ(requests[1], HM_PIN_COUNT) << table.id;
    EXPECT_TRUE(dsp.errors().empty()) << table.id << ": " << dsp.errors().front();
}

void PrintTo(const ModuleTable& table, std::ostream* out) { *out << table.id; }

// The id becomes the suffix of the test name, so ids must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Modules, PinTables, ::testing::ValuesIn(kTables),
                         [](const auto& info) { return std::string(info.param.id); });

TEST(PinTables, EveryBuiltModuleIsListed) {
    for (const tqhost::ModuleInfo& module : pack().modules()) {
        void* record = pack().makeModule(module.index, MODULE_KIND_DSP, nullptr, nullptr);
        if (record == nullptr) continue;  // not built yet
        // No DspInstance wraps this record and it is never opened, so DM_CLOSE goes straight
        // through its own dispatch entry.
        static_cast<DspPlugRecord*>(record)->dispatchEntry(record, DM_CLOSE, 0, 0, nullptr, 0.0f);
        bool listed = false;
        for (const ModuleTable& table : kTables) listed = listed || module.id == table.id;
        // A failed EXPECT lets the loop go on, so one run names each unlisted module.
        EXPECT_TRUE(listed) << module.id << " is built but its pin table is not checked here";
    }
}

}  // namespace
