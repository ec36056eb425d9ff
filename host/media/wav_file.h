// A small WAV codec: reads PCM of 8, 16, 24 and 32 bits and 32- or 64-bit
// float (plain or WAVE_FORMAT_EXTENSIBLE), writes 32-bit float. The Windows
// tool's audio files go through it; the tests hold it against libsndfile.
#pragma once

#include <string>

#include "host/media/audio_file.h"

namespace tqhost {

Audio readWav(const std::string& path);
void writeWav(const std::string& path, const Audio& audio);

}  // namespace tqhost
