// The tool's output files (host/base/output_file.h): staged under a name of
// their own and put in place whole, never over anything but a regular file;
// and every verb's outputs going through them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include "host/base/output_file.h"
#include "host/platform/platform.h"
#include "host/scenario/script.h"
#include "host/tool/cli.h"
#include "host/tool/reference.h"
#include "pack.h"
#include "test_files.h"

namespace tqhost {
namespace {

namespace fs = std::filesystem;

// Lists the names directly inside the folder, without descending into subfolders. A directory
// iterator gives no fixed order, so the names are sorted to be comparable with a literal list.
// Staging files show up here as extra names.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct ToolRun {
    int code;
    std::string out, err;
};

// Runs the tool inside the test process with both streams captured. It therefore shares the
// process's current folder, which some tests below change for the length of a call.
ToolRun tool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = runTool(args, out, err);
    return {code, out.str(), err.str()};
}

// What the system says of a path whose folder is a regular file.
std::string pathUnderAFileReason() {
#ifdef _WIN32
    return systemReason(3);  // ERROR_PATH_NOT_FOUND
#else
    return std::strerror(ENOTDIR);
#endif
}

TEST(OutputFile, DestroyedWithoutCommitRemovesItsStagingFileAndKeepsTheOlderFile) {
    ScratchFolder folder("output_uncommitted");
    std::ofstream(folder.file("out.txt")) << "older";
    {
        // The inner block ends the object's life without a commit, so the checks after it see what
        // the destructor left.
        OutputFile file(folder.file("out.txt"));
        file.stream() << "newer";
        EXPECT_EQ(entries(folder.path()).size(), 2u) << "the staging file beside the older one";
    }
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"out.txt"});
    EXPECT_EQ(fileText(folder.file("out.txt")), "older");
}

TEST(OutputFile, ARenameThatFailsLeavesNoStagingFileAndSaysWhy) {
    ScratchFolder folder("output_rename_fails");
    OutputFile file(folder.file("out.txt"));
    file.stream() << "content";
    // Made after the constructor has accepted the path, so that only the commit can meet the
    // obstacle.
    fs::create_directory(folder.file("out.txt"));  // the place is taken by a folder meanwhile
    try {
        file.commit();
        ADD_FAILURE() << "the commit succeeded";
    } catch (const HostError& failure) {
        const std::string prefix = "cannot write " + folder.file("out.txt") + ": ";
        // rfind with position 0 matches only at the start, so this reads "begins with prefix". The
        // reason after it differs between systems, and only its presence is checked.
        EXPECT_EQ(std::string(failure.what()).rfind(prefix, 0), 0u) << failure.what();
        EXPECT_GT(std::string(failure.what()).size(), prefix.size()) << "no reason given";
    }
    // The OutputFile is still alive here, so it is the failed commit that removed the staging
    // file, not the destructor.
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"out.txt"});
    EXPECT_TRUE(fs::is_directory(folder.file("out.txt")));
}

// Two writers of one file at once each stage under their own name; the last
// put in place wins whole.
TEST(OutputFile, EachWriterStagesUnderANameOfItsOwn) {
    ScratchFolder folder("output_unique_names");
    OutputFile first(folder.file("out.txt")), second(folder.file("out.txt"));
    // The lengths differ on purpose: if the shorter text were written over the longer one in
    // place, 50000 letters a would remain behind the b's.
    first.stream() << std::string(100000, 'a');
    second.stream() << std::string(50000, 'b');
    EXPECT_EQ(entries(folder.path()).size(), 2u);
    first.commit();
    second.commit();
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"out.txt"});
    EXPECT_EQ(fileText(folder.file("out.txt")), std::string(50000, 'b'));
}

// The files of one run are put in place together: when one cannot be
// written, none is, the older ones stay and no staging file is left.
TEST(OutputFile, FilesPutInPlaceTogetherOrNotAtAll) {
    ScratchFolder folder("output_together");
    std::ofstream(folder.file("a.csv")) << "older a";
    // A stream without a buffer is in a failed state from the start, so whatever is written to it
    // is lost and its state tells so.
    std::ostream brokenStandardOutput(nullptr);
    OutputFile a(folder.file("a.csv")), b(folder.file("b.svg")), dash("-", OutputFile::Access::sequential, &brokenStandardOutput);
    a.stream() << "newer a";
    b.stream() << "newer b";
    dash.stream() << "lost";
    // The failing output stands last in the list. Its failure must still keep the two files before
    // it from being replaced, which the unchanged a.csv and the absent b.svg show.
    EXPECT_THROW(commitTogether({&a, &b, &dash}), StandardOutputError);
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"a.csv"});
    EXPECT_EQ(fileText(folder.file("a.csv")), "older a");

    OutputFile c(folder.file("a.csv")), d(folder.file("b.svg"));
    c.stream() << "newer a";
    d.stream() << "newer b";
    // A null entry is skipped, so a caller can list an output that was not asked for without
    // filtering it out first.
    commitTogether({&c, nullptr, &d});
    EXPECT_EQ(fileText(folder.file("a.csv")), "newer a");
    EXPECT_EQ(fileText(folder.file("b.svg")), "newer b");
}

