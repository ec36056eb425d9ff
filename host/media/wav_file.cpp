#include "host/media/wav_file.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "host/base/host_error.h"

namespace tqhost {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

uint32_t little(const unsigned char* bytes, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

void putLittle(std::string& out, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// One sample of `bits` bits at `bytes` as a float in [-1, 1).
float decodeSample(const unsigned char* bytes, uint16_t format, int bits) {
    if (format == kFormatFloat && bits == 32) {
        const uint32_t word = little(bytes, 4);
        float value;
        std::memcpy(&value, &word, sizeof value);
        return value;
    }
    if (format == kFormatFloat) {  // 64 bits
        const uint64_t word = little(bytes, 4) | static_cast<uint64_t>(little(bytes + 4, 4)) << 32;
        double value;
        std::memcpy(&value, &word, sizeof value);
        return static_cast<float>(value);
    }
    if (bits == 8) return (static_cast<int>(bytes[0]) - 128) / 128.0f;  // 8-bit WAV is unsigned
    const int bytesPerSample = bits / 8;
    const uint32_t raw = little(bytes, bytesPerSample) << (32 - bits);  // sign bit to the top
    return static_cast<float>(static_cast<int32_t>(raw) / 2147483648.0);
}

}  // namespace

Audio readWav(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw HostError("cannot read " + path + ": the file cannot be opened");
    const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    auto fail = [&](const std::string& why) { return HostError(path + ": " + why); };
    if (data.size() < 12 || data.compare(0, 4, "RIFF") != 0 || data.compare(8, 4, "WAVE") != 0)
        throw fail("not a WAV file (the Windows tool reads WAV files only)");

    uint16_t format = 0;
    int channels = 0, rate = 0, bits = 0, blockAlign = 0;
    const unsigned char* samples = nullptr;
    size_t sampleBytes = 0;
    for (size_t at = 12; at + 8 <= data.size();) {
        const uint32_t size = little(bytes + at + 4, 4);
        const size_t body = at + 8;
        const size_t available = std::min<size_t>(size, data.size() - body);
        if (data.compare(at, 4, "fmt ") == 0 && available >= 16) {
            format = static_cast<uint16_t>(little(bytes + body, 2));
            channels = static_cast<int>(little(bytes + body + 2, 2));
            rate = static_cast<int>(little(bytes + body + 4, 4));
            blockAlign = static_cast<int>(little(bytes + body + 12, 2));
            bits = static_cast<int>(little(bytes + body + 14, 2));
            if (format == kFormatExtensible && available >= 26)
                format = static_cast<uint16_t>(little(bytes + body + 24, 2));  // the sub-format GUID's first word
        } else if (data.compare(at, 4, "data") == 0) {
            samples = bytes + body;
            sampleBytes = available;
        }
        at = body + size + (size & 1);  // chunks are padded to an even length
    }
    if (format == 0) throw fail("no format chunk");
    if (samples == nullptr) throw fail("no data chunk");
    const bool supported = (format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
                           (format == kFormatFloat && (bits == 32 || bits == 64));
    if (!supported)
        throw fail("unsupported sample format " + std::to_string(format) + " with " + std::to_string(bits) + " bits");
    if (channels < 1 || rate < 1 || blockAlign != channels * bits / 8) throw fail("inconsistent format chunk");

    Audio audio;
    audio.sampleRate = rate;
    audio.channels = channels;
    const size_t count = sampleBytes / blockAlign * channels;
    audio.samples.resize(count);
    for (size_t i = 0; i < count; ++i) audio.samples[i] = decodeSample(samples + i * (bits / 8), format, bits);
    return audio;
}

void writeWav(const std::string& path, const Audio& audio) {
    const uint32_t dataBytes = static_cast<uint32_t>(audio.samples.size() * 4);
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    putLittle(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    putLittle(out, 16, 4);
    putLittle(out, kFormatFloat, 2);
    putLittle(out, static_cast<uint32_t>(audio.channels), 2);
    putLittle(out, static_cast<uint32_t>(audio.sampleRate), 4);
    putLittle(out, static_cast<uint32_t>(audio.sampleRate * audio.channels * 4), 4);
    putLittle(out, static_cast<uint32_t>(audio.channels * 4), 2);
    putLittle(out, 32, 2);
    out += "data";
    putLittle(out, dataBytes, 4);
    for (float sample : audio.samples) {
        uint32_t word;
        std::memcpy(&word, &sample, sizeof word);
        putLittle(out, word, 4);
    }
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        if (file && file.write(out.data(), static_cast<std::streamsize>(out.size())) && file.flush()) return;
    }
    std::remove(path.c_str());
    throw HostError("cannot write " + path);
}

}  // namespace tqhost
