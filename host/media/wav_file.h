// A small WAV codec, block by block: reads PCM of 8, 16, 24 and 32 bits and
// 32- or 64-bit float (plain or WAVE_FORMAT_EXTENSIBLE), writes 32-bit float
// or 16- or 24-bit PCM (WAVE_FORMAT_EXTENSIBLE for more than two channels or
// more than 16 bits, as common tools expect). The Windows tool's audio files
// go through it; the tests hold it against libsndfile.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "host/media/audio_file.h"

namespace tqhost {

class WavReader {
public:
    // Walks the file's chunks to its format and data; HostError, starting
    // with `name`, for a file it cannot read.
    WavReader(std::istream& in, const std::string& name);

    int sampleRate() const { return m_rate; }
    int channels() const { return m_channels; }
    uint64_t frames() const { return m_frames; }
    // As AudioReader::read.
    size_t read(float* interleaved, size_t count);
    const std::vector<std::string>& warnings() const { return m_warnings; }

private:
    std::istream& m_in;
    std::string m_name;
    uint16_t m_format = 0;
    int m_channels = 0, m_rate = 0, m_bits = 0, m_blockAlign = 0;
    uint64_t m_frames = 0;
    uint64_t m_framesRead = 0;
    std::vector<unsigned char> m_bytes;  // one block of the file's frames
    std::vector<std::string> m_warnings;
};

class WavWriter {
public:
    // Writes the header (its sizes filled in by finish()). HostError when the
    // header cannot hold the format: a frame of more than 65535 bytes, or more
    // than 4 GiB of data a second.
    WavWriter(std::ostream& out, int sampleRate, int channels, SampleFormat format);

    // HostError when the data would pass the 4 GiB a WAV file can count.
    void write(const float* interleaved, size_t count);
    // Fills in the header's sizes; false when the stream failed at any point.
    bool finish();

private:
    std::ostream& m_out;
    SampleFormat m_format;
    int m_channels;
    uint32_t m_blockAlign = 0;
    uint64_t m_headerBytes = 0;  // up to the data
    uint64_t m_factAt = 0;       // where the fact chunk's frame count stands; 0: no fact chunk
    uint64_t m_dataBytes = 0;
    std::string m_bytes;  // one block, encoded
};

}  // namespace tqhost
