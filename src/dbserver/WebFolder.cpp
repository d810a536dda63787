/*
 * Answers requests for static files from one folder, held open as a descriptor that lookups start
 * from. Find checks the path, opens the plain file through OpenFile, swaps in a precompressed copy
 * if the client prefers one, and then settles the ETag and a possible 304. File details come from
 * fstat on the opened descriptor, so they describe the very file that is sent. After Open,
 * followLinks_ is the one member that changes.
 */
#include "dbserver/WebFolder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dbserver/WebRequest.h"

namespace dbserver {

namespace {

constexpr int FILE_FLAGS = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // a FIFO never blocks

// Whoever holds the page asks again before each use; everything else is kept for a minute.
constexpr std::string_view ALWAYS_ASK = "no-cache";
constexpr std::string_view SHORT_KEEP = "max-age=60, must-revalidate";

// Judged by the last segment, so an index.html in a subfolder counts as well.
std::string_view CacheControlOf(std::string_view file) {
    const size_t slash = file.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
    return name == "index.html" || name == "sw.js" ? ALWAYS_ASK : SHORT_KEEP;
}

// Opens each segment with O_NOFOLLOW: no link is followed, inside or out.
int OpenWalking(int dir, std::string_view relative) {
    // Owns the folder opened for the current level; dir stays the caller's and is not closed here.
    UniqueFd held;
    int at = dir;
    for (;;) {
        const size_t slash = relative.find('/');
        const std::string segment(relative.substr(0, slash));
        // O_NOFOLLOW does not stop "..", so it is refused by name. A NUL byte would cut the name
        // short at c_str().
        if (segment.empty() || segment == "." || segment == ".." ||
            segment.find('\0') != std::string::npos) {
            errno = ENOENT;
            return -1;
        }
        if (slash == std::string_view::npos)
            return openat(at, segment.c_str(), FILE_FLAGS | O_NOFOLLOW);
        int next = openat(at, segment.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return -1;
        // The previous level is closed only now, after the next has been opened from it.
        held = UniqueFd(next);
        at = next;
        relative.remove_prefix(slash + 1);
    }
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Without this test, moving an object onto itself would close the descriptor it goes on
    // holding.
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.Release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) close(fd_);
}

int UniqueFd::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

int OpenBeneath(int dir, std::string_view relative, bool followLinks) {
    // errno is set by hand because callers read it to learn why the open failed.
    if (relative.empty() || relative.front() == '/' ||
        relative.find('\0') != std::string_view::npos) {
        errno = ENOENT;
        return -1;
    }
    if (!followLinks) return OpenWalking(dir, relative);
    const std::string name(relative);
    // Zeroed because the kernel rejects unexpected values in fields that are not set.
    open_how how{};
    how.flags = FILE_FLAGS;
    // Beneath: no "..", absolute link or link leading out of dir is resolved.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(syscall(SYS_openat2, dir, name.c_str(), &how, sizeof how));
}

std::string WebETag(const struct stat& st, std::string_view coding) {
    char text[96];
    // A size of 4096, a time of 16 s and 0 ns, and the coding gzip give "1000-10.0-gzip". The
    // coding is included so that the plain file and its compressed copy have different tags.
    std::snprintf(text, sizeof text, "\"%" PRIx64 "-%" PRIx64 ".%lx%s%.*s\"",
                  static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(st.st_mtim.tv_sec),
                  static_cast<unsigned long>(st.st_mtim.tv_nsec), coding.empty() ? "" : "-",
                  static_cast<int>(coding.size()), coding.data());
    return text;
}

std::unique_ptr<WebFolder> WebFolder::Open(const std::string& dir, std::string& error) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot serve --web " + dir + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<WebFolder>(new WebFolder(UniqueFd(fd), dir));
}

int WebFolder::OpenFile(const std::string& relative) const {
    // Relaxed order is enough, since the flag guards no other data; threads that race here merely
    // repeat the failed attempt. Once cleared, the flag stays so for the life of the object.
    if (followLinks_.load(std::memory_order_relaxed)) {
        const int fd = OpenBeneath(dir_.Get(), relative, true);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return fd;
        // A kernel (or a sandbox) without openat2: links are then not followed at all.
        followLinks_ = false;
    }
    return OpenBeneath(dir_.Get(), relative, false);
}

WebFile WebFolder::Find(const WebWant& want) const {
    WebFile out;
    const WebPath path = ParseWebPath(want.path);
    if (path.status != 0) {
        out.status = path.status;
        return out;
    }
    // Opens a regular file; false with out.status when there is none to send.
    auto open = [this](const std::string& relative, UniqueFd& fd, struct stat& st, int& status) {
        fd = UniqueFd(OpenFile(relative));
        if (fd.Get() < 0) {
            // Running out of descriptors or memory may pass, so it is a 503; other failures,
            // refused permission among them, look like a missing file.
            status = errno == EMFILE || errno == ENFILE || errno == ENOMEM ? 503 : 404;
            return false;
        }
        if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            fd = UniqueFd();
            status = 404;  // folders are not listed; devices and pipes are not files
            return false;
        }
        return true;
    };
    // The plain file must exist even if a compressed copy ends up being sent. The type comes from
    // its name, so app.js.gz goes out as JavaScript with a coding.
    if (!open(path.file, out.fd, out.opened, out.status)) return out;
    out.type = ContentTypeOf(path.file);
    out.cacheControl = CacheControlOf(path.file);

    // The precompressed copies the client takes, best first; the plain file wins a tie only
    // against nothing.
    const AcceptedCodings accepted = ParseAcceptEncoding(want.acceptEncoding);
    struct Candidate {
        int q;
        std::string_view coding, suffix;
    };
    std::vector<Candidate> candidates = {{accepted.br, "br", ".br"},
                                         {accepted.gzip, "gzip", ".gz"}};
    // Swapped only when gzip is strictly higher, so br wins a tie.
    if (candidates[1].q > candidates[0].q) std::swap(candidates[0], candidates[1]);
    for (const Candidate& c : candidates) {
        // A coding ranked below the plain file is passed over: gzip at 500 against identity at
        // 1000 sends the plain file. At equal rank the copy is used.
        if (c.q <= 0 || c.q < accepted.identity) continue;
        UniqueFd fd;
        struct stat st {};
        int ignored = 0;
        if (!open(path.file + std::string(c.suffix), fd, st, ignored)) continue;
        // The move closes the plain file; the size and tag below then describe the copy.
        out.fd = std::move(fd);
        out.opened = st;
        out.encoding = c.coding;
        break;
    }
    out.size = static_cast<uint64_t>(out.opened.st_size);
    out.eTag = WebETag(out.opened, out.encoding);
    if (IfNoneMatch(want.ifNoneMatch, out.eTag)) {
        out.status = 304;
        out.fd = UniqueFd();
    }
    return out;
}

}  // namespace dbserver
