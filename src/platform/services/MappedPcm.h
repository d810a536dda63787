// A clip's 16-bit samples read by the mixer straight from its file's pages: music of megabytes
// plays without a copy of it in memory, and the pages it has passed are let go as it plays; an
// effect costs no memory of the game's until it is first heard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace engine {

class MappedPcm {
  public:
    // The clip of `file` when it holds 16-bit samples at `rate` in one or two channels, whole;
    // nullptr, with the reason in `error`, otherwise (such a clip is converted instead).
    static std::unique_ptr<MappedPcm> Open(const std::filesystem::path& file, int rate,
                                           std::string& error);
    ~MappedPcm();
    MappedPcm(const MappedPcm&) = delete;
    MappedPcm& operator=(const MappedPcm&) = delete;

    const std::int16_t* Samples() const { return samples; }
    std::size_t Frames() const { return frames; }
    int Channels() const { return channels; }
    // Tells where the one voice playing the clip is: the pages it has left behind are dropped
    // (read again from the file cache should it come back to them) and the next ones are asked
    // for ahead. At most one system call per step of playing, so the audio callback may call it.
    void Played(std::size_t position);
    // Asks the file cache for the whole clip ahead, so its first play reads no disk.
    void ReadAhead() const;
    // Whether a mapped file was cut short while playing since the last call: its missing pages
    // read as silence.
    static bool AnyCutShort();
    // How many of the mapping's bytes are resident now (for tests and benchmarks).
    std::size_t ResidentBytes() const;

  private:
    MappedPcm() = default;
    void Drop(std::size_t from, std::size_t to);  // byte offsets in the mapping, page-aligned

    unsigned char* base = nullptr;
    std::size_t length = 0;      // of the mapping: the whole file
    std::size_t dataOffset = 0;  // where the samples start in it
    const std::int16_t* samples = nullptr;
    std::size_t frames = 0;
    int channels = 1;
    std::size_t dropped = 0;  // the mapping's bytes below this are not resident
    std::size_t lastPosition = 0;
};

}  // namespace engine
