/*
 * Writes output files so that a run which fails before its commit leaves regular targets as they
 * were. Bytes pass through a buffer into a staging file beside the target, which is renamed over
 * it at the end. Devices, FIFOs and standard output take no rename: they are written directly, or
 * copied from a scratch file when the writer seeks. Callers fill stream() and then commit;
 * commitTogether finishes all files of a run before it places the first. A global table of staging
 * paths and two flags let an interrupt clean up without cutting into the renames, and
 * writeOwnedFolder builds on all this.
 */
#include "host/base/output_file.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <vector>

#include "host/base/output_system.h"

namespace tqhost {

namespace os = output_system;

namespace {

// The staging files that exist, for an interrupt to remove: fixed slots that a
// signal handler reads without a lock or an allocation.
constexpr int kSlots = 64;
constexpr size_t kPathBytes = 4096;
// A slot goes from kFree over kFilling to kStaged and back to kFree. The interrupt handler looks
// at kStaged slots only, so it never takes up a path that is still being copied.
constexpr int kFree = 0, kFilling = 1, kStaged = 2;
struct Slot {
    std::atomic<int> state{kFree};
    std::atomic<intptr_t> file{os::kNoHandle};  // while the file is open
    char path[kPathBytes];
};
Slot g_slots[kSlots];
std::atomic<bool> g_placing{false};      // commitTogether is renaming the files of a run
std::atomic<bool> g_interrupted{false};  // an interrupt came meanwhile

void removeStaged() {
    for (Slot& slot : g_slots)
        if (slot.state.load() == kStaged) os::removeOnInterrupt(slot.path, slot.file.load());
}

// The interrupt handler: whether the process ends now.
bool removeStagedUnlessPlacing() {
    // Returning false keeps the process alive until commitTogether has done its renames and ends
    // it there; ending here could leave a run's targets partly new and partly old.
    if (g_placing.load()) {
        g_interrupted.store(true);
        return false;
    }
    removeStaged();
    return true;
}

int claimSlot(const std::string& path) {
    // The path needs room for its closing zero, so 4095 bytes is the longest taken. The result is
    // -1 for a longer path and also when no slot is free.
    if (path.size() >= kPathBytes) return -1;
    for (int i = 0; i < kSlots; ++i) {
        // Set anew in each round, because a failed exchange overwrites it with the state it found.
        // The exchange lets two threads claim slots without a lock: the loser moves on to the next
        // one.
        int expected = kFree;
        if (g_slots[i].state.compare_exchange_strong(expected, kFilling)) {
            std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
            g_slots[i].file.store(os::kNoHandle);
            // Stored last, so that a handler that sees kStaged finds the whole path and no handle
            // left over from the slot's previous user.
            g_slots[i].state.store(kStaged);
            return i;
        }
    }
    return -1;
}

// A slot of -1 is accepted here and in slotFile, so that an output that never staged anything
// takes the same clean-up path.
void releaseSlot(int slot) {
    if (slot >= 0) g_slots[slot].state.store(kFree);
}

void slotFile(int slot, intptr_t file) {
    if (slot >= 0) g_slots[slot].file.store(file);
}

// "4711-3-9f2c01ab": the process, a count of the names it made, a random word.
std::string uniqueWord() {
    // The atomic count keeps names apart between threads of one process. With a 64-bit unsigned
    // long the longest word is 20+1+10+1+8 = 40 characters, which fits below.
    static std::atomic<unsigned> made{0};
    thread_local std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(os::processId()));
    char word[48];
    std::snprintf(word, sizeof word, "%lu-%u-%08x", os::processId(), ++made, static_cast<unsigned>(random()));
    return word;
}

constexpr size_t kBufferBytes = 1 << 16;

}  // namespace

OutputFile::Buffer::Buffer() : m_space(new char[kBufferBytes]) { setp(m_space.get(), m_space.get() + kBufferBytes); }

// Hands the buffered bytes to the sink stream if there is one, else to the file. Once m_error is
// set nothing more is written, so no later bytes follow a gap.
bool OutputFile::Buffer::drain() {
    const size_t size = static_cast<size_t>(pptr() - pbase());
    if (size > 0 && m_error == 0) {
        if (m_sink == nullptr) {
            m_error = os::writeAll(m_file, pbase(), size);
        } else {
            // The reason is taken at once: later calls may change errno.
            clearStreamFailure();
            if (!m_sink->write(pbase(), static_cast<std::streamsize>(size))) {
                m_error = os::writeFault();
                m_sinkReason = streamFailureReason();
            }
        }
    }
    // Reset after a failure too, which drops the bytes; the error in m_error is what finish()
    // later reports.
    setp(m_space.get(), m_space.get() + kBufferBytes);
    return m_error == 0;
}

