// Request paths for the served folder's files: read as names that stay inside, and opened
// under a real folder whose links lead both in and out; nothing outside is ever opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "dbserver/WebFolder.h"
#include "dbserver/WebRequest.h"
#include "platform/engine/Utf8.h"

namespace {

// Stops the run at the first broken rule, so the checks below can be plain conditions.
void Check(bool ok) {
    if (!ok) std::abort();  // libFuzzer keeps the input
}

void Write(const std::string& file, const std::string& text) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        (void)write(fd, text.data(), text.size());
        close(fd);
    }
}

// web/ with files, a folder and links; secret beside it, which no path may reach.
struct Fixture {
    Fixture() {
        // mkdtemp writes the final name over the X characters, so the pattern must be a writable
        // array.
        char pattern[] = "/tmp/fuzz-webpath-XXXXXX";
        root = mkdtemp(pattern);
        namespace fs = std::filesystem;
        fs::create_directories(root + "/web/sub");
        Write(root + "/secret", "secret");
        Write(root + "/web/index.html", "index");
        Write(root + "/web/a.js", "a");
        Write(root + "/web/a.js.gz", "a gz");
        Write(root + "/web/sub/b.txt", "b");
        // A relative target counts from the folder holding the link: "../secret" from web/ and
        // "../../secret" from web/sub/ name the same file.
        fs::create_symlink("a.js", root + "/web/in");
        fs::create_symlink("../secret", root + "/web/out");
        // "in" stays inside but "in.gz" leads out, which tests a lookup that tries the packed twin
        // of a good name.
        fs::create_symlink("../secret", root + "/web/in.gz");
        fs::create_symlink(root + "/secret", root + "/web/abs");
        // A folder link: "up/secret" leaves web/ without having ".." in the request.
        fs::create_symlink("..", root + "/web/up");
        fs::create_symlink("../../secret", root + "/web/sub/out");
        struct stat st {};
        stat((root + "/secret").c_str(), &st);
        secret = st.st_ino;
        std::string error;
        folder = dbserver::WebFolder::Open(root + "/web", error);
        dir = open((root + "/web").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ~Fixture() {
        // The error_code form keeps the destructor from throwing. remove_all deletes the links
        // themselves, not what they point to.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    // Asks the open descriptor, not the path, so the secret is recognised by its inode whatever
    // name or link led to it.
    bool IsSecret(int fd) const {
        struct stat st {};
        return fd >= 0 && fstat(fd, &st) == 0 && st.st_ino == secret;
    }
    std::string root;
    ino_t secret = 0;
    std::unique_ptr<dbserver::WebFolder> folder;
    int dir = -1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built on the first input and shared by the later ones.
    static Fixture fixture;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const dbserver::WebPath path = dbserver::ParseWebPath(text);
    Check(path.status == 0 || path.status == 400 || path.status == 404 || path.status == 414);
    if (path.status == 0) {
        const std::string& f = path.file;
        Check(!f.empty() && f.front() != '/' && f.back() != '/');
        Check(f.size() < dbserver::MAX_WEB_PATH_BYTES);
        Check(engine::Utf8::IsValid(f));
        for (unsigned char c : f) Check(c >= 0x20 && c != 0x7f && c != '\\');
        // No part may start with a dot, which also rules out "..": "a/../b" contains "/.".
        Check(f.front() != '.' && f.find("/.") == std::string::npos);
        Check(f.find("//") == std::string::npos);
    } else {
        Check(path.file.empty());
    }

    dbserver::WebWant want;
    // The raw text goes in, so Find also meets paths that ParseWebPath refused above.
    want.path = std::string(text);
    want.acceptEncoding = "gzip";
    const dbserver::WebFile got = fixture.folder->Find(want);
    Check(got.status == 200 || got.status == 304 || got.status == 400 || got.status == 404 ||
          got.status == 414 || got.status == 503);
    Check((got.status == 200) == (got.fd.Get() >= 0));
    Check(!fixture.IsSecret(got.fd.Get()));

    for (bool follow : {true, false}) {
        // Skips ParseWebPath, so "../secret" reaches the opener unfiltered, with and without
        // following links.
        dbserver::UniqueFd fd(dbserver::OpenBeneath(fixture.dir, text, follow));
        Check(!fixture.IsSecret(fd.Get()));
    }
    return 0;
}
