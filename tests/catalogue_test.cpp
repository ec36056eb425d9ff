// The pack's two exports, through the built library file as a host loads it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/pack.h"
#include "tests/recording_callback.h"

namespace {

// TQ_MAKER_HOST has to be a string literal, because it is joined to its neighbours at compile
// time.
const std::string kFull = "https://" TQ_MAKER_HOST "/SE";
const std::string kShort = TQ_MAKER_HOST;

// The expected texts of one catalogue row. The about text is a std::string because some rows
// append kShort at run time.
struct Row {
    const char* name;
    const char* id;
    std::string about;
};

// Order matters: a row's position is the index passed to getModuleProperties(). Texts are compared
// whole, spelling and line breaks included. tq_PeakHold is the one row whose id differs from its
// name, and kTickResults is keyed by the id.
const std::vector<Row> kExpectedCatalogue = {
    {"tq_4Shaping", "tq_4Shaping", kFull},
    {"tq_StrConcat", "tq_StrConcat", kFull},
    {"tq_PeakHold", "tqPeakHold", "tq_PeakHold"},
    {"tq_FloatLabel", "tq_FloatLabel", kFull},
    {"tq_DSPTeP2Fl", "tq_DSPTeP2Fl", "1 DSP Text to 32 DSP Floats\n\n" + kShort},
    {"tq_BoolLabel", "tq_BoolLabel", kFull},
    {"tq_FloatLabel2", "tq_FloatLabel2", kFull},
    {"tq_DSPTeP2V", "tq_DSPTeP2V", "1 DSP Text to 32 DSP Volts\n\n" + kShort},
    {"tq_GUIFl2TeP", "tq_GUIFl2TeP",
     "32 GUI Floats to and from 1 comma seperated Text\n\n1\n2\n3\n<--  ...  -->\n1,2,3\n\n" + kShort},
    {"tq_Choke3", "tq_Choke3", kFull},
    {"tq_TextPass2", "tq_TextPass2", kFull},
    {"tq_GStop", "tq_GStop", kFull},
    {"tq_Magnet", "tq_Magnet", kFull},
    {"tq_GuiWetDry2", "tq_GuiWetDry2", kFull},
    {"tq_DSPFloatScaler", "tq_DSPFloatScaler", kFull},
    {"tq_Lock", "tq_Lock", kFull},
};

class Catalogue : public ::testing::Test {
protected:
    const tqhost::Library& library = pack();
};

// Reads each record back as 32-bit words, which checks the layout as well as the values: words 0
// to 2 are the string pointers, 3 to 5 the two flag words and the SDK version. This relies on the
// 32-bit product layout, where a pointer fills exactly one word.
TEST_F(Catalogue, ReportsAllSixteenRowsExactly) {
    for (uint32_t index = 0; index < kExpectedCatalogue.size(); ++index) {
        const Row& expected = kExpectedCatalogue[index];
        ModuleProperties props{};
        ASSERT_EQ(library.getModuleProperties(index, &props), 1) << "index " << index;
        const std::vector<uint32_t> words = wordsOf(props);
        EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<uintptr_t>(words[0])), expected.name);
        EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<uintptr_t>(words[1])), expected.id);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(static_cast<uintptr_t>(words[2]))), expected.about)
            << "index " << index;
        // Literal numbers instead of the protocol.h constants, so a changed constant fails here.
        EXPECT_EQ(words[3], 512u);
        EXPECT_EQ(words[4], 256u);
        EXPECT_EQ(words[5], 2230u);
    }
    // The loop covers only the expected rows; this catches a library that lists more.
    EXPECT_EQ(library.modules().size(), 16u);
}

// A refused index still gets the SDK version, while the other five words must stay as the caller
// left them. Index 16 is the first one past the end.
TEST_F(Catalogue, IndexOutOfRangeWritesOnlyTheSdkVersion) {
    for (uint32_t index : {16u, 0xFFFFFFFFu, static_cast<uint32_t>(-1), 1000u}) {
        ModuleProperties props;
        // The fill makes an untouched word read 0xA5A5A5A5, so even a stray write of zero or null
        // shows up.
        std::memset(&props, 0xA5, sizeof props);
        EXPECT_EQ(library.getModuleProperties(index, &props), 0) << "index " << index;
        const std::vector<uint32_t> words = wordsOf(props);
        EXPECT_EQ(words[5], 2230u);
        for (int w = 0; w < 5; ++w) EXPECT_EQ(words[w], 0xA5A5A5A5u) << "word " << w << " of index " << index;
    }
}

