// The module reference in docs/ is what `tqhost doc` writes from the library
// now: a change of a pin table, a catalogue text, a reference table or a
// module's behaviour in a picture shows up here until docs/ is regenerated.
#include <gtest/gtest.h>

#include <sstream>

#include "host/media/reference_document.h"
#include "host/tool/cli.h"
#include "host/tool/reference.h"
#include "host_test_support.h"
#include "modules/module_docs.h"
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

// Any pack of this format gets a reference from its own catalogue and pin
// tables; the fixture's texts need escaping in both renderings.
TEST(ModuleReference, PackWithoutReferenceTablesGetsItsOwnPinTables) {
    const Library fixture(testing::fixturePack());
    const std::map<std::string, std::string> files = buildReference(fixture);
    ASSERT_EQ(files.size(), 2u);  // no pictures without our tables
    const std::string& md = files.at("modules.md");
    const std::string& html = files.at("modules.html");
    EXPECT_NE(md.find("# tq_host_fixture module reference"), std::string::npos);
    for (const ModuleInfo& module : fixture.modules()) {
        EXPECT_NE(md.find("<a id=\"" + module.id + "\"></a>"), std::string::npos) << module.id;
        EXPECT_NE(html.find("<section id=\"" + module.id + "\">"), std::string::npos) << module.id;
        for (const PinEntry& pin : fixture.pinTable(module.index))
            EXPECT_NE(md.find("| " + std::to_string(pin.tableIndex) + " | `" + pin.name + "` |"), std::string::npos)
                << module.id << " pin " << pin.tableIndex;
    }
    EXPECT_NE(md.find("| 7 | `CHOICE` | in | list | `0` | `plain=0,silent=1` | – | – |"), std::string::npos);
    EXPECT_NE(md.find("create its DSP half, `dsp fx_Engine`"), std::string::npos);
    EXPECT_NE(md.find("create its GUI half, `gui fx_Panel`"), std::string::npos);
    EXPECT_EQ(md.find("Example scenario"), std::string::npos);
    EXPECT_NE(md.find("| `fx_Engine` | Engine | Host fixture<br>DSP side |"), std::string::npos);
    EXPECT_NE(html.find("<td>Host fixture &quot;GUI&quot; side</td>"), std::string::npos);
}

// A module whose DSP half takes the process down has its section without a pin
// table, and the reference of the rest is written.
TEST(ModuleReference, DocSurvivesAModuleWhoseDspHalfAborts) {
    const std::string fixture = testing::binaryFile("tq_framework_fixture.sem");
    ScratchFolder folder("doc_aborting_module");
    std::ostringstream out, err;
    ASSERT_EQ(runTool({"doc", fixture, "--out", folder.file("docs")}, out, err), 0) << err.str();
    const std::string md = fileText(folder.file("docs/modules.md"));
    const Library library(fixture);
    for (const ModuleInfo& module : library.modules())
        EXPECT_NE(md.find("<a id=\"" + module.id + "\"></a>"), std::string::npos) << module.id;
    const size_t aborting = md.find("## 4 · fw_StoreInput");
    ASSERT_NE(aborting, std::string::npos);
    EXPECT_NE(md.find("*tqhost cannot read its pin table, which comes from its DSP half: creating it ended the process",
                      aborting),
              std::string::npos);
    EXPECT_NE(md.find("| 0 | `", md.find("## 0 · fw_GuiDualPlain")), std::string::npos) << "the first module's pin table";
}

// The half a module's reference tells a newcomer to create is the one its
// example scenario creates first.
TEST(ModuleReference, EachModuleNamesTheHalfItsExampleCreates) {
    const std::string md = buildReference(pack()).at("modules.md");
    for (const ModuleReference& reference : kModuleDocs) {
        const std::string id = reference.doc->id;
        const std::filesystem::path example = std::filesystem::path(TQ_SOURCE_DIR) / "examples" / reference.example;
        ASSERT_TRUE(std::filesystem::exists(example)) << example;
        std::istringstream lines(fileText(example));
        std::string first;
        for (std::string line; std::getline(lines, line) && first.empty();)
            if (line.rfind("dsp ", 0) == 0 || line.rfind("gui ", 0) == 0) first = line;
        EXPECT_EQ(first.substr(4), id) << example;
        const size_t section = md.find("<a id=\"" + id + "\"></a>");
        const size_t next = md.find("<a id=", section + 1);
        const std::string text = md.substr(section, next - section);
        EXPECT_NE(text.find("half, `" + first + "`"), std::string::npos) << id;
        EXPECT_NE(text.find("[examples/" + std::string(reference.example) + "](../examples/"), std::string::npos) << id;
    }
}

// The page needs no file beside it: styles inline, every picture a data address.
TEST(ModuleReference, HtmlPageLoadsNothingFromOutside) {
    const std::map<std::string, std::string> files = buildReference(pack());
    const std::string& html = files.at("modules.html");
    size_t images = 0;
    for (size_t at = html.find(" src=\""); at != std::string::npos; at = html.find(" src=\"", at + 1)) {
        ++images;
        EXPECT_EQ(html.compare(at + 6, 26, "data:image/svg+xml;base64,"), 0) << html.substr(at, 60);
    }
    size_t pictures = 0;
    for (const auto& [name, content] : files) pictures += name.ends_with(".svg");
    EXPECT_EQ(images, pictures);
    EXPECT_EQ(html.find("<link"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    for (const ModuleInfo& module : pack().modules())
        EXPECT_NE(html.find("<a href=\"#" + module.id + "\">"), std::string::npos) << module.id;
}

std::map<std::string, std::string> folderFiles(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = fileText(entry.path());
    return files;
}

// The folder is replaced as a whole: a file that cannot be written leaves the
// old folder as it was, and nothing beside it.
TEST(ModuleReference, FolderIsWrittenAllOrNothing) {
    ScratchFolder scratch("doc_all_or_nothing");
    const std::string folder = scratch.file("docs");
    const std::map<std::string, std::string> before = {{"modules.md", "old reference"}, {"old.svg", "<svg/>"}};
    replaceFolder(folder, before);
    EXPECT_EQ(folderFiles(folder), before);

    const std::map<std::string, std::string> broken = {{"a.md", "new"}, {"missing/b.svg", "new"}, {"modules.md", "new"}};
    EXPECT_THROW(replaceFolder(folder, broken), HostError);
    EXPECT_EQ(folderFiles(folder), before);
    const auto entries = [&] {
        const std::filesystem::directory_iterator all(scratch.path());
        return std::distance(begin(all), end(all));
    };
    EXPECT_EQ(entries(), 1) << "something was left beside the folder";

    const std::map<std::string, std::string> after = {{"modules.md", "new reference"}};
    replaceFolder(folder + "/", after);
    EXPECT_EQ(folderFiles(folder), after);
    EXPECT_EQ(entries(), 1);
}

}  // namespace
}  // namespace tqhost
