/*
 * Reads WAV samples as floats and writes floats as WAV. The reader's constructor walks the chunks,
 * checks the format and leaves the stream at the first sample, from where read() goes on in
 * sequence. The writer's constructor puts out a header with its sizes at zero, write() appends
 * samples and counts their bytes, and finish() goes back to fill the sizes in. Both therefore need
 * streams that can seek, and nothing else may move the stream between calls.
 */
#include "host/media/wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>

#include "host/base/host_error.h"

namespace tqhost {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kMostRate = 0x7FFFFFFF;  // what an int holds

uint32_t little(const unsigned char* bytes, int count) {
    uint32_t value = 0;
    // Starts at the last byte, the most significant: 34 12 (hex) becomes 0x1234. A count above 4
    // would push bytes out of the word.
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
        // Copies the bit pattern; a cast would convert the integer's value instead. Float samples
        // are neither scaled nor clipped.
        std::memcpy(&value, &word, sizeof value);
        return value;
    }
    if (format == kFormatFloat) {  // 64 bits
        const uint64_t word = little(bytes, 4) | static_cast<uint64_t>(little(bytes + 4, 4)) << 32;
        double value;
        std::memcpy(&value, &word, sizeof value);
        return static_cast<float>(value);
    }
    // Byte 0 gives -1, 128 gives 0 and 255 gives 0.9921875.
    if (bits == 8) return (static_cast<int>(bytes[0]) - 128) / 128.0f;  // 8-bit WAV is unsigned
    const int bytesPerSample = bits / 8;
    // With the sign bit on top, one divisor serves 16, 24 and 32 bits. The 16-bit word 0x4000
    // becomes 0x40000000, which is 0.5; the 24-bit word 0xFFFFFF becomes -256, one step below
    // zero.
    const uint32_t raw = little(bytes, bytesPerSample) << (32 - bits);  // sign bit to the top
    return static_cast<float>(static_cast<int32_t>(raw) / 2147483648.0);
}

int bitsOf(SampleFormat format) { return format == SampleFormat::Pcm16 ? 16 : format == SampleFormat::Pcm24 ? 24 : 32; }

// The speaker positions of the usual layouts (mono: front centre; stereo:
// front left and right; quad, 5.1, 7.1), as libsndfile writes them; none for others.
uint32_t channelMask(int channels) {
    // Each mask has one bit set per channel.
    switch (channels) {
        case 1: return 0x4;
        case 2: return 0x3;
        case 4: return 0x33;
        case 6: return 0x3F;
        case 8: return 0xFF;
        default: return 0;
    }
}

// The sample as a PCM word of `bits` bits, scaled by 2^(bits-1) and clipped
// to the word's range, halves to even (as libsndfile does it); NaN is 0.
uint32_t pcmWord(float sample, int bits) {
    const double full = static_cast<double>(1u << (bits - 1));
    // At 16 bits 0.5 gives 16384, and 1.0 gives 32768, clipped to 32767. NaN is caught and the
    // range clipped before the cast below, as converting a double that does not fit an int32_t is
    // undefined.
    const double scaled = std::isnan(sample) ? 0.0 : std::clamp(std::nearbyint(sample * full), -full, full - 1);
    return static_cast<uint32_t>(static_cast<int32_t>(scaled));
}

}  // namespace

