// Audio files for `tqhost render`, read and written in blocks of interleaved
// 32-bit float frames, so memory does not grow with a file's length. The
// Linux tool goes through libsndfile (WAV, FLAC, AIFF and whatever else it
// knows); the Windows tool, for which no packaged libsndfile exists, through
// the small WAV codec of wav_file.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/output_file.h"

namespace tqhost {

// How an output file stores its samples. Integer formats clip at ±1.
enum class SampleFormat { Float, Pcm16, Pcm24 };

// "float", "pcm16", "pcm24"; nothing for another word.
std::optional<SampleFormat> sampleFormatNamed(std::string_view name);

class AudioReader {
public:
    // HostError with the file's name and the reason when it cannot be read.
    explicit AudioReader(const std::string& path);
    ~AudioReader();

    int sampleRate() const;
    int channels() const;
    uint64_t frames() const;  // the frames the file holds
    // Reads up to `count` frames into `interleaved` (count * channels()
    // floats); fewer only at the end. HostError on a read error.
    size_t read(float* interleaved, size_t count);
    // What the file claims but does not hold ("the data chunk claims ...").
    const std::vector<std::string>& warnings() const;

    class Backend;

private:
    std::unique_ptr<Backend> m_backend;
};

class AudioWriter {
public:
    // Opens the output file at once (output_file.h), in the type its extension
    // names (.wav; on Linux also .flac, .aiff, .aif; "-", standard output, is
    // WAV). Without a format: float, or 24-bit PCM for FLAC, which holds no
    // floats. HostError when the path, the format or the channels and rate do
    // not fit.
    AudioWriter(const std::string& path, int sampleRate, int channels, std::optional<SampleFormat> format,
                std::ostream* standardOutput = nullptr);
    ~AudioWriter();  // without commit(), the file is not left behind

    void write(const float* interleaved, size_t count);
    // Completes the file's content (its header); HostError when that fails.
    // The file is then put in place with the run's others (commitTogether).
    void finish();
    OutputFile& file();
    // finish(), and the file put in place alone.
    void commit();
    // Samples outside [-1, 1] (NaN included) written so far, clipped by an
    // integer format; nothing for float, which holds them as they are.
    std::optional<uint64_t> clippedSamples() const {
        return m_integer ? std::optional<uint64_t>(m_clipped) : std::nullopt;
    }

    class Backend;

private:
    std::unique_ptr<Backend> m_backend;
    bool m_integer = false;
    int m_channels = 0;
    uint64_t m_clipped = 0;
};

// A whole file in memory, for small files (test fixtures).
struct Audio {
    int sampleRate = 44100;
    int channels = 1;
    std::vector<float> samples;  // frames() * channels, interleaved

    size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
};
Audio readAudio(const std::string& path);
void writeAudio(const std::string& path, const Audio& audio, std::optional<SampleFormat> format = {});

// Which library reads and writes the files: "libsndfile 1.2.0" or our WAV codec.
std::string audioFileBackend();

}  // namespace tqhost
