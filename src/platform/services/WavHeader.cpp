/*
 * Walks the chunks of a RIFF WAVE stream until both the format and the data chunk are found,
 * noting where the samples lie without reading them. The path overload opens the file and hands it
 * to the stream overload. A failure comes back as an empty optional with its reason in `error`,
 * which a success leaves untouched. The format is judged only after the walk, so the two chunks
 * may come in either order.
 */
#include "platform/services/WavHeader.h"

#include <cstring>
#include <fstream>
#include <istream>

namespace engine {

namespace {
constexpr int PCM = 1, FLOAT = 3, EXTENSIBLE = 0xFFFE;

// The top byte is made unsigned before its shift, since 0x80 or more shifted by 24 as an int would
// reach the sign bit.
std::uint32_t Le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
int Le16(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}

bool ReadBytes(std::istream& in, unsigned char* into, std::size_t n) {
    in.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in.gcount()) == n;
}

std::optional<WavHeader> Fail(std::string& error, const char* why) {
    error = why;
    return std::nullopt;
}

// Returns an empty string for a usable header. One that passes has a `blockAlign` of at least 1
// and a positive rate, the two divisors of WavHeader::Seconds.
std::string CheckFormat(const WavHeader& h) {
    if (h.format != PCM && h.format != FLOAT && h.format != EXTENSIBLE)
        return "compressed formats are not supported";
    if (h.channels < 1 || h.sampleRate < 1) return "no channels or no sample rate";
    if (h.bitsPerSample % 8 != 0 || h.bitsPerSample < 8 || h.bitsPerSample > 32)
        return "unsupported sample size";
    // Stereo at 16 bits, for instance, must give 2 * 16 / 8 = 4 bytes per frame.
    if (h.blockAlign != h.channels * h.bitsPerSample / 8)
        return "block size does not match the format";
    return {};
}
}  // namespace

std::optional<WavHeader> ReadWavHeader(std::istream& in, std::string& error) {
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (!in || size < 12) return Fail(error, "too short for a RIFF header");

    unsigned char riff[12];
    if (!ReadBytes(in, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return Fail(error, "not a RIFF WAVE file");

    WavHeader h;
    bool haveFormat = false, haveData = false;
    std::streamoff at = 12;
    unsigned char chunk[8];
    while (!(haveFormat && haveData) && at + 8 <= size) {
        in.seekg(at);
        if (!ReadBytes(in, chunk, 8)) break;
        const std::uint32_t length = Le32(chunk + 4);
        const std::streamoff body = at + 8;
        if (body + static_cast<std::streamoff>(length) > size)
            return Fail(error, "a chunk runs past the end of the file");
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char f[16];
            if (length < 16 || !ReadBytes(in, f, 16)) return Fail(error, "format chunk too short");
            h.format = Le16(f);
            h.channels = Le16(f + 2);
            h.sampleRate = static_cast<int>(Le32(f + 4));
            h.blockAlign = Le16(f + 12);
            h.bitsPerSample = Le16(f + 14);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            h.dataBytes = length;
            h.dataOffset = static_cast<std::uint64_t>(body);
            haveData = true;
        }
        // A 5-byte chunk with its body at 20 puts the next chunk at 26, not 25.
        at = body + length + (length & 1);  // chunks are padded to even sizes
    }
    if (!haveFormat) return Fail(error, "no format chunk");
    if (!haveData) return Fail(error, "no data chunk");
    if (std::string why = CheckFormat(h); !why.empty()) {
        error = std::move(why);
        return std::nullopt;
    }
    return h;
}

std::optional<WavHeader> ReadWavHeader(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return Fail(error, "cannot be opened");
    return ReadWavHeader(in, error);
}

}  // namespace engine
