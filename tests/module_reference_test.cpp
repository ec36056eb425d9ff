// The module reference in docs/ is what `tqhost doc` writes from the library
// now: a change of a pin table, a catalogue text, a reference table or a
// module's behaviour in a picture shows up here until docs/ is regenerated.
#include <gtest/gtest.h>

#include <sstream>

#include "host/media/reference_document.h"
#include "host/tool/cli.h"
#include "host/tool/reference.h"
#include "host_test_support.h"
#include "modules/module_list.h"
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
    EXPECT_TRUE(std::filesystem::exists(committed / kReferenceMarker))
        << "docs/ lacks doc's mark, without which doc refuses to write there; " << kRegenerate << " into a new folder";
    for (const auto& [name, content] : now) {
        ASSERT_TRUE(std::filesystem::exists(committed / name)) << "docs/" << name << " is missing; " << kRegenerate;
        EXPECT_TRUE(fileText(committed / name) == content) << "docs/" << name << " is out of date; " << kRegenerate;
    }
    for (const auto& entry : std::filesystem::directory_iterator(committed))
        EXPECT_TRUE(now.count(entry.path().filename().string()) || entry.path().filename() == kReferenceMarker)
            << "docs/" << entry.path().filename().string() << " is no longer written by tqhost doc; remove it";
}

TEST(ModuleReference, DocVerbWritesTheReferenceFiles) {
    ScratchFolder folder("doc_verb");
    std::ostringstream out, err;
    ASSERT_EQ(runTool({"doc", pack().path(), "--out", folder.file("docs")}, out, err), 0) << err.str();
    const std::map<std::string, std::string> now = buildReference(pack());
    size_t written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.file("docs"))) {
        if (entry.path().filename() == kReferenceMarker) continue;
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
    for (const ModuleDescriptor* module : kModules) {
        const std::string id = module->id;
        const std::filesystem::path example = std::filesystem::path(TQ_SOURCE_DIR) / "examples" / module->example;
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
        EXPECT_NE(text.find("[examples/" + std::string(module->example) + "](../examples/"), std::string::npos) << id;
    }
}