WavReader::WavReader(std::istream& in, const std::string& name) : m_in(in), m_name(name) {
    auto fail = [&](const std::string& why) { return HostError(name + ": " + why); };
    m_in.seekg(0, std::ios::end);
    // tellg gives -1 on failure, which counts as an empty file here.
    const uint64_t fileBytes = static_cast<uint64_t>(std::max<std::streamoff>(0, m_in.tellg()));
    auto readAt = [&](uint64_t at, unsigned char* bytes, size_t count) {
        // A read that ran past the end leaves the stream failed, and every later seek would fail
        // with it.
        m_in.clear();
        m_in.seekg(static_cast<std::streamoff>(at));
        return static_cast<bool>(m_in.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(count)));
    };
    unsigned char riff[12];
    if (!readAt(0, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        throw fail("not a WAV file (the Windows tool reads WAV files only)");

    // 64-bit offsets: a chunk size near 4 GiB must end the walk, not wrap it round.
    uint64_t dataAt = 0, dataBytes = 0;
    bool haveFormat = false, haveData = false;
    // The condition keeps a whole chunk header within the file, so fileBytes - body below cannot
    // wrap below zero.
    for (uint64_t at = 12; at + 8 <= fileBytes;) {
        unsigned char chunk[8];
        if (!readAt(at, chunk, sizeof chunk)) break;
        const uint64_t size = little(chunk + 4, 4);
        const uint64_t body = at + 8;
        const uint64_t available = std::min(size, fileBytes - body);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (available < 16)
                throw fail("the format chunk holds " + std::to_string(available) + " bytes; its fields take 16");
            // 26 bytes reach just past the first word of the sub-format, at offset 24. What a
            // shorter chunk lacks stays zero.
            unsigned char fmt[26] = {};
            if (!readAt(body, fmt, static_cast<size_t>(std::min<uint64_t>(available, sizeof fmt)))) break;
            haveFormat = true;
            m_format = static_cast<uint16_t>(little(fmt, 2));
            m_channels = static_cast<int>(little(fmt + 2, 2));
            const uint32_t rate = little(fmt + 4, 4);
            if (rate < 1 || rate > kMostRate)
                throw fail("the format chunk's sample rate, " + std::to_string(rate) + " Hz, is out of range (1 to " +
                           std::to_string(kMostRate) + " Hz)");
            m_rate = static_cast<int>(rate);
            m_blockAlign = static_cast<int>(little(fmt + 12, 2));
            m_bits = static_cast<int>(little(fmt + 14, 2));
            // An extensible chunk too short for a sub-format keeps its own tag and is refused as
            // unsupported after the walk.
            if (m_format == kFormatExtensible && available >= 26)
                m_format = static_cast<uint16_t>(little(fmt + 24, 2));  // the sub-format GUID's first word
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            haveData = true;
            dataAt = body;
            // Only the bytes present count, so a file cut short can still be read, with a warning.
            dataBytes = available;
            if (size > available)
                m_warnings.push_back(name + ": the data chunk claims " + std::to_string(size) + " bytes, the file holds " +
                                     std::to_string(available));
        }
        // Steps by the claimed size, not the available one, so a chunk that runs past the file
        // ends the walk. A size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        at = body + size + (size & 1);  // chunks are padded to an even length
    }
    // Checked after the walk, so the format and data chunks may come in either order.
    if (!haveFormat) throw fail("no format chunk");
    if (!haveData) throw fail("no data chunk");
    const bool supported = (m_format == kFormatPcm && (m_bits == 8 || m_bits == 16 || m_bits == 24 || m_bits == 32)) ||
                           (m_format == kFormatFloat && (m_bits == 32 || m_bits == 64));
    if (!supported)
        throw fail("unsupported sample format " + std::to_string(m_format) + " with " + std::to_string(m_bits) + " bits");
    if (m_channels < 1) throw fail("the format chunk gives 0 channels");
    // Stereo at 24 bits must give 6. The check also rules out a zero divisor below, and read()
    // relies on samples packed without gaps.
    if (m_blockAlign != m_channels * m_bits / 8)
        throw fail("the format chunk's block align, " + std::to_string(m_blockAlign) + " bytes, is not " +
                   std::to_string(m_channels) + " channels of " + std::to_string(m_bits) + " bits (" +
                   std::to_string(m_channels * m_bits / 8) + " bytes)");
    // An incomplete last frame is dropped: 1003 bytes in frames of 4 make 250 frames.
    m_frames = dataBytes / static_cast<uint64_t>(m_blockAlign);
    m_in.clear();
    m_in.seekg(static_cast<std::streamoff>(dataAt));
}

// The buffer needs room for count times the channels. Near the end fewer frames come back, and 0
// once all are read.
size_t WavReader::read(float* interleaved, size_t count) {
    const size_t frames = static_cast<size_t>(std::min<uint64_t>(count, m_frames - m_framesRead));
    m_bytes.resize(frames * static_cast<size_t>(m_blockAlign));
    // The frames were counted from bytes the file holds, so a short read is an error and not the
    // end.
    if (!m_in.read(reinterpret_cast<char*>(m_bytes.data()), static_cast<std::streamsize>(m_bytes.size())))
        throw HostError("cannot read " + m_name + ": a read error");
    const size_t samples = frames * static_cast<size_t>(m_channels);
    const size_t bytesPerSample = static_cast<size_t>(m_bits / 8);
    for (size_t i = 0; i < samples; ++i) interleaved[i] = decodeSample(m_bytes.data() + i * bytesPerSample, m_format, m_bits);
    m_framesRead += frames;
    return frames;
}

