// The lists the documents copy from the tool: the README's list of the
// validator's checks is what `tqhost validate --list` prints from the check
// registry, the README shows every verb of the tool's table, and
// examples/scenarios.md documents every command of the scenario language's
// table; neither names one that is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "host/scenario/script.h"
#include "host/tool/cli.h"
#include "host/tool/verbs.h"
#include "test_files.h"

namespace tqhost {
namespace {

const std::filesystem::path kSource = TQ_SOURCE_DIR;

// The lines of `text` after the line `heading` up to the first line that is
// not indented by four spaces, without the indent.
std::string indentedBlockAfter(const std::string& text, const std::string& heading) {
    std::istringstream lines(text);
    std::string line, block;
    while (std::getline(lines, line) && line != heading) {
    }
    std::getline(lines, line);  // the blank line before the block
    while (std::getline(lines, line) && line.rfind("    ", 0) == 0) block += line.substr(4) + "\n";
    return block;
}

TEST(ReferenceCopies, TheReadmeListsTheChecksAsValidateListDoes) {
    std::ostringstream out, err;
    ASSERT_EQ(runTool({"validate", "--list"}, out, err), kExitOk) << err.str();
    const std::string copy = indentedBlockAfter(fileText(kSource / "README.md"),
                                                "`validate` runs named checks, the same list as `tqhost validate --list`:");
    EXPECT_EQ(copy, out.str()) << "README.md's list of checks is not what tqhost validate --list prints";
}

// The verbs of the README's command lines, "    tqhost VERB ...".
TEST(ReferenceCopies, TheReadmeShowsEveryVerbAndNoOther) {
    std::set<std::string> shown, verbs;
    std::istringstream lines(fileText(kSource / "README.md"));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("    tqhost ", 0) == 0) shown.insert(line.substr(11, line.find(' ', 11) - 11));
    for (const Verb* verb : allVerbs()) verbs.insert(verb->name);
    EXPECT_EQ(shown, verbs) << "README.md's command lines and the tool's table of verbs differ";
}

// The first word of every form in the first cell of the rows of the tables
// headed "| Command |": `time MS`, `wait MS`, `time` give time and wait.
std::set<std::string> documentedCommands(const std::string& text) {
    std::set<std::string> words;
    std::istringstream lines(text);
    bool inTable = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| Command |", 0) == 0) {
            inTable = true;
            std::getline(lines, line);  // |---|---|
            continue;
        }
        if (line.rfind("|", 0) != 0) inTable = false;
        if (!inTable) continue;
        const std::string cell = line.substr(1, line.find(" | ", 1) - 1);
        for (size_t open = cell.find('`'); open != std::string::npos;) {
            const size_t close = cell.find('`', open + 1);
            if (close == std::string::npos) break;
            words.insert(cell.substr(open + 1, cell.find_first_of(" `", open + 1) - open - 1));
            open = cell.find('`', close + 1);
        }
    }
    return words;
}

TEST(ReferenceCopies, TheScenarioReferenceDocumentsEveryCommandAndNoOther) {
    const std::vector<std::string> names = scenario::commandNames();
    const std::set<std::string> commands(names.begin(), names.end());
    EXPECT_EQ(documentedCommands(fileText(kSource / "examples" / "scenarios.md")), commands)
        << "examples/scenarios.md's command tables and the scenario language's table of commands differ";
}

}  // namespace
}  // namespace tqhost
