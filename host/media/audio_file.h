// Audio files for `tqhost render`: whole files in memory as interleaved
// 32-bit float frames. The Linux tool reads and writes through libsndfile
// (WAV, FLAC, AIFF and whatever else it knows); the Windows tool, for which no
// packaged libsndfile exists, through the small WAV codec of wav_file.h.
#pragma once

#include <string>
#include <vector>

namespace tqhost {

struct Audio {
    int sampleRate = 44100;
    int channels = 1;
    std::vector<float> samples;  // frames() * channels, interleaved

    size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

// HostError with the file's name and the reason when it cannot be read.
Audio readAudio(const std::string& path);

// Writes the file in the format its extension names (.wav as 32-bit float,
// .flac as 24-bit, .aiff/.aif as 32-bit float). On failure nothing is left
// behind and HostError tells why.
void writeAudio(const std::string& path, const Audio& audio);

// Which library reads and writes the files: "libsndfile 1.2.0" or our WAV codec.
std::string audioFileBackend();

}  // namespace tqhost
