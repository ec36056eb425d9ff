// Rules of the framework driven through our host, on the probe modules of
// tq_framework_fixture.sem (built on se_sdk2, see tests/framework_fixture):
// which table entries are DSP pins, the patch-store check of the pin table,
// and the guard before the indexed hook.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "host/engine/dsp_instance.h"
#include "host_test_support.h"
#include "tests/assertion_pattern.h"

namespace {

using tqhost::DspInstance;
using tqhost::Library;
using tqhost::LogEntry;

const Library& framework() {
    static const Library library(tqhost::testing::binaryFile("tq_framework_fixture.sem"));
    return library;
}

DspInstance probe(const char* id) { return DspInstance(framework(), framework().module(id).index); }

// ---- which entries are DSP pins ----------------------------------------------

// An entry is a DSP pin when it lacks IO_UI_COMMUNICATION or has IO_UI_DUAL.
// The base binds pin k to the k-th of them: a status event on each DSP pin, as
// the host numbers them, comes back on that pin carrying its own default.
struct DualCase {
    const char* id;
    std::vector<int> dspEntries;  // table indexes of the DSP pins, in order
};

void PrintTo(const DualCase& c, std::ostream* out) { *out << c.id; }

class DspPinsOfTheTable : public ::testing::TestWithParam<DualCase> {};

TEST_P(DspPinsOfTheTable, BindEachDualEntryAsADspPin) {
    const DualCase& c = GetParam();
    DspInstance dsp = probe(c.id);
    dsp.open();
    ASSERT_EQ(dsp.dspPinCount(), static_cast<int>(c.dspEntries.size()));
    EXPECT_EQ(dsp.log().requests(HM_PIN_COUNT).at(0).result, static_cast<int64_t>(c.dspEntries.size()));
    for (size_t k = 0; k < c.dspEntries.size(); ++k) {
        const int entry = c.dspEntries[k];
        EXPECT_EQ(dsp.pin(entry).dspIndex, static_cast<int>(k));
        dsp.sendStatus(entry, PS_ONE_SHOT);
        dsp.process(0);
        const auto reported = dsp.lastStatus(entry);
        ASSERT_TRUE(reported.has_value()) << "entry " << entry;
        EXPECT_EQ(reported->status, 11 * (entry + 1)) << "entry " << entry << " (its default)";
    }
    // The probe carries the defaults where a status belongs, which the host
    // records as unknown statuses: it may record nothing else.
    EXPECT_EQ(dsp.errors().size(), c.dspEntries.size());
    for (const std::string& error : dsp.errors()) EXPECT_NE(error.find(" with the unknown status "), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Tables, DspPinsOfTheTable, ::testing::Values(
    DualCase{"fw_GuiDualPlain", {1, 2}},
    DualCase{"fw_DualGuiPlain", {0, 2}},
    DualCase{"fw_GuiDualGui", {1, 3}},
    DualCase{"fw_DualAloneIsPlain", {0, 2}}),
    [](const ::testing::TestParamInfo<DualCase>& info) { return std::string(info.param.id); });

// ---- the patch-store check ---------------------------------------------------

// A patch-store entry must be private, an output or a GUI pin; a plain
// patch-store input stops the module while the host reads the table.
struct StoreCase {
    const char* id;
    bool fatal;
};

void PrintTo(const StoreCase& c, std::ostream* out) { *out << c.id; }

class PatchStoreCheck : public ::testing::TestWithParam<StoreCase> {};

TEST_P(PatchStoreCheck, StopsOnlyAPlainPatchStoreInput) {
    const StoreCase& c = GetParam();
    if (c.fatal) {
        EXPECT_DEATH(probe(c.id), assertionPattern("se_sdk2/SEModule_base", 80,
                                                   "(((SEPinProperties*)ptr)->flags & IO_PATCH_STORE) == 0"));
        return;
    }
    DspInstance dsp = probe(c.id);
    ASSERT_EQ(dsp.pins().size(), 1u);
    EXPECT_NE(dsp.pins()[0].flags & IO_PATCH_STORE, 0);
    dsp.open();
    EXPECT_TRUE(dsp.errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Entries, PatchStoreCheck, ::testing::Values(
    StoreCase{"fw_StoreInput", true},
    StoreCase{"fw_StoreGui", false},     // IO_UI_COMMUNICATION: a GUI pin may be stored with the patch
    StoreCase{"fw_StoreDual", false},
    StoreCase{"fw_StorePrivate", false},
    StoreCase{"fw_StoreOutput", false}),
    [](const ::testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.id); });

// ---- DM_HOOK_8 -----------------------------------------------------------------

// dspHook8 always runs (the probe asks to sleep); dspHook8Index only for an
// index above 0 (the probe reports it as the status of pin 0).
class Hook8 : public ::testing::TestWithParam<int32_t> {};

TEST_P(Hook8, ReachesTheIndexedHookOnlyForAnIndexAboveZero) {
    const int32_t index = GetParam();
    DspInstance dsp = probe("fw_Hook8");
    dsp.open();
    dsp.log().clear();
    EXPECT_EQ(dsp.dispatch(DM_HOOK_8, index), 0);
    EXPECT_EQ(dsp.log().requests(HM_SLEEP).size(), 1u);
    const std::vector<LogEntry> reports = dsp.log().requests(HM_PIN_STATUS);
    if (index <= 0) {
        EXPECT_TRUE(reports.empty()) << "index " << index;
        return;
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].index, 0);
    EXPECT_EQ(reports[0].value, index);
}

INSTANTIATE_TEST_SUITE_P(Indexes, Hook8, ::testing::Values(INT32_MIN, -1, 0, 1, 2, 1000, INT32_MAX));

}  // namespace
