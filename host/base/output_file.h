// The tool's output files, the one way every verb writes a file. A file is
// written under a staging name of its own (process, counter, random) in its
// target's folder, created exclusively, and put in place whole by a rename:
// a failed or interrupted run leaves an older file as it was. Only a regular
// file (or nothing) is replaced; a symbolic link is followed and what it points
// to is written; a character device or a FIFO is written into as it is, never
// replaced; a folder, a block device or a socket is refused. "-" is standard
// output.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/host_error.h"

namespace tqhost {

// An output path "-": standard output.
constexpr std::string_view kStandardOutput = "-";

// A write to standard output failed (its line is said once, by whoever catches this).
class StandardOutputError : public HostError {
public:
    using HostError::HostError;
};

class OutputFile;
// Puts the files of one run in place together, once every one is completely
// written: when one fails, none is put in place. An interrupt waits until all
// are. Null entries (outputs not asked for) are passed over.
void commitTogether(const std::vector<OutputFile*>& files);

class OutputFile {
public:
    enum class Access {
        sequential,  // written front to back
        // A writer that goes back (an audio file's header): a device, a FIFO
        // or standard output then gets a scratch file in the temporary folder,
        // copied into it by commit.
        seekable,
    };

    // Opens the output before anything is written to it. `standardOutput` is
    // what "-" writes to. HostError "cannot write PATH: why" when it cannot be.
    explicit OutputFile(const std::string& path, Access access = Access::sequential,
                        std::ostream* standardOutput = nullptr);
    ~OutputFile();  // removes the staging file unless it was put in place
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& path() const { return m_path; }
    // A character device, a FIFO or standard output: written as it is.
    bool streamed() const { return m_stream; }
    // Where the content goes (a seekable one for Access::seekable), through
    // a buffer: a device, a FIFO or standard output gets it by 64 KiB and at
    // commit.
    std::ostream& stream();
    // The system's handle (POSIX: the file descriptor) of the file behind
    // stream(), for a writer with its own I/O; only for Access::seekable.
    intptr_t handle() const { return m_file; }
    // Everything written: flushed, closed, copied into a device. Then puts the
    // file in place. HostError "cannot write PATH: why" (a StandardOutputError
    // for "-") when any of that fails.
    void commit();

private:
    class Buffer : public std::streambuf {
    public:
        Buffer();
        void attach(intptr_t file) { m_file = file; }
        void attach(std::ostream* sink) { m_sink = sink; }
        // The system's code of the first failed write, 0 for none; for a
        // sink (standard output), its words are sinkReason().
        int error() const { return m_error; }
        const std::string& sinkReason() const { return m_sinkReason; }

    protected:
        int_type overflow(int_type c) override;
        int sync() override;
        pos_type seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode) override;
        pos_type seekpos(pos_type at, std::ios_base::openmode mode) override;

    private:
        bool drain();
        std::unique_ptr<char[]> m_space;
        intptr_t m_file = -1;
        std::ostream* m_sink = nullptr;  // instead of the file
        int m_error = 0;
        std::string m_sinkReason;
    };

    friend void commitTogether(const std::vector<OutputFile*>& files);
    void finish();
    void place();
    void abandon();  // closed, and the staging file removed
    [[noreturn]] void fail(int error) const;
    [[noreturn]] void failWriting() const;  // the buffer's first failure
    void stageIn(const std::string& folder, const std::string& name);
    void removeStaging();

    std::string m_path;
    std::string m_target;            // where it goes: m_path, or where a symbolic link leads
    std::ostream* m_standardOutput;  // for "-"
    bool m_stream = false;           // a device, a FIFO or standard output: written as it is
    bool m_direct = false;           // written through to *m_standardOutput
    std::string m_staging;           // the staging or scratch file, while it exists
    int m_slot = -1;                 // its place among the files removed on an interrupt
    intptr_t m_file = -1;            // what stream() writes to
    intptr_t m_device = -1;          // a device or FIFO that the scratch file is copied into
    Buffer m_buffer;
    std::ostream m_out{&m_buffer};
};

// Writes `files` (name to content) into `folder` for the one writer that owns
// it ("tqhost doc"), known by a marker file of that writer in it, named
// `marker`, which lists the writer's files; all are put in place together. A
// new or empty folder becomes the writer's; a folder holding anything but the
// writer's files is refused with one line saying why. The writer's files of
// its last run that it does not write now are removed.
void writeOwnedFolder(const std::string& folder, const std::map<std::string, std::string>& files,
                      const std::string& marker, const std::string& owner);

// From now on SIGINT and SIGTERM (Windows: a console break) remove every
// staging file and end the process with exit status 130.
void removeStagedFilesOnInterrupt();

// The system's words for its error code (errno; Windows: GetLastError).
std::string systemReason(int error);

// Why an operation of a run-time library stream (std::cout) failed: errno's
// words (Windows: else GetLastError's); "" when neither says.
// clearStreamFailure() goes before the operation.
void clearStreamFailure();
std::string streamFailureReason();

}  // namespace tqhost
