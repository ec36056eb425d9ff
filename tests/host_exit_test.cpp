// The tool's exits are honest: a failed write of standard output, a crash in
// the tool's own process and a child that goes quiet all end as failures; raw
// dispatcher calls of a scenario reach a module only with what it can use.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <streambuf>
#include <thread>

#include "host/platform/platform.h"
#include "host/scenario/script.h"
#include "host/tool/cli.h"
#include "host_test_support.h"

namespace tqhost {
namespace {

// A stream whose every write fails, as standard output does on a full disk.
class FullDevice : public std::streambuf {
    int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST(HonestExit, FailedOutputIsExitTwoWithAMessage) {
    FullDevice full;
    std::ostream out(&full);
    std::ostringstream err;
    const int code = runTool({"list", testing::fixturePack()}, out, err);
    EXPECT_EQ(code, kExitOk) << err.str();
    EXPECT_EQ(exitAfterFlush(code, out, err), kExitUsage);
    EXPECT_EQ(err.str(), "tqhost: cannot write to standard output\n");
    std::ostringstream fine, quiet;
    fine << "written";
    EXPECT_EQ(exitAfterFlush(kExitExpectationFailed, fine, quiet), kExitExpectationFailed);
    EXPECT_EQ(quiet.str(), "");
}

// With --isolate none a crashing module ends the tool itself, with the
// crash's status: never exit status 0.
TEST(HonestExit, CrashWithoutIsolationEndsWithTheCrashStatus) {
    const ChildRun run = runChild({toolExecutable(), "validate", testing::binaryFile("tq_validate_fixture.sem"),
                                   "--isolate", "none", "--module", "fx_Crash", "--include", "^dsp-process-protocol$"},
                                  60000, "");
    ASSERT_TRUE(run.started) << run.ending;
    EXPECT_FALSE(run.exited && run.exitCode == 0) << run.out << run.err;
#if defined(_WIN32)
    EXPECT_EQ(run.ending, "exception 0xC0000005 (access violation)") << run.err;
    EXPECT_NE(run.err.find("tqhost: unhandled exception 0xC0000005"), std::string::npos) << run.err;
#elif !defined(TQ_SANITIZE)  // AddressSanitizer reports the fault and exits with status 1
    EXPECT_EQ(run.ending.rfind("signal 11 ", 0), 0u) << run.ending;
#endif
}

// Run only as the child of the next test: closes both outputs and runs on.
TEST(HonestExitChild, DISABLED_ClosesItsOutputsAndRunsOn) {
    std::fclose(stdout);
    std::fclose(stderr);
    std::this_thread::sleep_for(std::chrono::seconds(30));
}

// A child that closes both outputs and runs on is still killed at the time-out.
TEST(HonestExit, QuietChildIsKilledAtTheTimeOut) {
    const auto started = std::chrono::steady_clock::now();
    const ChildRun run =
        runChild(testing::testProgramRunning("HonestExitChild.DISABLED_ClosesItsOutputsAndRunsOn"), 1000, "");
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(run.timedOut) << run.ending << "\n" << run.out << run.err;
    EXPECT_EQ(run.ending, "killed after 1000 ms without progress");
    EXPECT_LT(took, std::chrono::seconds(20));
}

// Raw requests are checked before the module sees them; DM_PIN_PROPERTIES
// gets a record of the tool's (the fixture writes into it, as a pack does).
TEST(HonestExit, RawDispatchIsCheckedAndGetsTheToolsRecord) {
    const Library library(testing::fixturePack());
    struct DispatchCase {
        const char* lines;
        int exitCode;
        const char* expected;  // in standard output when it passes, else in standard error
    } cases[] = {
        {"dispatch DM_PIN_PROPERTIES 0\n", kExitOk, "dispatch DM_PIN_PROPERTIES => 1\n"},
        {"dispatch 6 99\n", kExitOk, "dispatch DM_PIN_PROPERTIES => 0\n"},
        {"dispatch DM_FORBIDDEN_7\n", kExitUsage,
         "t.run:2: DM_FORBIDDEN_7 is never sent by a host: the module stops the process on it\n"},
        {"dispatch 10\n", kExitUsage, "t.run:2: DM_FORBIDDEN_10 is never sent by a host: the module stops the process on it\n"},
        {"dispatch DM_SET_BLOCK_SIZE 0 2000000\n", kExitUsage,
         "t.run:2: DM_SET_BLOCK_SIZE 2000000: the host's buffers hold at most 1048576 frames\n"},
        {"dispatch DM_NOTHING\n", kExitUsage, "t.run:2: \"DM_NOTHING\" is not an opcode\n"},
    };
    for (const DispatchCase& c : cases) {
        std::istringstream script(std::string("dsp 0\n") + c.lines);
        std::ostringstream out, err;
        EXPECT_EQ(runScript(library, script, "t.run", out, err), c.exitCode) << c.lines << err.str();
        const std::string& seen = c.exitCode == kExitOk ? out.str() : err.str();
        EXPECT_NE(seen.find(c.expected), std::string::npos) << c.lines << seen;
    }
}

}  // namespace
}  // namespace tqhost