// A module's paragraphs follow its summary, in its own section and in order.
TEST(ModuleReference, EachModulesNotesFollowItsSummaryInItsSection) {
    const std::string md = buildReference(pack()).at("modules.md");
    size_t notes = 0;
    for (const ModuleDescriptor* module : kModules) {
        const size_t section = md.find("<a id=\"" + std::string(module->id) + "\"></a>");
        ASSERT_NE(section, std::string::npos) << module->id;
        const size_t next = md.find("<a id=", section + 1);
        size_t at = md.find(std::string("\n") + module->doc.summary + "\n", section);
        EXPECT_LT(at, next) << module->id << ": its summary";
        for (const char* note : module->doc.notes) {
            ++notes;
            at = md.find(std::string("\n\n") + note + "\n\n", at);
            EXPECT_LT(at, next) << module->id << ": " << note;
        }
    }
    EXPECT_GT(notes, 0u);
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

// The note that the files are generated is for whoever edits the repository:
// a comment at the top of both renderings, not text a reader sees.
TEST(ModuleReference, EditorNoteIsACommentOnly) {
    const std::map<std::string, std::string> files = buildReference(pack());
    const std::string& md = files.at("modules.md");
    const std::string& html = files.at("modules.html");
    const std::string note = "<!-- Written by tqhost doc; do not edit this folder by hand.";
    EXPECT_EQ(md.rfind(note, 0), 0u) << md.substr(0, 200);
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n" + note, 0), 0u) << html.substr(0, 200);
    for (const std::string* text : {&md, &html}) {
        const size_t end = text->find(" -->\n");
        ASSERT_NE(end, std::string::npos);
        EXPECT_NE(text->find("modules/*_descriptor.h", note.size()), std::string::npos);
        EXPECT_LT(text->find("modules/*_descriptor.h"), end) << "the note's end comes first";
        const std::string shown = text->substr(end);
        EXPECT_EQ(shown.find("do not edit"), std::string::npos);
        EXPECT_EQ(shown.find("<!--"), std::string::npos);
    }
}

// The file targets of a reference's links, as written (percent escapes and
// all): every link of modules.md and modules.html but those within the page
// and the Markdown's pictures.
std::vector<std::string> fileLinks(const std::string& md, const std::string& html) {
    std::vector<std::string> links;
    for (size_t at = md.find("]("); at != std::string::npos; at = md.find("](", at + 1)) {
        const size_t open = md.rfind('[', at);
        const bool picture = open > 0 && md[open - 1] == '!';
        if (md[at + 2] != '#' && !picture) links.push_back(md.substr(at + 2, md.find(')', at) - at - 2));
    }
    for (size_t at = html.find(" href=\""); at != std::string::npos; at = html.find(" href=\"", at + 1))
        if (html[at + 7] != '#') links.push_back(html.substr(at + 7, html.find('"', at + 7) - at - 7));
    return links;
}

std::string percentDecoded(const std::string& link) {
    std::string path;
    for (size_t i = 0; i < link.size(); ++i) {
        if (link[i] == '%' && i + 2 < link.size()) {
            path += static_cast<char>(std::stoi(link.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += link[i];
        }
    }
    return path;
}

// Wherever doc writes the reference, its links lead to the example scenarios:
// to ../examples by default (the repository's and the release package's
// layout), else to the folder --examples names, by a relative link that
// survives blanks and '#' in the folders' names.
TEST(ModuleReference, LinksLeadToTheExamplesFromWhereverTheReferenceIs) {
    const ScratchFolder scratch("doc_example_links");
    const std::filesystem::path examples = std::filesystem::path(TQ_SOURCE_DIR) / "examples";
    struct LinkCase {
        const char* out;
        const char* examples;  // copied there from the repository; "" for no --examples, copied beside `out`
        const char* prefix;    // of every link
    } const cases[] = {
        {"package/docs", "", "../examples/"},
        {"repository/build/linux-x86/docs", "repository/examples", "../../../examples/"},
        {"a b/docs/", "a b/ex #1", "../ex%20%231/"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.out);
        const std::filesystem::path out = scratch.path() / c.out;
        const std::filesystem::path copy = *c.examples ? scratch.path() / c.examples : out.parent_path() / "examples";
        std::filesystem::create_directories(copy);
        std::filesystem::copy(examples, copy);
        std::vector<std::string> args = {"doc", pack().path(), "--out", out.string()};
        if (*c.examples) args.insert(args.end(), {"--examples", copy.string()});
        std::ostringstream said, err;
        ASSERT_EQ(runTool(args, said, err), 0) << err.str();
        const std::vector<std::string> links = fileLinks(fileText(out / "modules.md"), fileText(out / "modules.html"));
        EXPECT_EQ(links.size(), 2 * (std::size(kModules) + 1)) << "each example and scenarios.md, in both files";
        for (const std::string& link : links) {
            EXPECT_EQ(link.rfind(c.prefix, 0), 0u) << link;
            EXPECT_TRUE(std::filesystem::is_regular_file(out / percentDecoded(link))) << link;
        }
    }
}

// --examples must name a folder holding every scenario the reference links
// to; otherwise doc refuses it, naming what is missing, and writes nothing.
TEST(ModuleReference, ExamplesFolderWithoutTheScenariosIsRefused) {
    const ScratchFolder scratch("doc_examples_refused");
    const std::filesystem::path examples = scratch.path() / "examples";
    std::filesystem::create_directories(examples);
    std::filesystem::copy(std::filesystem::path(TQ_SOURCE_DIR) / "examples", examples);
    std::filesystem::remove(examples / "magnet.run");
    for (const std::string& folder : {examples.string(), scratch.file("none")}) {
        std::ostringstream out, err;
        EXPECT_EQ(runTool({"doc", pack().path(), "--out", scratch.file("docs"), "--examples", folder}, out, err), 2);
        EXPECT_EQ(err.str(), "tqhost: --examples " + folder + " holds no " +
                                 (folder == examples.string() ? "magnet.run" : "scenarios.md") + "\n");
        EXPECT_EQ(out.str(), "");
        EXPECT_FALSE(std::filesystem::exists(scratch.file("docs")));
    }
}

// The files of a folder, without doc's marker.
std::map<std::string, std::string> folderFiles(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != kReferenceMarker) files[entry.path().filename().string()] = fileText(entry.path());
    return files;
}

// The reference is put in place as a whole: a file that cannot be written
// leaves the old one as it was, and nothing beside it; doc's files of the
// last run that it does not write now are removed.
TEST(ModuleReference, FolderIsWrittenAllOrNothing) {
    ScratchFolder scratch("doc_all_or_nothing");
    const std::string folder = scratch.file("docs");
    const std::map<std::string, std::string> before = {{"modules.md", "old reference"}, {"old.svg", "<svg/>"}};
    writeReference(folder, before);
    EXPECT_EQ(folderFiles(folder), before);

    const std::map<std::string, std::string> broken = {{"a.md", "new"}, {"missing/b.svg", "new"}, {"modules.md", "new"}};
    EXPECT_THROW(writeReference(folder, broken), HostError);
    EXPECT_EQ(folderFiles(folder), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 3) << "a staging file was left";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), 1) << "something beside the folder";

    const std::map<std::string, std::string> after = {{"modules.md", "new reference"}};
    writeReference(folder + "/", after);
    EXPECT_EQ(folderFiles(folder), after);
}

}  // namespace
}  // namespace tqhost
