// A fresh folder for the files one test writes, removed again afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Deletes and recreates a named folder under the system's temporary directory, so leftovers of an
// interrupted run do not reach the next test; two live objects with one name would delete each
// other's files.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name)
        : m_path(std::filesystem::temp_directory_path() / ("tq_kweave_" + name)) {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~ScratchFolder() {
        // The error_code overload reports failure without throwing a filesystem error, which would
        // end the program if it left a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would remove the folder while the other object still uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string file(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::string fileText(const std::filesystem::path& path) {
    // Binary mode keeps line endings as written; a file that cannot be opened yields an empty
    // string.
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}
