/*
 * Turns the data chunk that a WavHeader describes into interleaved samples, by two routes.
 * ReadWavSamples loads the raw bytes and has DecodeWavSamples scale each one to a float through
 * Sample, while ReadWavSamples16 reads 16-bit integers directly into the result. Both file readers
 * check the size limit before they allocate, treat a short read as a failure and drop a partial
 * last frame.
 */
#include "platform/services/WavSamples.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>

namespace engine {

namespace {
constexpr int FLOAT = 3;

std::optional<std::vector<float>> Fail(std::string& error, std::string why) {
    error = std::move(why);
    return std::nullopt;
}

// Integers are divided by the size of their most negative value, so that one gives exactly -1 and
// the largest stays just below 1: 16-bit -32768 gives -1, 32767 about 0.99997.
float Sample(const unsigned char* p, int bytes, bool isFloat) {
    switch (bytes) {
        case 1:
            return (p[0] - 128) / 128.0f;  // 8-bit samples are unsigned
        case 2:
            return static_cast<std::int16_t>(p[0] | p[1] << 8) / 32768.0f;
        case 3: {
            // The three bytes go into the top of the word so that the arithmetic shift back by 8
            // extends the sign: 00 00 80 becomes 0x80000000, then -8388608, then -1.
            const std::uint32_t u = p[0] << 8 | p[1] << 16 | static_cast<std::uint32_t>(p[2]) << 24;
            return (static_cast<std::int32_t>(u) >> 8) / 8388608.0f;
        }
        default: {
            const std::uint32_t u =
                p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
            if (!isFloat) return static_cast<std::int32_t>(u) / 2147483648.0f;
            float f;
            std::memcpy(&f, &u, sizeof f);
            // Floats may lie outside the range in the file, so they are clamped here; infinities
            // end at -1 or 1.
            return f == f ? std::max(-1.0f, std::min(1.0f, f)) : 0.0f;  // NaN would poison the mix
        }
    }
}
}  // namespace

std::optional<std::vector<float>> DecodeWavSamples(const std::vector<unsigned char>& data,
                                                   const WavHeader& h, std::string& error) {
    const int bytes = h.bitsPerSample / 8;
    if (bytes < 1 || bytes > 4 || h.channels < 1 || h.blockAlign != h.channels * bytes)
        return Fail(error, "unsupported sample format");
    if (h.format == FLOAT && bytes != 4) return Fail(error, "float samples must be 32-bit");
    // Whole frames only: 10 bytes of 16-bit stereo hold 10 / 4 = 2 frames, so 4 samples, and the
    // last 2 bytes are ignored.
    const std::size_t count = data.size() / static_cast<std::size_t>(h.blockAlign) * h.channels;
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = Sample(&data[i * bytes], bytes, h.format == FLOAT);
    return out;
}

std::optional<std::vector<float>> ReadWavSamples(const std::filesystem::path& file,
                                                 const WavHeader& h, std::string& error) {
    if (h.dataBytes > WAV_MAX_DATA_BYTES) return Fail(error, "too long for a clip");
    std::ifstream in(file, std::ios::binary);
    if (!in) return Fail(error, "cannot be opened");
    in.seekg(static_cast<std::streamoff>(h.dataOffset));
    std::vector<unsigned char> data(h.dataBytes);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (static_cast<std::size_t>(in.gcount()) != data.size())
        return Fail(error, "the samples are cut short");
    return DecodeWavSamples(data, h, error);
}

std::optional<std::vector<std::int16_t>> ReadWavSamples16(const std::filesystem::path& file,
                                                          const WavHeader& h, std::string& error) {
    if (h.bitsPerSample != 16 || h.format == FLOAT || h.channels < 1 || h.blockAlign != h.channels * 2) {
        error = "not 16-bit integer samples";
        return std::nullopt;
    }
    if (h.dataBytes > WAV_MAX_DATA_BYTES) {
        error = "too long for a clip";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot be opened";
        return std::nullopt;
    }
    in.seekg(static_cast<std::streamoff>(h.dataOffset));
    // Read straight into the samples; an odd last byte is read and dropped as a partial frame is.
    std::vector<std::int16_t> out((static_cast<std::size_t>(h.dataBytes) + 1) / 2);
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(h.dataBytes));
    if (static_cast<std::size_t>(in.gcount()) != h.dataBytes) {
        error = "the samples are cut short";
        return std::nullopt;
    }
    // With 7 bytes of 16-bit stereo the buffer held 4 values; 7 / 4 = 1 whole frame leaves 2.
    out.resize(h.dataBytes / static_cast<std::size_t>(h.blockAlign) * h.channels);
    // WAV samples are little-endian and were read as raw memory, so a big-endian machine has to
    // swap the two bytes of each.
    if constexpr (std::endian::native == std::endian::big)
        for (std::int16_t& v : out) {
            const auto u = static_cast<std::uint16_t>(v);
            v = static_cast<std::int16_t>(static_cast<std::uint16_t>(u << 8 | u >> 8));
        }
    return out;
}

}  // namespace engine