TEST(OutputFile, ASymbolicLinkStaysALinkAndWhatItPointsToGetsTheContent) {
    ScratchFolder folder("output_symlink");
    fs::create_directory(folder.file("real"));
    std::ofstream(folder.file("real/target.csv")) << "older";
    std::error_code error;
    // The target is relative to the folder that holds the link, not to the current folder. The
    // second link points to a file that does not exist yet, and writing through it has to create
    // that file.
    fs::create_symlink("real/target.csv", folder.file("link.csv"), error);
    fs::create_symlink("real/missing.csv", folder.file("dangling.csv"), error);
    // Creating links can need a privilege the test does not have, as on Windows; the test is then
    // skipped, not failed.
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    for (const char* name : {"link.csv", "dangling.csv"}) {
        OutputFile file(folder.file(name));
        file.stream() << "newer " << name;
        file.commit();
        EXPECT_TRUE(fs::is_symlink(folder.file(name))) << name;
    }
    EXPECT_EQ(fileText(folder.file("real/target.csv")), "newer link.csv");
    EXPECT_EQ(fileText(folder.file("real/missing.csv")), "newer dangling.csv");
    EXPECT_EQ(entries(folder.path()), (std::vector<std::string>{"dangling.csv", "link.csv", "real"}));
}

// Every verb's output that cannot be written fails with one line that names
// the file and the system's reason, before anything is done, and writes nothing.
TEST(HostOutputs, AFileThatCannotBeWrittenIsNamedWithTheSystemsReason) {
    ScratchFolder folder("outputs_unwritable");
    std::ofstream(folder.file("file")) << "a file, no folder";
    // The path runs through a regular file as though it were a folder, so it cannot be created
    // whatever the permissions are, even for an administrator.
    const std::string bad = folder.file("file") + "/out";
    const std::string& lib = pack().path();
    // The output path has to stay the last argument of each case, because the loop takes it from
    // args.back().
    const std::vector<std::vector<std::string>> cases = {
        {"render", lib, "tq_4Shaping", "--seconds", "1", "--out", bad + ".wav"},
        {"render", lib, "tq_Choke3", "--seconds", "1", "--control-out", bad + ".csv"},
        {"sweep", lib, "tq_DSPFloatScaler", "--pin", "INPUT", "--from", "0", "--to", "1", "--steps", "2", "--out", bad + ".csv"},
        {"sweep", lib, "tq_DSPFloatScaler", "--pin", "INPUT", "--from", "0", "--to", "1", "--steps", "2", "--out", bad + ".svg"},
        {"validate", lib, "--module", "tq_4Shaping", "--include", "^catalogue-row$", "--junit", bad + ".xml"},
    };
    for (const std::vector<std::string>& args : cases) {
        const std::string& path = args.back();
        // A sweep to an .svg is refused under the name of the .csv beside it: for "out.svg" the
        // last four characters are cut and the message names "out.csv". The other cases are named
        // as given.
        const std::string csvBeside = path.ends_with(".svg") ? path.substr(0, path.size() - 4) + ".csv" : path;
        const ToolRun run = tool(args);
        EXPECT_EQ(run.code, kExitUsage) << path;
        // Comparing the whole text, not a part of it, also proves that the error is a single line
        // and that nothing else was reported.
        EXPECT_EQ(run.err, "tqhost: cannot write " + csvBeside + ": " + pathUnderAFileReason() + "\n") << path;
        EXPECT_EQ(run.out, "") << path;
    }
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"file"});
}

TEST(HostOutputs, ValidateJUnitDashIsStandardOutput) {
    ScratchFolder folder("outputs_junit_dash");
    const fs::path before = fs::current_path();
    // If "-" were taken as a file name, the file would land in the current folder, so that is set
    // to an empty scratch folder. The setting belongs to the whole process and is put back before
    // the first check.
    fs::current_path(folder.path());
    const ToolRun run = tool({"validate", pack().path(), "--module", "tq_4Shaping", "--include", "^catalogue-row$",
                              "--junit", "-"});
    fs::current_path(before);
    EXPECT_EQ(run.code, kExitOk) << run.err;
    // The XML has to be the very first thing on standard output, so that it can be piped on as a
    // document; the readable report moves to standard error.
    EXPECT_EQ(run.out.rfind("<?xml", 0), 0u) << run.out.substr(0, 80);
    EXPECT_NE(run.out.find("catalogue-row"), std::string::npos);
    EXPECT_NE(run.err.find("passed"), std::string::npos) << "the report goes to standard error: " << run.err;
    EXPECT_TRUE(entries(folder.path()).empty()) << "a file named -";
}

