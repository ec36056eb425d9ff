// The WAV codec's reader on any bytes: it either refuses the file with a
// HostError or reads exactly the frames it announced, never more than the
// bytes hold, and in finite time (a chunk size near 4 GiB once sent the chunk
// walk round in circles). What it read, written back as a float WAV by our
// writer, must read back bit for bit.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/base/host_error.h"
#include "host/media/wav_file.h"

namespace {

constexpr size_t kBlockFrames = 61;  // odd, so that blocks end anywhere in the data

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "wav_reader_fuzz: %s\n", what);
    std::abort();
}

// Every frame of the reader, block by block (no longer than the file, which
// may announce 65535 channels).
std::vector<float> readAll(tqhost::WavReader& reader) {
    const size_t channels = static_cast<size_t>(reader.channels());
    const size_t blockFrames = static_cast<size_t>(std::min<uint64_t>(kBlockFrames, reader.frames() + 1));
    std::vector<float> samples, block(blockFrames * channels);
    while (const size_t frames = reader.read(block.data(), blockFrames)) {
        require(frames <= blockFrames, "read more frames than asked for");
        samples.insert(samples.end(), block.begin(), block.begin() + frames * channels);
    }
    require(samples.size() == reader.frames() * channels, "read a different number of frames than announced");
    return samples;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<float> samples;
    int rate = 0, channels = 0;
    try {
        tqhost::WavReader reader(in, "fuzz.wav");
        require(reader.channels() >= 1 && reader.sampleRate() >= 1, "accepted a format without channels or rate");
        require(reader.frames() * static_cast<uint64_t>(reader.channels()) <= size, "announced more samples than bytes");
        rate = reader.sampleRate();
        channels = reader.channels();
        samples = readAll(reader);
    } catch (const tqhost::HostError&) {
        return 0;
    }

    // What was read is written back as float WAV, when such a file can hold its format.
    std::ostringstream out;
    std::optional<tqhost::WavWriter> made;
    try {
        made.emplace(out, rate, channels, tqhost::SampleFormat::Float);
    } catch (const tqhost::HostError&) {
        require(static_cast<uint64_t>(channels) * 4 > 0xFFFF || static_cast<uint64_t>(channels) * 4 * rate > 0xFFFFFFFF,
                "the writer refused a format a float WAV file can hold");
        return 0;
    }
    tqhost::WavWriter& writer = *made;
    writer.write(samples.data(), samples.size() / static_cast<size_t>(channels));
    require(writer.finish(), "the writer failed on a string stream");
    std::istringstream back(out.str());
    tqhost::WavReader again(back, "again.wav");
    require(again.sampleRate() == rate && again.channels() == channels, "the written format reads back differently");
    const std::vector<float> reread = readAll(again);
    require(reread.size() == samples.size() &&
                (samples.empty() || std::memcmp(reread.data(), samples.data(), samples.size() * sizeof(float)) == 0),
            "the written samples read back differently");
    require(again.warnings().empty(), "our own file drew a warning");
    return 0;
}
