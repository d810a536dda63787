// WAV clips from a resources folder, which a player may point anywhere: any bytes give a header
// and samples from -1 to 1, or a reason; the samples convert to the device rate within the
// length limit, and a loop comes out as long as the exact conversion says.
#include <cmath>
#include <sstream>

#include "FuzzSupport.h"
#include "platform/services/AudioPcm.h"
#include "platform/services/WavHeader.h"
#include "platform/services/WavSamples.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream in(bytes);
    std::string error;
    const auto header = engine::ReadWavHeader(in, error);
    if (!header) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(header->dataOffset + header->dataBytes <= size);
    const std::vector<unsigned char> chunk(data + header->dataOffset,
                                           data + header->dataOffset + header->dataBytes);
    const auto samples = engine::DecodeWavSamples(chunk, *header, error);
    if (!samples) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    for (float v : *samples) FUZZ_CHECK(v >= -1.0f && v <= 1.0f);
    const std::size_t frames = samples->size() / static_cast<std::size_t>(header->channels);
    const std::size_t converted =
        engine::ResampledFrames(frames, header->sampleRate, engine::AUDIO_DEVICE_RATE);
    // Long conversions are right but slow: the fuzzer keeps to short ones.
    if (converted > (1u << 16)) return 0;
    for (bool loop : {false, true}) {
        const engine::AudioPcm pcm = engine::ConvertToPcm(*samples, header->channels,
                                                          header->sampleRate,
                                                          engine::AUDIO_DEVICE_RATE, loop);
        FUZZ_CHECK(pcm.frames == converted);
        FUZZ_CHECK(pcm.channels == (header->channels == 1 ? 1 : 2));
        FUZZ_CHECK(pcm.samples.size() == pcm.frames * static_cast<std::size_t>(pcm.channels));
    }
    return 0;
}