OutputFile::Buffer::int_type OutputFile::Buffer::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    // The drain has emptied the buffer, so the character fits. An eof argument asks for the drain
    // alone, and not_eof turns it into a value that does not read as failure.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int OutputFile::Buffer::sync() {
    if (!drain()) return -1;
    // Without a sink the drain has already written to the file itself. With one, the bytes may
    // still sit in that stream's own buffer and need its flush.
    if (m_sink == nullptr) return 0;
    clearStreamFailure();
    if (m_sink->flush()) return 0;
    m_error = os::writeFault();
    m_sinkReason = streamFailureReason();
    return -1;
}

OutputFile::Buffer::pos_type OutputFile::Buffer::seekoff(off_type offset, std::ios_base::seekdir from,
                                                         std::ios_base::openmode) {
    const pos_type failed(off_type(-1));
    // Drained first, so that the file's position counts the buffered bytes: after 100 bytes
    // written to a new file, tellp() gives 100 and not 0.
    if (!drain()) return failed;
    int64_t at = offset;
    int error = 0;
    // Only asking for the position and seeking from the start are supported. Any other seek fails
    // without setting m_error.
    if (from == std::ios_base::cur && offset == 0)
        error = os::position(m_file, at);
    else if (from == std::ios_base::beg)
        error = os::seekTo(m_file, offset);
    else
        return failed;
    if (error != 0) {
        // Kept like a write error: bytes written after a failed seek would land in the wrong
        // place, so drain() must refuse them.
        m_error = error;
        return failed;
    }
    return pos_type(off_type(at));
}

OutputFile::Buffer::pos_type OutputFile::Buffer::seekpos(pos_type at, std::ios_base::openmode mode) {
    return seekoff(off_type(at), std::ios_base::beg, mode);
}

// Sequential standard output goes straight to the caller's stream, and a sequential device is
// opened as m_file. For a seekable stream m_file is a scratch file, with a device held in m_device
// until finish() copies into it. Other targets are staged beside themselves.
OutputFile::OutputFile(const std::string& path, Access access, std::ostream* standardOutput)
    : m_path(path), m_target(path), m_standardOutput(standardOutput) {
    try {
        if (path == kStandardOutput) {
            if (standardOutput == nullptr) throw HostError("cannot write " + path + ": no standard output here");
            os::binaryStandardOutput();
            m_stream = true;
            m_direct = access == Access::sequential;
        } else {
            const os::Target target = os::inspect(path);
            if (target.error != 0) fail(target.error);
            // Staging and renaming use the path that inspect() returned; messages keep the path
            // the caller gave.
            m_target = target.path;
            if (target.kind == os::Kind::folder) throw HostError("cannot write " + path + ": it is a folder");
            if (target.kind == os::Kind::other)
                throw HostError("cannot write " + path + ": it is no file, character device or FIFO");
            m_stream = target.kind == os::Kind::stream;
            if (m_stream) {
                if (const int error = os::openStream(m_target, access == Access::seekable ? m_device : m_file))
                    fail(error);
            } else {
                // Staged in the target's own folder, so that the rename need not cross file
                // systems. A bare "out.wav" gives "./out.wav.4711-3-9f2c01ab.partial".
                const std::filesystem::path place(m_target);
                stageIn(place.has_parent_path() ? place.parent_path().string() : ".", place.filename().string());
                // The rename puts another file in the target's place, so an existing target's
                // permissions have to be carried over beforehand.
                if (target.kind == os::Kind::regular) os::keepPermissions(m_file, m_target);
            }
        }
        if (m_stream && access == Access::seekable) stageIn(os::temporaryFolder(), "tqhost");
    } catch (...) {
        // The destructor does not run for a constructor that throws, so handles and staging file
        // are given up here.
        abandon();
        throw;
    }
    if (m_direct)
        m_buffer.attach(m_standardOutput);
    else
        m_buffer.attach(m_file);
}

OutputFile::~OutputFile() { abandon(); }

// Can follow any state, a finished commit included, since finish() and place() reset what they
// have dealt with. The slot forgets the handle before it is closed, so that an interrupt is not
// handed a closed one.
void OutputFile::abandon() {
    slotFile(m_slot, os::kNoHandle);
    if (m_file != os::kNoHandle) os::closeFile(m_file);
    if (m_device != os::kNoHandle) os::closeFile(m_device);
    m_file = m_device = os::kNoHandle;
    removeStaging();
}