// Every row of the catalogue creates both halves.
const std::set<uint32_t> kBuiltRows = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Makes both halves of each row, checks that each record carries its own magic and the cookie
// passed in, then closes them through their own dispatch entries, which must answer 1.
TEST_F(Catalogue, MakeModuleCreatesBothHalvesOfEveryRow) {
    RecordingHost host;
    std::set<uint32_t> built;
    for (uint32_t index = 0; index < 16; ++index) {
        void* dsp = library.makeModule(index, MODULE_KIND_DSP, &RecordingHost::dspCallback, &host);
        void* gui = library.makeModule(index, MODULE_KIND_GUI, &RecordingHost::guiCallback, &host);
        EXPECT_EQ(dsp == nullptr, gui == nullptr) << "index " << index << ": one half built without the other";
        // Avoids reading a null record. The skipped index stays out of built, so the final
        // comparison with kBuiltRows still fails.
        if (dsp == nullptr || gui == nullptr) continue;
        built.insert(index);
        auto* dspRecord = static_cast<DspPlugRecord*>(dsp);
        auto* guiRecord = static_cast<GuiPlugRecord*>(gui);
        EXPECT_EQ(dspRecord->magic, DSP_RECORD_MAGIC);
        EXPECT_EQ(guiRecord->magic, GUI_RECORD_MAGIC);
        EXPECT_EQ(dspRecord->hostCookie, &host);
        EXPECT_EQ(guiRecord->hostCookie, &host);
        // Made while the first DSP half is still open, so equal pointers would mean two instances
        // sharing one record.
        void* second = library.makeModule(index, MODULE_KIND_DSP, &RecordingHost::dspCallback, &host);
        EXPECT_NE(second, dsp);
        for (void* record : {dsp, second})
            EXPECT_EQ(static_cast<DspPlugRecord*>(record)->dispatchEntry(record, DM_CLOSE, 0, 0, nullptr, 0), 1);
        EXPECT_EQ(guiRecord->dispatchEntry(gui, GM_CLOSE, 0, 0, nullptr, 0), 1);
    }
    EXPECT_EQ(built, kBuiltRows);
}

// What GM_TICK answers, for the GUI half of every row: 1 where the module
// overrides onTick (which then always returns true), 0 where the base's
// answer stands.
const std::map<std::string, int32_t> kTickResults = {
    {"tq_4Shaping", 1},  {"tq_StrConcat", 1}, {"tqPeakHold", 1},        {"tq_FloatLabel", 1},
    {"tq_DSPTeP2Fl", 1}, {"tq_BoolLabel", 1}, {"tq_FloatLabel2", 1},    {"tq_DSPTeP2V", 1},
    {"tq_GUIFl2TeP", 1}, {"tq_Choke3", 1},    {"tq_TextPass2", 1},      {"tq_GStop", 1},
    {"tq_Magnet", 0},    {"tq_GuiWetDry2", 1}, {"tq_DSPFloatScaler", 1}, {"tq_Lock", 1},
};

// Gives each listed module a fresh GUI half and initialises it before the tick. Answers are looked
// up by id, so the order of kTickResults does not matter.
TEST_F(Catalogue, TickAnswersOneWhereTheModuleOverridesOnTickAndZeroElsewhere) {
    for (const tqhost::ModuleInfo& module : library.modules()) {
        const auto expected = kTickResults.find(module.id);
        // Has to be an ASSERT: it leaves the test before expected->second could read through
        // end().
        ASSERT_NE(expected, kTickResults.end()) << module.id << " has no row in the table";
        tqhost::GuiInstance gui(library, module.index);
        gui.initialise(0);
        EXPECT_EQ(gui.dispatch(GM_TICK), expected->second) << module.id;
    }
    // Each module has been found in the table by now, so a differing size points to a table row
    // without a module.
    EXPECT_EQ(library.modules().size(), kTickResults.size());
}

// Varies one argument at a time: row 14 exists, so only the kind can cause the null, and in the
// second loop the kind is valid, so only the index can.
TEST_F(Catalogue, MakeModuleRefusesUnknownKindsAndIndexes) {
    RecordingHost host;
    for (int32_t kind : {0, 3, -1}) EXPECT_EQ(library.makeModule(14, kind, &RecordingHost::dspCallback, &host), nullptr);
    for (uint32_t index : {16u, 0xFFFFFFFFu})
        EXPECT_EQ(library.makeModule(index, MODULE_KIND_DSP, &RecordingHost::dspCallback, &host), nullptr);
}

}  // namespace
