/*
 * Converts samples to 16-bit PCM and moves them to and from WAV files, byte by byte in
 * little-endian order so the host's byte order does not matter. Writing assembles the whole file
 * in memory with a fixed 44-byte header. Reading loads the whole file, then walks its chunks and
 * checks sizes and format fields before taking samples.
 */
#include "wav.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace sg {

namespace {

void put16(std::vector<unsigned char>& b, std::uint32_t v) {
    b.push_back(static_cast<unsigned char>(v & 0xFF));
    b.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

// Low half first: 0x11223344 is stored as 44 33 22 11.
void put32(std::vector<unsigned char>& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

void putTag(std::vector<unsigned char>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

std::uint32_t get16(const unsigned char* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }

std::uint32_t get32(const unsigned char* p) { return get16(p) | (get16(p + 2) << 16); }

}  // namespace

// The same samples and seed give the same output, so a rebuilt clip can match the earlier one byte
// for byte.
std::vector<std::int16_t> toPcm16(const Samples& s, std::uint64_t ditherSeed) {
    Rng rng(ditherSeed);
    std::vector<std::int16_t> out;
    out.reserve(s.size());
    for (double v : s) {
        double d = (rng.uniform() - rng.uniform());  // triangular, +-1 LSB
        double q = std::round(v * 32767.0 + d);
        // Dither can push a full-scale sample past the range: 1.0 becomes 32767 plus up to one
        // step. Clamping comes before the cast, which could not represent the excess.
        if (q > 32767.0) q = 32767.0;
        if (q < -32767.0) q = -32767.0;
        out.push_back(static_cast<std::int16_t>(q));
    }
    return out;
}

bool writeWav16(const std::string& path, int rate, int channels, const std::vector<std::int16_t>& interleaved) {
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(interleaved.size() * 2);
    const std::uint32_t blockAlign = static_cast<std::uint32_t>(channels) * 2;
    std::vector<unsigned char> b;
    b.reserve(44 + dataBytes);
    putTag(b, "RIFF");
    // The RIFF size leaves out its own 8 bytes of tag and length. For 100 mono samples, data is
    // 200 bytes, this field 236 and the file 244.
    put32(b, 36 + dataBytes);
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    put32(b, 16);
    put16(b, 1);
    put16(b, static_cast<std::uint32_t>(channels));
    put32(b, static_cast<std::uint32_t>(rate));
    // Bytes per second: 44100 Hz in mono gives 88200. readWav checks this same relation.
    put32(b, static_cast<std::uint32_t>(rate) * blockAlign);
    put16(b, blockAlign);
    put16(b, 16);
    putTag(b, "data");
    put32(b, dataBytes);
    for (std::int16_t v : interleaved) put16(b, static_cast<std::uint16_t>(v));
    std::ofstream f(path, std::ios::binary);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(f);
}

// Returns false with a reason in error. out may already hold format fields by then, so use it only
// after success.
bool readWav(const std::string& path, WavData& out, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot open";
        return false;
    }
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
        error = "not a RIFF/WAVE file";
        return false;
    }
    // The match must be exact, so a truncated file or one with extra bytes at the end is refused.
    if (get32(b.data() + 4) + 8 != b.size()) {
        error = "RIFF size does not match file size";
        return false;
    }
    bool haveFmt = false;
    bool haveData = false;
    std::size_t pos = 12;
    while (pos + 8 <= b.size()) {
        const unsigned char* c = b.data() + pos;
        const std::uint32_t len = get32(c + 4);
        if (pos + 8 + len > b.size()) {
            error = "chunk runs past end of file";
            return false;
        }
        // A longer fmt chunk is accepted and its extra bytes skipped. One under 16 bytes is passed
        // over like an unknown chunk, so the file then fails for lack of a format.
        if (std::memcmp(c, "fmt ", 4) == 0 && len >= 16) {
            out.format = static_cast<int>(get16(c + 8));
            out.channels = static_cast<int>(get16(c + 10));
            out.rate = static_cast<int>(get32(c + 12));
            out.bits = static_cast<int>(get16(c + 22));
            const std::uint32_t byteRate = get32(c + 16);
            const std::uint32_t align = get16(c + 20);
            if (align != static_cast<std::uint32_t>(out.channels * out.bits / 8) ||
                byteRate != align * static_cast<std::uint32_t>(out.rate)) {
                error = "inconsistent byte rate or block align";
                return false;
            }
            haveFmt = true;
        } else if (std::memcmp(c, "data", 4) == 0) {
            // Samples cannot be interpreted before the format is known, so fmt has to come first.
            if (!haveFmt || out.bits != 16) {
                error = "data before fmt, or not 16-bit";
                return false;
            }
            out.samples.resize(len / 2);
            for (std::size_t i = 0; i < out.samples.size(); ++i)
                out.samples[i] = static_cast<std::int16_t>(get16(c + 8 + 2 * i));
            haveData = true;
        }
        // Chunks are padded to even length, and the pad byte is not counted in len: a 5-byte chunk
        // advances by 14.
        pos += 8 + len + (len & 1);
    }
    if (!haveFmt || !haveData) {
        error = "missing fmt or data chunk";
        return false;
    }
    return true;
}

}  // namespace sg