void OutputFile::stageIn(const std::string& folder, const std::string& name) {
    // A name a file system takes (most take 255 bytes) whatever the target's length.
    const std::string stem = name.substr(0, 200);
    // Only a taken name is worth another try, with a new word; any other error ends the loop at
    // once.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string staging = (std::filesystem::path(folder) / (stem + "." + uniqueWord() + ".partial")).string();
        // Listed before it exists, so that an interrupt never misses it.
        const int slot = claimSlot(staging);
        if (slot < 0) throw HostError("cannot write " + m_path + ": too many output files at once");
        const int error = os::createNew(staging, m_file);
        if (error == 0) {
            m_staging = staging;
            m_slot = slot;
            slotFile(slot, m_file);
            return;
        }
        // The file was not created here, so its path must not stay listed for removal.
        releaseSlot(slot);
        if (error != os::kNameTaken) fail(error);
    }
    throw HostError("cannot write " + m_path + ": no unused staging name in " + folder);
}

void OutputFile::removeStaging() {
    // Removed before the slot is released: an interrupt in between still finds the path listed.
    if (!m_staging.empty()) os::removeFile(m_staging.c_str());
    m_staging.clear();
    releaseSlot(m_slot);
    m_slot = -1;
}

void OutputFile::fail(int error) const {
    if (m_path == kStandardOutput) throw StandardOutputError("cannot write to standard output: " + systemReason(error));
    throw HostError("cannot write " + m_path + ": " + systemReason(error));
}

namespace {

[[noreturn]] void standardOutputFailed(const std::string& why) {
    throw StandardOutputError("cannot write to standard output" + (why.empty() ? "" : ": " + why));
}

}  // namespace

void OutputFile::failWriting() const {
    if (m_direct) standardOutputFailed(m_buffer.sinkReason());
    // The buffer holds no error when the stream went bad without it, for instance because the
    // caller set a failure bit.
    fail(m_buffer.error() != 0 ? m_buffer.error() : os::writeFault());
}

std::ostream& OutputFile::stream() { return m_out; }

void OutputFile::finish() {
    // A write that failed earlier has left m_out bad, so this also reports failures the caller
    // never checked.
    if (!m_out.flush()) failWriting();
    if (m_direct) return;
    if (m_stream && !m_staging.empty()) {
        // The scratch file of a seekable writer, copied into the device or standard output.
        if (const int error = os::seekTo(m_file, 0)) fail(error);
        // With full reads, a scratch file of 150000 bytes is copied as 65536, 65536 and 18928
        // bytes, and a read of 0 ends the loop.
        std::vector<char> chunk(kBufferBytes);
        for (;;) {
            size_t read = 0;
            if (const int error = os::readSome(m_file, chunk.data(), chunk.size(), read)) fail(error);
            if (read == 0) break;
            if (m_device != os::kNoHandle) {
                if (const int error = os::writeAll(m_device, chunk.data(), read)) fail(error);
            } else {
                clearStreamFailure();
                if (!m_standardOutput->write(chunk.data(), static_cast<std::streamsize>(read)))
                    standardOutputFailed(streamFailureReason());
            }
        }
        clearStreamFailure();
        if (m_device == os::kNoHandle && !m_standardOutput->flush()) standardOutputFailed(streamFailureReason());
    }
    // The member and the slot give up the handle before the close, so that abandon() does not
    // close it a second time when the close fails.
    const intptr_t file = m_file;
    m_file = os::kNoHandle;
    slotFile(m_slot, os::kNoHandle);
    if (const int error = os::closeFile(file)) fail(error);
    if (m_device != os::kNoHandle) {
        const intptr_t device = m_device;
        m_device = os::kNoHandle;
        if (const int error = os::closeFile(device)) fail(error);
    }
    // A stream's scratch file has served its purpose; a regular output keeps its staging file for
    // place().
    if (m_stream) removeStaging();
}

void OutputFile::place() {
    if (m_stream) return;
    if (const int error = os::renameOver(m_staging, m_target)) {
        removeStaging();
        fail(error);
    }
    // The staging name has become the target, so only the bookkeeping is cleared and nothing is
    // deleted.
    m_staging.clear();
    releaseSlot(m_slot);
    m_slot = -1;
}

void OutputFile::commit() { commitTogether({this}); }

