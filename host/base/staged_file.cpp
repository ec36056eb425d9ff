/*
 * Pairs a path with a ".partial" sibling, which commit() renames over the path and the destructor
 * otherwise deletes.
 */
#include "host/base/staged_file.h"

#include <filesystem>
#include <system_error>

#include "host/base/host_error.h"

namespace tqhost {

StagedFile::StagedFile(const std::string& path) : m_path(path), m_staging(path + ".partial") {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) throw HostError("cannot write " + path + ": it is a folder");
}

StagedFile::~StagedFile() {
    if (m_committed) return;
    std::error_code ignored;
    std::filesystem::remove(m_staging, ignored);
}

void StagedFile::commit() {
    std::error_code failure;
    std::filesystem::rename(m_staging, m_path, failure);
    if (failure) throw HostError("cannot write " + m_path + ": " + failure.message());
    // Set only after the rename succeeded, so that a failed commit() still leaves the staging file
    // for the destructor to remove.
    m_committed = true;
}

}  // namespace tqhost
