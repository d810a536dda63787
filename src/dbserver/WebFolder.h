// The folder of static files served beside the database (the browser game): each request's
// file found under the folder alone, opened once, with its type, coding and caching headers.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dbserver {

// A file descriptor closed when it goes.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    ~UniqueFd();
    int Get() const { return fd_; }
    // Gives the descriptor up without closing it.
    int Release();

  private:
    int fd_ = -1;
};

// Opens relative (no leading slash) under the folder dir for reading, never leaving it: with
// followLinks, symbolic links are followed while they stay inside; without, none is. -1 with
// errno set when it cannot.
int OpenBeneath(int dir, std::string_view relative, bool followLinks);

// What a request for a file asks.
struct WebWant {
    std::string path;  // as decoded once by the HTTP layer
    std::string acceptEncoding;
    std::string ifNoneMatch;
};

// The answer to it: a file to send, a 304, or an error status.
struct WebFile {
    int status = 200;
    UniqueFd fd;  // the file to send, for 200
    uint64_t size = 0;
    struct stat opened {};      // as it was when opened: a change while it is sent ends it
    std::string_view type;      // Content-Type
    std::string_view encoding;  // Content-Encoding; empty for none
    std::string_view cacheControl;
    std::string eTag;  // for 200 and 304
};

class WebFolder {
  public:
    // Opens the folder dir; nullptr with error when it is no folder that can be read.
    static std::unique_ptr<WebFolder> Open(const std::string& dir, std::string& error);
    // Finds the file a request names and opens it (or its precompressed copy); never throws.
    WebFile Find(const WebWant& want) const;
    // The folder as named at start.
    const std::string& Name() const { return name_; }

  private:
    WebFolder(UniqueFd dir, std::string name) : dir_(std::move(dir)), name_(std::move(name)) {}
    // OpenBeneath with links followed where the kernel can keep them inside, else none.
    int OpenFile(const std::string& relative) const;

    UniqueFd dir_;
    std::string name_;
    mutable std::atomic<bool> followLinks_{true};
};

// The ETag of a file as stat saw it, sent in coding: from its size and modification time.
std::string WebETag(const struct stat& st, std::string_view coding);

}  // namespace dbserver
