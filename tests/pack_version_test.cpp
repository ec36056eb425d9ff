// The Windows pack carries a version resource made from the project's version
// number; `tqhost list` shows it where the file has one.
#include <gtest/gtest.h>

#include <sstream>

#include "host/tool/cli.h"
#include "host/platform/platform.h"
#include "host_test_support.h"
#include "pack.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tqhost {
namespace {

// Runs the tool's list command in-process and returns only what it wrote to the output stream. The
// result of runTool and the error text are dropped, so a failed run shows up as a mismatch in the
// caller.
std::string listed(const Library& library, const char* option = "") {
    std::vector<std::string> args = {"list", library.path()};
    if (*option) args.push_back(option);
    std::ostringstream out, err;
    runTool(args, out, err);
    return out.str();
}

#ifdef _WIN32

// Gives an empty string both when the file has no version resource and when the key is absent, so
// an empty result does not tell which.
std::string versionText(const std::string& path, const char* key) {
    DWORD ignored = 0;
    std::string data(GetFileVersionInfoSizeA(path.c_str(), &ignored), '\0');
    if (data.empty() || !GetFileVersionInfoA(path.c_str(), 0, static_cast<DWORD>(data.size()), data.data())) return "";
    char* value = nullptr;
    UINT length = 0;
    // Only this one language and code page block is searched; strings stored under another block
    // are not found.
    const std::string query = std::string("\\StringFileInfo\\040904b0\\") + key;
    if (!VerQueryValueA(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) return "";
    // The reported length includes the closing null, so 6 means five characters; the zero check
    // keeps the unsigned subtraction from wrapping. The copy is needed because value points into
    // data.
    return std::string(value, length > 0 ? length - 1 : 0);
}

TEST(PackVersion, ResourceCarriesTheProjectVersionAndNames) {
    const std::string path = pack().path();
    EXPECT_EQ(platform::fileVersion(path), std::string(TQ_VERSION) + ".0");
    EXPECT_EQ(versionText(path, "FileVersion"), TQ_VERSION);
    EXPECT_EQ(versionText(path, "ProductName"), "tq_kWEAVE");
    EXPECT_EQ(versionText(path, "CompanyName"), TQ_MAKER_HOST);
    EXPECT_EQ(versionText(path, "Comments"), "https://" TQ_MAKER_HOST "/SE");
    EXPECT_NE(versionText(path, "FileDescription"), "");
}

TEST(PackVersion, ListShowsTheVersionFirst) {
    // Searching backwards from position 0 can match only at the very start, so the result is 0 or
    // npos.
    EXPECT_EQ(listed(pack()).rfind("file version " TQ_VERSION ".0\nINDEX", 0), 0u) << listed(pack());
    EXPECT_EQ(listed(pack(), "--json").rfind("{\"fileVersion\":\"" TQ_VERSION ".0\",\"modules\":[{\"index\":0,", 0), 0u)
        << listed(pack(), "--json");
}

#endif

TEST(PackVersion, FileWithoutVersionListsNone) {
    const Library fixture(testing::fixturePack());
    EXPECT_EQ(platform::fileVersion(fixture.path()), std::nullopt);
    EXPECT_EQ(listed(fixture).rfind("INDEX", 0), 0u) << listed(fixture);
    // The JSON keeps the key with null, while the plain table drops its version line.
    EXPECT_EQ(listed(fixture, "--json").rfind("{\"fileVersion\":null,\"modules\":[{", 0), 0u)
        << listed(fixture, "--json");
#ifndef _WIN32
    EXPECT_EQ(platform::fileVersion(pack().path()), std::nullopt);  // shared objects carry none
#endif
}

}  // namespace
}  // namespace tqhost