WavWriter::WavWriter(std::ostream& out, int sampleRate, int channels, SampleFormat format)
    : m_out(out), m_format(format), m_channels(channels) {
    const int bits = bitsOf(format);
    const uint64_t blockAlign = static_cast<uint64_t>(channels) * static_cast<uint64_t>(bits / 8);
    // The header has 16 bits for the block align and 32 for the bytes per second; larger values
    // would be cut off.
    if (channels < 1 || sampleRate < 1 || blockAlign > 0xFFFF || blockAlign * static_cast<uint64_t>(sampleRate) > 0xFFFFFFFF)
        throw HostError("a WAV file cannot hold " + std::to_string(channels) + " channels of " + std::to_string(bits) +
                        "-bit samples at " + std::to_string(sampleRate) + " Hz");
    m_blockAlign = static_cast<uint32_t>(blockAlign);
    // More than two channels or more than 16 bits take the extensible format
    // chunk, which names the sample format in a sub-format and the speakers
    // in a channel mask, and a fact chunk with the frame count.
    const bool extensible = channels > 2 || bits > 16;
    const uint16_t tag = format == SampleFormat::Float ? kFormatFloat : kFormatPcm;
    std::string header = "RIFF";
    putLittle(header, 0, 4);  // sizes: finish()
    header += "WAVEfmt ";
    // 40 is the 16 bytes of basic fields, 2 for the extension's size and the 22 it counts: valid
    // bits 2, mask 4, GUID 16.
    putLittle(header, extensible ? 40 : 16, 4);
    putLittle(header, extensible ? kFormatExtensible : tag, 2);
    putLittle(header, static_cast<uint32_t>(channels), 2);
    putLittle(header, static_cast<uint32_t>(sampleRate), 4);
    putLittle(header, static_cast<uint32_t>(static_cast<uint64_t>(sampleRate) * blockAlign), 4);
    putLittle(header, m_blockAlign, 2);
    putLittle(header, static_cast<uint32_t>(bits), 2);
    if (extensible) {
        putLittle(header, 22, 2);  // the extension's size
        putLittle(header, static_cast<uint32_t>(bits), 2);  // valid bits: all of the container
        putLittle(header, channelMask(channels), 4);
        putLittle(header, tag, 2);  // the sub-format GUID: the format tag, then the fixed rest
        // The length is passed because the bytes include zeros, at which a plain string would end.
        header.append("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
        header += "fact";
        putLittle(header, 4, 4);
        m_factAt = header.size();
        putLittle(header, 0, 4);  // frames: finish()
    }
    header += "data";
    putLittle(header, 0, 4);
    // 44 bytes for the plain header, 80 for the extensible one. The data size is its last field,
    // which finish() finds by this count.
    m_headerBytes = header.size();
    m_out.write(header.data(), static_cast<std::streamsize>(header.size()));
}

void WavWriter::write(const float* interleaved, size_t count) {
    const int bits = bitsOf(m_format);
    // The size is checked before anything is written, so a refused call adds no samples and
    // finish() can still close the file.
    const size_t samples = count * static_cast<size_t>(m_channels);
    // What the RIFF size can count, past the header.
    if (m_dataBytes + static_cast<uint64_t>(samples) * (bits / 8) > 0xFFFFFFFFu - (m_headerBytes - 8))
        throw HostError("the output passes the 4 GiB of samples a WAV file can hold");
    m_bytes.clear();
    for (size_t i = 0; i < samples; ++i) {
        uint32_t word;
        if (m_format == SampleFormat::Float)
            std::memcpy(&word, &interleaved[i], sizeof word);
        else
            word = pcmWord(interleaved[i], bits);
        // Only the low bytes go out: -1.0 at 16 bits is the word 0xFFFF8000, written as 00 80.
        putLittle(m_bytes, word, bits / 8);
    }
    m_out.write(m_bytes.data(), static_cast<std::streamsize>(m_bytes.size()));
    m_dataBytes += m_bytes.size();
}

// Call it once, after the last write(): it leaves the stream at the first sample, where further
// samples would overwrite the old ones. A stream that failed in an earlier write stays failed, so
// the result covers those writes too.
bool WavWriter::finish() {
    auto putAt = [&](uint64_t at, uint64_t value) {
        std::string word;
        putLittle(word, static_cast<uint32_t>(value), 4);
        m_out.seekp(static_cast<std::streamoff>(at));
        m_out.write(word.data(), 4);
    };
    // The RIFF size leaves out the first 8 bytes: a 44-byte header with 1000 bytes of samples
    // gives 1036.
    putAt(4, m_headerBytes - 8 + m_dataBytes);
    if (m_factAt != 0) putAt(m_factAt, m_dataBytes / m_blockAlign);
    putAt(m_headerBytes - 4, m_dataBytes);
    return static_cast<bool>(m_out.flush());
}

}  // namespace tqhost
