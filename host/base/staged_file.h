// An output file written under a staging name beside its place and moved
// there only when complete, so a failed write leaves no partial file and an
// older file of that name as it was.
#pragma once

#include <string>

namespace tqhost {

class StagedFile {
public:
    // HostError when `path` names a folder. Nothing is created yet: the caller
    // opens stagingPath() itself (a stream, a library's file).
    explicit StagedFile(const std::string& path);
    ~StagedFile();  // removes the staging file unless committed
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    const std::string& path() const { return m_path; }
    const std::string& stagingPath() const { return m_staging; }
    // Moves the closed staging file into place; HostError when that fails.
    void commit();

private:
    std::string m_path;
    std::string m_staging;
    bool m_committed = false;
};

}  // namespace tqhost