void commitTogether(const std::vector<OutputFile*>& files) {
    // Staged files first: what goes into a device or standard output cannot be taken back.
    try {
        for (bool streams : {false, true})
            for (OutputFile* file : files)
                if (file != nullptr && file->m_stream == streams) file->finish();
    } catch (...) {
        // All files are given up, not just the failing one. No target has been renamed over yet.
        for (OutputFile* file : files)
            if (file != nullptr) file->abandon();
        throw;
    }
    // From here on an interrupt only sets g_interrupted.
    g_placing.store(true);
    try {
        for (OutputFile* file : files)
            if (file != nullptr) file->place();
    } catch (...) {
        g_placing.store(false);
        // The handler left an earlier interrupt to this function, so the staging files not yet
        // placed are removed here before the process ends. Targets already renamed stay as they
        // are.
        if (g_interrupted.load()) {
            removeStaged();
            os::endInterrupted();
        }
        throw;
    }
    // Cleared before g_interrupted is read: an interrupt before this store is seen below, and one
    // after it is dealt with by the handler itself. In the opposite order one could slip between.
    g_placing.store(false);
    if (g_interrupted.load()) {
        removeStaged();
        os::endInterrupted();
    }
}

namespace {

// The writer's files of its last run in `folder`; HostError when the folder
// holds anything else.
std::set<std::string> ownedFiles(const std::string& folder, const std::string& marker, const std::string& heading,
                                 const std::string& owner) {
    namespace fs = std::filesystem;
    std::set<std::string> present;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        present.insert(entry->path().filename().string());
    if (error) throw HostError("cannot write " + folder + ": " + error.message());
    std::set<std::string> listed;
    std::ifstream list(fs::path(folder) / marker, std::ios::binary);
    std::string line;
    // The first line must equal the heading, which contains the owner's name, so another owner's
    // marker does not count. An empty folder is unmarked but passes, as the loop below has nothing
    // to refuse.
    const bool marked = present.count(marker) > 0 && std::getline(list, line) && line == heading;
    while (marked && std::getline(list, line))
        if (!line.empty()) listed.insert(line);
    for (const std::string& name : present) {
        const bool own = marked && (name == marker || listed.count(name) > 0);
        // symlink_status does not follow links, so a link or a folder that bears a listed name is
        // refused as well.
        if (!own || !fs::is_regular_file(fs::symlink_status(fs::path(folder) / name, error)))
            throw HostError("cannot write into " + folder + ": it holds \"" + name + "\", which " + owner +
                            " did not write (give a new or empty folder, or one " + owner + " wrote)");
    }
    return listed;
}

}  // namespace

void writeOwnedFolder(const std::string& folder, const std::map<std::string, std::string>& files,
                      const std::string& marker, const std::string& owner) {
    namespace fs = std::filesystem;
    // Also the signature that ownedFiles compares: with changed wording, folders written earlier
    // would be refused.
    const std::string heading =
        owner + " wrote this folder; it replaces the files listed here and writes into no folder holding others:";
    const os::Target target = os::inspect(folder);
    if (target.error != 0) throw HostError("cannot write " + folder + ": " + systemReason(target.error));
    std::set<std::string> owned;
    const bool created = target.kind == os::Kind::missing;
    std::error_code error;
    if (created) {
        fs::create_directories(target.path, error);
        if (error) throw HostError("cannot create " + folder + ": " + error.message());
    } else if (target.kind != os::Kind::folder) {
        throw HostError("cannot write into " + folder + ": it is no folder");
    } else {
        owned = ownedFiles(folder, marker, heading, owner);
    }
    try {
        // Every output keeps its slot until the commit, so with the marker at most 63 files fit
        // into the 64 slots.
        std::vector<std::unique_ptr<OutputFile>> outputs;
        std::string list = heading + "\n";
        for (const auto& [name, content] : files) {
            outputs.push_back(std::make_unique<OutputFile>((fs::path(folder) / name).string()));
            outputs.back()->stream() << content;
            list += name + "\n";
        }
        // Last in the list, so the marker is renamed into place after the files it names.
        outputs.push_back(std::make_unique<OutputFile>((fs::path(folder) / marker).string()));
        outputs.back()->stream() << list;
        std::vector<OutputFile*> all;
        for (const auto& output : outputs) all.push_back(output.get());
        commitTogether(all);
    } catch (...) {
        // The outputs were destroyed on leaving the try block and took their staging files with
        // them, so a folder in which nothing was placed is empty by now.
        if (created) fs::remove(target.path, error);  // only while it is empty
        throw;
    }
    // Runs only after the commit has succeeded. If the last run listed a.csv and b.csv and this
    // one writes a.csv alone, b.csv is removed; a listed file already gone is no error.
    for (const std::string& name : owned)
        if (files.count(name) == 0) fs::remove(fs::path(folder) / name, error);
}

void removeStagedFilesOnInterrupt() { os::onInterrupt(&removeStagedUnlessPlacing); }

}  // namespace tqhost
