#include "host/media/audio_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "host/base/host_error.h"
#include "host/media/wav_file.h"

#ifdef TQ_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace tqhost {

namespace {

std::string lowerExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    std::string extension = dot == std::string::npos ? "" : path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

#ifdef TQ_HAVE_SNDFILE

namespace {

int formatOf(const std::string& path) {
    const std::string extension = lowerExtension(path);
    if (extension == "wav") return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    if (extension == "flac") return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    if (extension == "aiff" || extension == "aif") return SF_FORMAT_AIFF | SF_FORMAT_FLOAT;
    throw HostError(path + ": the output's extension must be .wav, .flac, .aiff or .aif");
}

}  // namespace

Audio readAudio(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) throw HostError("cannot read " + path + ": " + sf_strerror(nullptr));
    Audio audio;
    audio.sampleRate = info.samplerate;
    audio.channels = info.channels;
    audio.samples.resize(static_cast<size_t>(info.frames) * info.channels);
    const sf_count_t read = sf_readf_float(file, audio.samples.data(), info.frames);
    sf_close(file);
    if (read != info.frames) throw HostError("cannot read " + path + ": the file ends early");
    return audio;
}

void writeAudio(const std::string& path, const Audio& audio) {
    SF_INFO info{};
    info.samplerate = audio.sampleRate;
    info.channels = audio.channels;
    info.format = formatOf(path);
    if (!sf_format_check(&info))
        throw HostError(path + ": " + std::to_string(audio.channels) + " channels at " +
                        std::to_string(audio.sampleRate) + " Hz do not fit this format");
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw HostError("cannot write " + path + ": " + sf_strerror(nullptr));
    const sf_count_t frames = static_cast<sf_count_t>(audio.frames());
    const bool complete = sf_writef_float(file, audio.samples.data(), frames) == frames;
    const bool closed = sf_close(file) == 0;
    if (complete && closed) return;
    std::remove(path.c_str());
    throw HostError("cannot write " + path);
}

std::string audioFileBackend() { return sf_version_string(); }

#else

Audio readAudio(const std::string& path) { return readWav(path); }
void writeAudio(const std::string& path, const Audio& audio) {
    if (lowerExtension(path) != "wav") throw HostError(path + ": the output's extension must be .wav (the Windows tool writes WAV only)");
    writeWav(path, audio);
}
std::string audioFileBackend() { return "the built-in WAV codec"; }

#endif

}  // namespace tqhost
