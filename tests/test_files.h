// A fresh folder for the files one test writes, removed again afterwards.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

// Its name holds the test's name, the process and a count, so that test
// programs running at once on one machine (sharing one temporary folder)
// never meet in one folder.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name)
        : m_path(std::filesystem::temp_directory_path() / ("tq_kweave_" + name + "_" + std::to_string(processId()) +
                                                           "_" + std::to_string(s_made++))) {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string file(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& path() const { return m_path; }

private:
    static long processId() {
#ifdef _WIN32
        return _getpid();
#else
        return getpid();
#endif
    }
    static inline std::atomic<unsigned> s_made{0};  // folders this process made, for their names
    std::filesystem::path m_path;
};

inline std::string fileText(const std::filesystem::path& path) {
    // Binary mode keeps line endings as written; a file that cannot be opened yields an empty
    // string.
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}
