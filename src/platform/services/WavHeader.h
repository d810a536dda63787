// The header of a WAV file: enough to know a clip's format and length without decoding it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace engine {

struct WavHeader {
    int format = 0;  // 1 integer PCM, 3 float, 0xFFFE extensible
    int channels = 0;
    int sampleRate = 0;  // frames per second
    int bitsPerSample = 0;
    int blockAlign = 0;  // bytes per frame
    std::uint32_t dataBytes = 0;
    std::uint64_t dataOffset = 0;  // where the samples start in the file

    double Seconds() const { return static_cast<double>(dataBytes / blockAlign) / sampleRate; }
};

// Walks the RIFF chunks of `in`; nothing, with the reason in `error`, when it is not a usable WAV.
std::optional<WavHeader> ReadWavHeader(std::istream& in, std::string& error);
std::optional<WavHeader> ReadWavHeader(const std::filesystem::path& file, std::string& error);

}  // namespace engine
