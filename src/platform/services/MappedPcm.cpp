#include "platform/services/MappedPcm.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "platform/services/WavHeader.h"

namespace engine {

namespace {
constexpr std::size_t STEP = 256u << 10;  // bytes played between two drops

std::size_t PageSize() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}
}  // namespace

std::unique_ptr<MappedPcm> MappedPcm::Open(const std::filesystem::path& file, int rate,
                                           std::string& error) {
    const auto h = ReadWavHeader(file, error);
    if (!h) return nullptr;
    if (h->bitsPerSample != 16 || h->format == 3 || h->sampleRate != rate ||
        (h->channels != 1 && h->channels != 2) || h->blockAlign != h->channels * 2 ||
        h->dataOffset % 2 != 0) {
        error = "not 16-bit samples at the device rate";
        return nullptr;
    }
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot be opened";
        return nullptr;
    }
    struct stat st {};
    const std::size_t frames = h->dataBytes / h->blockAlign;
    const std::size_t end = h->dataOffset + static_cast<std::size_t>(h->dataBytes);
    if (fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) < end || frames == 0) {
        close(fd);
        error = frames == 0 ? "no samples" : "the samples are cut short";
        return nullptr;
    }
    void* p = mmap(nullptr, end, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);  // the mapping keeps the file
    if (p == MAP_FAILED) {
        error = "cannot be mapped";
        return nullptr;
    }
    madvise(p, end, MADV_SEQUENTIAL);
    std::unique_ptr<MappedPcm> m(new MappedPcm);
    m->base = static_cast<unsigned char*>(p);
    m->length = end;
    m->dataOffset = h->dataOffset;
    m->samples = reinterpret_cast<const std::int16_t*>(m->base + h->dataOffset);
    m->frames = frames;
    m->channels = h->channels;
    return m;
}

MappedPcm::~MappedPcm() {
    if (base) munmap(base, length);
}

void MappedPcm::Drop(std::size_t from, std::size_t to) {
    if (to > from) madvise(base + from, to - from, MADV_DONTNEED);
}

void MappedPcm::Played(std::size_t position) {
    const std::size_t page = PageSize();
    const std::size_t bytesPerFrame = static_cast<std::size_t>(channels) * 2;
    if (position < lastPosition) {
        // Round the loop: the tail has been heard, the start is heard again.
        Drop(dropped, (length + page - 1) / page * page);
        dropped = 0;
    }
    lastPosition = position;
    const std::size_t at = dataOffset + std::min(position, frames) * bytesPerFrame;
    if (at < dropped + 2 * STEP) return;
    // Keeps a step behind the playhead: the mixer may still be reading just before it.
    const std::size_t to = (at - STEP) / page * page;
    Drop(dropped, to);
    dropped = to;
    if (at < length)
        madvise(base + at / page * page, std::min(STEP, length - at / page * page), MADV_WILLNEED);
}

std::size_t MappedPcm::ResidentBytes() const {
    // The process's own pages of the mapping, as its RSS counts them (the file cache may hold
    // more).
    std::ifstream smaps("/proc/self/smaps");
    char start[32];
    std::snprintf(start, sizeof start, "%lx-",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(base)));
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        if (line.rfind(start, 0) == 0)
            inside = true;
        else if (inside && line.rfind("Rss:", 0) == 0)
            return std::stoul(line.substr(4)) * 1024;
    }
    return 0;
}

}  // namespace engine
