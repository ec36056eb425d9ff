// Loading a pack, walking its catalogue and reading pin tables.
#include <gtest/gtest.h>

#include <fstream>

#include "host/engine/library.h"
#include "host_test_support.h"

namespace tqhost {
namespace {

using testing::fixturePack;

// Rows are compared position by position, so the fixture pack must keep listing fx_Engine before
// fx_Panel. The two about texts carry a line break and double quotes, which have to come through
// unchanged.
TEST(HostLibrary, WalksTheCatalogueUntilThePackRefuses) {
    const Library library(fixturePack());
    struct Row {
        const char* id;
        const char* name;
        const char* about;
    };
    const Row expected[] = {{"fx_Engine", "Engine", "Host fixture\nDSP side"},
                            {"fx_Panel", "Panel", "Host fixture \"GUI\" side"}};
    // Stops the test on a wrong count, since the loop below indexes modules() by the expected
    // rows.
    ASSERT_EQ(library.modules().size(), std::size(expected));
    for (uint32_t i = 0; i < std::size(expected); ++i) {
        const ModuleInfo& module = library.modules()[i];
        EXPECT_EQ(module.index, i);
        EXPECT_EQ(module.id, expected[i].id);
        EXPECT_EQ(module.name, expected[i].name);
        EXPECT_EQ(module.about, expected[i].about);
        EXPECT_EQ(module.flags1, 11);
        EXPECT_EQ(module.flags2, 22);
        EXPECT_EQ(module.sdkVersion, 4321);
    }
}

// module() takes an id or a decimal index in the same string and throws when neither fits, whereas
// findById and findByIndex answer with nullptr.
TEST(HostLibrary, FindsModulesByIdOrIndex) {
    const Library library(fixturePack());
    EXPECT_EQ(library.module("fx_Panel").index, 1u);
    EXPECT_EQ(library.module("0").id, "fx_Engine");
    EXPECT_EQ(library.findById("fx_Nothing"), nullptr);
    EXPECT_EQ(library.findByIndex(2), nullptr);
    // "2" is one past the last index. "1x" begins with a valid index, so it is refused only if the
    // whole string has to be a number.
    for (const char* unknown : {"fx_Nothing", "2", "-1", "1x"}) {
        try {
            library.module(unknown);
            ADD_FAILURE() << unknown << " was found";
        } catch (const HostError& error) {
            EXPECT_NE(std::string(error.what()).find(unknown), std::string::npos) << error.what();
        }
    }
}

TEST(HostLibrary, ReportsFilesItCannotUseAsPacks) {
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {testing::binaryFile("no_such_pack.sem"), "cannot load " + testing::binaryFile("no_such_pack.sem")},
        {testing::binaryFile("tq_host_fixture_incomplete.sem"), "does not export makeModule"},
    };
    for (const Case& c : cases) {
        try {
            Library library(c.path);
            ADD_FAILURE() << c.path << " loaded";
        } catch (const HostError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// A pin has two numbers: its row in the table and its place among the DSP pins, which is -1 for a
// GUI-only pin. One such pin stands before row 2, so AUDIO IN gets 1, and row 13 gets 12.
TEST(HostLibrary, PinTableNumbersOnlyDspPins) {
    const Library library(fixturePack());
    const std::vector<PinEntry> pins = library.pinTable(testing::kEngine);
    ASSERT_EQ(pins.size(), 14u);
    struct Expected {
        int table;
        const char* name;
        int dspIndex;
    };
    // GUI FLOAT is GUI-only; DUAL TEXT has IO_UI_DUAL and is a DSP pin as well.
    const Expected expected[] = {{0, "IN", 0}, {1, "GUI FLOAT", -1}, {2, "AUDIO IN", 1}, {13, "DUAL TEXT", 12}};
    for (const Expected& e : expected) {
        EXPECT_EQ(pins[e.table].name, e.name);
        EXPECT_EQ(pins[e.table].dspIndex, e.dspIndex) << e.name;
    }
    EXPECT_EQ(pins[0].defaultValue, "0.5");
    // A pin without a default is told apart from one whose default is an empty text.
    EXPECT_FALSE(pins[2].defaultValue.has_value());
    EXPECT_EQ(pins[7].listItems, "plain=0,silent=1");
    EXPECT_EQ(pins[7].datatype, DT_LIST);
    EXPECT_EQ(pins[3].direction, DR_OUT);
}

// The table is built by hand, so no pack is loaded. findPin returns the table index, and a name
// held by two pins is an error instead of a silent choice of the first.
TEST(HostLibrary, FindPinRefusesUnknownAndSharedNames) {
    std::vector<PinEntry> pins(3);
    pins[0].name = "Animation Position";
    pins[1].name = "Animation Position";
    pins[1].tableIndex = 1;
    pins[2].name = "Fall";
    pins[2].tableIndex = 2;
    EXPECT_EQ(findPin(pins, "Fall"), 2);
    EXPECT_THROW(findPin(pins, "Rise"), HostError);
    try {
        findPin(pins, "Animation Position");
        ADD_FAILURE() << "a shared name was accepted";
    } catch (const HostError& error) {
        EXPECT_NE(std::string(error.what()).find("by its index"), std::string::npos) << error.what();
    }
}

TEST(HostLibrary, ExecutableDirectoryHoldsTheFixturePack) {
    EXPECT_TRUE(std::ifstream(fixturePack(), std::ios::binary).good()) << fixturePack();
}

TEST(HostText, EscapesForOneLine) {
    EXPECT_EQ(escapeText("a\nb\t\"c\"\\\x01"), "a\\nb\\t\\\"c\\\"\\\\\\x01");
    EXPECT_EQ(flagsText(0x404), "0x404 (IO_FLAG_4|IO_UI_COMMUNICATION)");
    EXPECT_EQ(flagsText(0), "0x0");
    // Bits without a name are gathered into one hexadecimal remainder: 0x20000 and 0x1 come out
    // together as 0x20001.
    EXPECT_EQ(flagsText(0x20001), "0x20001 (0x20001)");
}

}  // namespace
}  // namespace tqhost
