#include "platform/services/MappedPcm.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "platform/services/WavHeader.h"

namespace engine {

namespace {
constexpr std::size_t STEP = 256u << 10;  // bytes played between two drops

// A file cut short while mapped faults (SIGBUS) where its pages are gone. Within a mapping of
// ours the missing page is replaced by one of zeros, so the clip goes silent instead of the
// game ending; any other fault goes to whoever handled it before.
constexpr int MAX_MAPPINGS = 64;  // the game maps its music and every effect
struct Mapped {
    std::atomic<std::uintptr_t> base{0};
    std::atomic<std::size_t> length{0};
};
Mapped mappings[MAX_MAPPINGS];
std::atomic<bool> cutShort{false};
struct sigaction previous {};

void OnBusError(int signal, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    for (const Mapped& m : mappings) {
        const std::uintptr_t base = m.base.load();
        if (base == 0 || at < base || at >= base + m.length.load()) continue;
        void* p = reinterpret_cast<void*>(at / page * page);
        if (mmap(p, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
            MAP_FAILED) {
            cutShort = true;
            return;
        }
    }
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler != SIG_IGN && previous.sa_handler != SIG_DFL) {
        previous.sa_handler(signal);
    } else {
        // As if never handled: the fault comes again and ends the process as it would have.
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        sigaction(SIGBUS, &plain, nullptr);
    }
}

bool Register(void* base, std::size_t length) {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &previous);
    });
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    for (Mapped& m : mappings)
        if (m.base.load() == 0) {
            m.length = length;
            m.base = reinterpret_cast<std::uintptr_t>(base);
            return true;
        }
    return false;
}

void Unregister(void* base) {
    for (Mapped& m : mappings)
        if (m.base.load() == reinterpret_cast<std::uintptr_t>(base)) m.base = 0;
}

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
    if (!Register(p, end)) {  // too many at once to guard: the caller converts it instead
        munmap(p, end);
        error = "too many clips mapped";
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
    if (!base) return;
    Unregister(base);
    munmap(base, length);
}

void MappedPcm::ReadAhead() const { madvise(base, length, MADV_WILLNEED); }

bool MappedPcm::AnyCutShort() {
    return cutShort.exchange(false);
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
