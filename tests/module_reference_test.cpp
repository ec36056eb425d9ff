// The module reference in docs/ is what `tqhost doc` writes from the library
// now: a change of a pin table, a catalogue text, a reference table or a
// module's behaviour in a picture shows up here until docs/ is regenerated.
#include <gtest/gtest.h>

#include <sstream>

#include "host/tool/cli.h"
#include "host/tool/reference.h"
#include "host_test_support.h"
#include "pack.h"
#include "test_files.h"

namespace tqhost {
namespace {

constexpr const char* kRegenerate =
    "regenerate it: build/linux-x86/bin/tqhost doc build/linux-x86/bin/tq_kWEAVE.sem --out docs/";

TEST(ModuleReference, CommittedDocsAreWhatDocWritesNow) {
    if (std::string(TQ_MAKER_HOST) != "www.example.com")
        GTEST_SKIP() << "docs/ is written for the default maker address, this build has " << TQ_MAKER_HOST;
    const std::filesystem::path committed = std::filesystem::path(TQ_SOURCE_DIR) / "docs";
    const std::map<std::string, std::string> now = buildReference(pack());
    for (const auto& [name, content] : now) {
        ASSERT_TRUE(std::filesystem::exists(committed / name)) << "docs/" << name << " is missing; " << kRegenerate;
        EXPECT_TRUE(fileText(committed / name) == content) << "docs/" << name << " is out of date; " << kRegenerate;
    }
    for (const auto& entry : std::filesystem::directory_iterator(committed))
        EXPECT_TRUE(now.count(entry.path().filename().string()))
            << "docs/" << entry.path().filename().string() << " is no longer written by tqhost doc; remove it";
}

TEST(ModuleReference, DocVerbWritesTheReferenceFiles) {
    ScratchFolder folder("doc_verb");
    std::ostringstream out, err;
    ASSERT_EQ(runTool({"doc", pack().path(), "--out", folder.file("docs")}, out, err), 0) << err.str();
    const std::map<std::string, std::string> now = buildReference(pack());
    size_t written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.file("docs"))) {
        ++written;
        const auto expected = now.find(entry.path().filename().string());
        ASSERT_NE(expected, now.end()) << entry.path();
        EXPECT_TRUE(fileText(entry.path()) == expected->second) << entry.path();
    }
    EXPECT_EQ(written, now.size());
}

TEST(ModuleReference, EveryModuleHasItsSectionAndPinRows) {
    const std::string md = buildReference(pack()).at("modules.md");
    for (const ModuleInfo& module : pack().modules()) {
        EXPECT_NE(md.find("<a id=\"" + module.id + "\"></a>"), std::string::npos) << module.id;
        EXPECT_NE(md.find("| [" + module.id + "](#" + module.id + ") |"), std::string::npos) << module.id;
    }
    // A run of alike pins is one row; defaults that differ are listed in turn.
    EXPECT_NE(md.find("| 2–6 | `X1` … `X5` | in | float | `-60`, `-45`, `-30`, `-15`, `0` | – |"), std::string::npos);
    EXPECT_NE(md.find("| 3 | `FILL` | in, GUI | list | – | `none=0,space=1` |"), std::string::npos);
}

TEST(ModuleReference, PackWithoutReferenceTablesIsRefused) {
    const Library fixture(testing::fixturePack());
    try {
        buildReference(fixture);
        ADD_FAILURE() << "a reference without tables";
    } catch (const HostError& failure) {
        EXPECT_NE(std::string(failure.what()).find("no reference table for"), std::string::npos) << failure.what();
    }
}

}  // namespace
}  // namespace tqhost
