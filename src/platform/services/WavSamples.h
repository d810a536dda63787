// The samples of a WAV file as floats, whatever its integer or float sample format.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/WavHeader.h"

namespace engine {

constexpr std::uint32_t WAV_MAX_DATA_BYTES = 256u << 20;  // far above any clip of ours

// Interleaved samples from -1 to 1 of the file `header` describes; nothing, with the reason in
// `error`, when they cannot be read.
std::optional<std::vector<float>> ReadWavSamples(const std::filesystem::path& file,
                                                 const WavHeader& header, std::string& error);
// 16-bit integer samples as they are, with no float copy of the whole clip; nothing, with the
// reason in `error`, when the file is of another format or cannot be read.
std::optional<std::vector<std::int16_t>> ReadWavSamples16(const std::filesystem::path& file,
                                                          const WavHeader& header,
                                                          std::string& error);
// The same from bytes already read: `data` holds the data chunk.
std::optional<std::vector<float>> DecodeWavSamples(const std::vector<unsigned char>& data,
                                                   const WavHeader& header, std::string& error);

}  // namespace engine