// Two renders at once to one file: each stages its own, and what is left is
// one whole file, as a render alone writes it.
TEST(HostOutputs, TwoRendersAtOnceToOneFileLeaveOneWholeFile) {
    ScratchFolder folder("outputs_two_renders");
    // Starts the tool as a process of its own, so that two renders can truly overlap. The format
    // is pcm16 because the results are compared byte by byte, and a float file holds the time it
    // was written.
    auto render = [&](const std::string& out) {
        return runChild({toolExecutable(), "render", pack().path(), "tq_4Shaping", "--seconds", "20", "--format", "pcm16",
                         "--out", out},
                        60000, "");
    };
    const ChildRun alone = render(folder.file("alone.wav"));
    // The lone render is the reference for the comparison below, so there is no point in going on
    // without it.
    ASSERT_TRUE(alone.exited && alone.exitCode == 0) << alone.ending << alone.err;
    ChildRun first, second;
    // The thread writes only first and this thread writes only second; neither is read until after
    // the join, so no lock is needed.
    std::thread other([&] { first = render(folder.file("out.wav")); });
    second = render(folder.file("out.wav"));
    other.join();
    for (const ChildRun* run : {&first, &second}) EXPECT_TRUE(run->exited && run->exitCode == 0) << run->ending << run->err;
    // Compared inside EXPECT_TRUE so that a mismatch does not print both files: 20 s of mono pcm16
    // at 44100 Hz is nearly 1.8 MB each.
    EXPECT_TRUE(fileText(folder.file("out.wav")) == fileText(folder.file("alone.wav")));
    EXPECT_EQ(entries(folder.path()), (std::vector<std::string>{"alone.wav", "out.wav"}));
}

// doc replaces only a folder it made, and only its own files in it.
TEST(HostOutputs, DocRefusesAFolderHoldingFilesItDidNotWrite) {
    ScratchFolder folder("outputs_doc_folder");
    fs::copy_file(pack().path(), folder.file("pack.sem"));
    std::ofstream(folder.file("notes.txt")) << "my notes";
    const fs::path before = fs::current_path();
    // The folder is given as ".", so the tool has to run from inside it. Both calls are made
    // before the current folder is restored, and the checks follow after that.
    fs::current_path(folder.path());
    const ToolRun here = tool({"doc", "pack.sem", "--out", "."});
    const ToolRun dash = tool({"doc", "pack.sem", "--out", "-"});
    fs::current_path(before);
    EXPECT_EQ(dash.code, kExitUsage);
    EXPECT_EQ(dash.err.rfind("tqhost doc: --out: the reference is a folder of files; \"-\" (standard output) holds none\n", 0), 0u)
        << dash.err;
    EXPECT_EQ(here.code, kExitUsage);
    EXPECT_EQ(here.err, "tqhost: cannot write into .: it holds \"notes.txt\", which tqhost doc did not write (give a new "
                        "or empty folder, or one tqhost doc wrote)\n");
    // The refusal comes before anything is written: the folder still holds just the two files the
    // test put there.
    EXPECT_EQ(entries(folder.path()), (std::vector<std::string>{"notes.txt", "pack.sem"}));
    EXPECT_EQ(fileText(folder.file("notes.txt")), "my notes");

    // A folder doc wrote is doc's, and is refused again once it holds another's file.
    const std::string docs = folder.file("docs");
    ASSERT_EQ(tool({"doc", pack().path(), "--out", docs}).code, kExitOk);
    const std::vector<std::string> written = entries(docs);
    // The marker file is part of what doc writes, and it is what sets a folder of doc's apart from
    // one that merely looks like it.
    EXPECT_NE(std::find(written.begin(), written.end(), kReferenceMarker), written.end());
    // A changed file under one of doc's own names still counts as doc's, so the next run
    // overwrites the edit. Only a name that doc did not write, such as mine.txt below, makes it
    // refuse.
    std::ofstream(fs::path(docs) / "modules.md", std::ios::trunc) << "changed by hand";
    ASSERT_EQ(tool({"doc", pack().path(), "--out", docs}).code, kExitOk) << "doc's own files are replaced";
    EXPECT_NE(fileText(fs::path(docs) / "modules.md"), "changed by hand");
    std::ofstream(fs::path(docs) / "mine.txt") << "mine";
    const ToolRun marked = tool({"doc", pack().path(), "--out", docs});
    EXPECT_EQ(marked.code, kExitUsage);
    EXPECT_NE(marked.err.find("it holds \"mine.txt\", which tqhost doc did not write"), std::string::npos) << marked.err;
    EXPECT_EQ(fileText(fs::path(docs) / "mine.txt"), "mine");
    // One more than doc wrote is mine.txt alone: the refused run neither removed a file nor left a
    // new one.
    EXPECT_EQ(entries(docs).size(), written.size() + 1);
}

#ifndef _WIN32
// What the tool writes into a FIFO, read from its other end (opened before
// the tool, which then need not wait for a reader); the FIFO stays a FIFO.
std::string throughFifo(const std::string& fifo, const std::vector<std::string>& args) {
    // Problems are returned as text in place of the content, so the caller's comparison fails and
    // shows the reason.
    if (mkfifo(fifo.c_str(), 0600) != 0) return std::string("mkfifo: ") + std::strerror(errno);
    // Without O_NONBLOCK this open would wait for a writer, and the writer is started only on the
    // next line, by this same thread.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // Nothing reads while the tool runs, so its output has to fit into the FIFO's buffer, or a
    // blocking write would never return. The uses below stay small: 0.05 s of mono pcm16 is 2205
    // frames, about 4.4 KB.
    const ToolRun run = tool(args);
    std::string received = run.code == kExitOk ? "" : "exit status " + std::to_string(run.code) + ": " + run.err;
    char chunk[4096];
    // The tool has closed its end by now, so once the buffered bytes are used up read returns 0
    // and the loop ends.
    for (ssize_t got; reader >= 0 && (got = read(reader, chunk, sizeof chunk)) > 0;)
        received.append(chunk, static_cast<size_t>(got));
    close(reader);
    struct stat status {};
    // An output put in place by a rename would have replaced the FIFO with a regular file; the
    // note added here makes the caller's comparison fail.
    if (stat(fifo.c_str(), &status) != 0 || !S_ISFIFO(status.st_mode)) received += " (no longer a FIFO)";
    return received;
}

TEST(HostOutputs, AFifoIsWrittenThroughAndStaysAFifo) {
    ScratchFolder folder("outputs_fifo");
    // The pulse is on for 5 s and off for 1 s. At 44100 Hz it switches at 0, 5 × 44100 = 220500,
    // 264600 and 485100. The next switch, at 12 s, falls on the first frame past the end and is
    // not reported.
    EXPECT_EQ(throughFifo(folder.file("reports"),
                          {"render", pack().path(), "tq_Choke3", "--seconds", "12", "--control-out", folder.file("reports")}),
              "clock,seconds,pin,value\n0,0,\"Float\",10\n220500,5,\"Float\",0\n264600,6,\"Float\",10\n"
              "485100,11,\"Float\",0\n");
    // Audio, whose header holds its length, goes through a scratch file first; without an extension it is WAV.
    // (pcm16: a float file holds the time it was written.)
    const std::vector<std::string> render = {"render", pack().path(), "tq_4Shaping", "--seconds", "0.05", "--format",
                                             "pcm16", "--out"};
    std::vector<std::string> toFile = render, toFifo = render;
    toFile.push_back(folder.file("file.wav"));
    toFifo.push_back(folder.file("audio"));
    ASSERT_EQ(tool(toFile).code, kExitOk);
    // The same render to a file and to the FIFO must agree byte for byte, which also shows that
    // the header's length fields are right although a FIFO cannot be rewound to fill them in.
    EXPECT_TRUE(throughFifo(folder.file("audio"), toFifo) == fileText(folder.file("file.wav")));
    EXPECT_EQ(entries(folder.path()), (std::vector<std::string>{"audio", "file.wav", "reports"}));
}

TEST(OutputFile, AReplacedFileKeepsItsPermissions) {
    ScratchFolder folder("output_permissions");
    std::ofstream(folder.file("private.run")) << "older";
    // Owner-only access is narrower than what a new file usually gets, so a replacement that did
    // not take over the old mode would be noticed.
    ASSERT_EQ(chmod(folder.file("private.run").c_str(), 0600), 0);
    OutputFile file(folder.file("private.run"));
    file.stream() << "newer";
    file.commit();
    struct stat status {};
    ASSERT_EQ(stat(folder.file("private.run").c_str(), &status), 0);
    // The mask drops the file type bits that st_mode carries along with the permissions.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(fileText(folder.file("private.run")), "newer");
}
#endif

}  // namespace
}  // namespace tqhost
