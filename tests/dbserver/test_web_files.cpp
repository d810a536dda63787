// The browser game's files served beside the database (--web DIR): what the request readers
// make of paths and headers, how a file is found under the folder, and the answers over HTTP.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DbTestSupport.h"
#include "dbserver/WebFolder.h"
#include "dbserver/WebRequest.h"

using namespace dbtest;
namespace fs = std::filesystem;

// Status 0 means the path is usable and file holds the name relative to the folder; on a refusal
// file stays empty. Dot segments, backslashes, control characters, broken UTF-8 and a missing
// leading slash are malformed and give 400. Hidden names and empty segments, a trailing slash
// included, are well formed but not served: 404.
TEST(WebRequest, PathsAreFileNamesUnderTheFolderOrRefused) {
    struct Row {
        std::string path;
        int status;
        std::string file;
    };
    // The last two rows sit on either side of the length limit, which counts the slash: one slash
    // and MAX_WEB_PATH_BYTES - 1 letters pass, one letter more gives 414.
    const std::vector<Row> rows = {
        {"/", 0, "index.html"},
        {"/index.html", 0, "index.html"},
        {"/icons/icon-192.png", 0, "icons/icon-192.png"},
        {"/a..b", 0, "a..b"},
        {"/%2e%2e", 0, "%2e%2e"},  // decoded once already: a name with a percent sign
        {"/caf\xc3\xa9.txt", 0, "caf\xc3\xa9.txt"},
        {"/..", 400, ""},
        {"/../secret", 400, ""},
        {"/a/../../secret", 400, ""},
        {"/./index.html", 400, ""},
        {"/a/.", 400, ""},
        {"/.env", 404, ""},
        {"/a/.git/config", 404, ""},
        {"/icons/", 404, ""},
        {"//etc/passwd", 404, ""},
        {"/a//b", 404, ""},
        {"/..\\secret", 400, ""},
        {"/a\\b", 400, ""},
        {std::string("/a\0b", 4), 400, ""},
        {"/a\tb", 400, ""},
        {"/a\x7f", 400, ""},
        {"/\xc0\xae\xc0\xae/secret", 400, ""},  // overlong dots
        {"/\xff", 400, ""},
        {"/\xed\xa0\x80", 400, ""},  // a surrogate
        {"", 400, ""},
        {"index.html", 400, ""},
        {"*", 400, ""},
        {"http://host/index.html", 400, ""},
        {"/" + std::string(dbserver::MAX_WEB_PATH_BYTES - 1, 'a'), 0,
         std::string(dbserver::MAX_WEB_PATH_BYTES - 1, 'a')},
        {"/" + std::string(dbserver::MAX_WEB_PATH_BYTES, 'a'), 414, ""},
    };
    for (const Row& r : rows) {
        const dbserver::WebPath p = dbserver::ParseWebPath(r.path);
        // The message is cut because the longest paths would flood the output.
        EXPECT_EQ(p.status, r.status) << r.path.substr(0, 60);
        EXPECT_EQ(p.file, r.file) << r.path.substr(0, 60);
    }
}

// Weights are whole thousandths, so q=0.25 is 250, and 0 means the client does not take the
// coding. Plain content, called identity, stays at 1000 unless the header rules it out by name or
// through a star with q=0.
TEST(WebRequest, AcceptEncodingGivesEachCodingItsWeight) {
    struct Row {
        std::string header;
        int identity, gzip, br;
    };
    // In "br, *;q=0.1" br keeps its own 1000, gzip is not named and takes the star's 100, and
    // identity stays at 1000. A weight above 1 or with more than three decimals makes its element
    // unreadable, which leaves gzip at 0 as if it had not been mentioned.
    const std::vector<Row> rows = {
        {"", 1000, 0, 0},
        {"gzip", 1000, 1000, 0},
        {"gzip, deflate, br", 1000, 1000, 1000},
        {"GZIP;Q=0.5", 1000, 500, 0},
        {"x-gzip", 1000, 1000, 0},
        {"br;q=0.25 , gzip ; q=0.125", 1000, 125, 250},
        {"gzip;q=0", 1000, 0, 0},
        {"gzip;q=0.000", 1000, 0, 0},
        {"*", 1000, 1000, 1000},
        {"*;q=0.3", 1000, 300, 300},
        {"*;q=0", 0, 0, 0},
        {"*;q=0, identity", 1000, 0, 0},
        {"*;q=0, gzip", 0, 1000, 0},
        {"br, *;q=0.1", 1000, 100, 1000},
        {"identity;q=0, gzip", 0, 1000, 0},
        {"gzip;q=0.5, gzip;q=1", 1000, 500, 0},  // the first mention counts
        // unreadable elements are left out, the rest still read
        {"gzip;q=1.5", 1000, 0, 0},
        {"gzip;q=2, br", 1000, 0, 1000},
        {"gzip;q=0.1234", 1000, 0, 0},
        {"gzip;q=", 1000, 0, 0},
        {"gzip;q=-1", 1000, 0, 0},
        {"gzip;q=1.001", 1000, 0, 0},
        {"gzip;level", 1000, 0, 0},
        {"gz\"ip, br", 1000, 0, 1000},
        {",,, ;q=1, gzip", 1000, 1000, 0},
        {"gzip;foo=bar;q=0.5", 1000, 500, 0},
    };
    for (const Row& r : rows) {
        const auto a = dbserver::ParseAcceptEncoding(r.header);
        EXPECT_EQ(a.identity, r.identity) << r.header;
        EXPECT_EQ(a.gzip, r.gzip) << r.header;
        EXPECT_EQ(a.br, r.br) << r.header;
    }
}

// A match lets the server answer 304 without a body, so in doubt the result has to be false: the
// client then merely gets the file again.
TEST(WebRequest, IfNoneMatchComparesWeaklyAndReadsListsOrNothing) {
    // The quotes are part of the tag, which is why the bare 12-abc.9 below does not match.
    const std::string tag = "\"12-abc.9\"";
    struct Row {
        std::string header;
        bool matches;
    };
    // A star counts only when it is the whole header. An unreadable element in front of the right
    // tag spoils the match, unlike in Accept-Encoding, where the rest is still read.
    const std::vector<Row> rows = {
        {tag, true},
        {"W/" + tag, true},
        {"  " + tag + "  ", true},
        {"\"other\", " + tag, true},
        {"\"other\"," + tag + ",\"more\"", true},
        {"*", true},
        {"", false},
        {"\"other\"", false},
        {"\"12-abc.9", false},
        {"12-abc.9", false},
        {tag.substr(0, tag.size() - 1) + "x\"", false},
        {"\"other\" " + tag, false},  // no comma between: unreadable
        {"garbage, " + tag, false},   // unreadable before it
        {"\"a b\", " + tag, false},   // a space inside a tag
        {"w/" + tag, false},          // the weak mark is case-sensitive
        {"*, " + tag, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(dbserver::IfNoneMatch(r.header, tag), r.matches) << r.header;
    // The weak mark is ignored on the file's own tag too, not only on the one in the header.
    EXPECT_TRUE(dbserver::IfNoneMatch(tag, "W/" + tag));
}

// Only the last extension of the last path part counts, in either case: icon.PNG is a PNG, while
// dir.html/file has no extension. Names without a known one fall back to application/octet-stream,
// as does a .gz copy asked for by its own name.
TEST(WebRequest, ContentTypesFollowTheExtension) {
    const std::map<std::string, std::string> rows = {
        {"index.html", "text/html; charset=utf-8"},
        {"grainfit.js", "text/javascript; charset=utf-8"},
        {"worker.mjs", "text/javascript; charset=utf-8"},
        {"grainfit.wasm", "application/wasm"},
        {"grainfit.data", "application/octet-stream"},
        {"manifest.webmanifest", "application/manifest+json"},
        {"a/b/icon.PNG", "image/png"},
        {"logo.svg", "image/svg+xml"},
        {"favicon.ico", "image/x-icon"},
        {"style.css", "text/css; charset=utf-8"},
        {"notes.txt", "text/plain; charset=utf-8"},
        {"click.wav", "audio/wav"},
        {"face.ttf", "font/ttf"},
        {"cjk.ttc", "font/collection"},
        {"x.json", "application/json"},
        {"README", "application/octet-stream"},
        {"archive.tar.xyz", "application/octet-stream"},
        {"dir.html/file", "application/octet-stream"},
        {"grainfit.wasm.gz", "application/octet-stream"},
    };
    for (const auto& [file, type] : rows) EXPECT_EQ(dbserver::ContentTypeOf(file), type) << file;
}

namespace {

// A folder with files, a folder inside, and links that stay in or lead out.
struct LinkedFolder {
    // A relative link is resolved from the folder that holds it. So web/sub/up, pointing at
    // ../app.js, stays inside web, while web/out with ../secret and web/sub/out2 with ../../secret
    // both end at the secret beside it.
    LinkedFolder() {
        fs::create_directories(dir.File("web/sub"));
        fs::create_directories(dir.File("outside"));
        WriteFile(dir.File("web/app.js"), "app");
        WriteFile(dir.File("web/sub/deep.txt"), "deep");
        WriteFile(dir.File("secret"), "secret");
        WriteFile(dir.File("outside/secret"), "secret");
        fs::create_symlink("app.js", dir.File("web/inner"));
        fs::create_symlink("../app.js", dir.File("web/sub/up"));
        fs::create_symlink("sub", dir.File("web/linkdir"));
        fs::create_symlink("../secret", dir.File("web/out"));
        // An absolute target, which leads out whatever folder the link is in.
        fs::create_symlink(dir.File("secret"), dir.File("web/abs"));
        fs::create_symlink("../outside", dir.File("web/outdir"));
        fs::create_symlink("../../secret", dir.File("web/sub/out2"));
        // Points at itself, so following it can never arrive anywhere and must end in an error.
        fs::create_symlink("loop", dir.File("web/loop"));
        mkfifo(dir.File("web/fifo").c_str(), 0600);
        // O_DIRECTORY makes this fail on anything but a folder. A failure leaves -1, so a test
        // should check folder before relying on it.
        folder = open(dir.File("web").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ~LinkedFolder() { close(folder); }
    // What relative opens to, "" when it does not.
    std::string Read(const std::string& relative, bool followLinks) const {
        // Owns the descriptor, so it is closed on each of the ways out of this function.
        dbserver::UniqueFd fd(dbserver::OpenBeneath(folder, relative, followLinks));
        if (fd.Get() < 0) return "";
        char buf[64];
        const ssize_t n = read(fd.Get(), buf, sizeof buf);
        // A successful open that yields no bytes must not look like a refusal, hence a text of its
        // own. It also shows up if a folder was opened, since reading one fails.
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("(empty)");
    }
    TempDir dir;
    int folder = -1;
};

}  // namespace

// Runs each name through both ways of opening: with links followed as long as they stay inside,
// and with no link accepted at all. A name that leads out must fail in both, whether by dots, by
// an absolute path or by a link.
TEST(WebFolder, OpeningNeverLeavesTheFolder) {
    LinkedFolder f;
    ASSERT_GE(f.folder, 0);
    struct Row {
        std::string relative;
        std::string followed;  // with links followed inside
        std::string walked;    // with no link followed
    };
    // The last name has a zero byte after app.js, and its length is given so that the byte
    // survives. Treated as a C string it would end there and open app.js, so it has to be refused
    // beforehand.
    const std::vector<Row> rows = {
        {"app.js", "app", "app"},
        {"sub/deep.txt", "deep", "deep"},
        {"inner", "app", ""},
        {"sub/up", "app", ""},
        {"linkdir/deep.txt", "deep", ""},
        {"out", "", ""},
        {"abs", "", ""},
        {"outdir/secret", "", ""},
        {"sub/out2", "", ""},
        {"loop", "", ""},
        {"../secret", "", ""},
        {"sub/../../secret", "", ""},
        {"/etc/passwd", "", ""},
        {"", "", ""},
        {"sub//deep.txt", "deep", ""},  // the kernel folds it; the walk refuses it
        {std::string("app.js\0x", 8), "", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(f.Read(r.relative, true), r.followed) << r.relative;
        EXPECT_EQ(f.Read(r.relative, false), r.walked) << r.relative;
    }
    // A pipe opens without waiting for a writer; WebFolder then finds it is no file.
    dbserver::UniqueFd fifo(dbserver::OpenBeneath(f.folder, "fifo", true));
    EXPECT_GE(fifo.Get(), 0) << std::strerror(errno);
}

// Checks the step after opening: what was opened must be a regular file, and a compressed copy is
// chosen only if it can be opened under the same rules.
TEST(WebFolder, FindsOnlyRegularFilesAndTheirCopies) {
    LinkedFolder f;
    // Three bytes, just like the plain file, so in these rows the encoding and not the size tells
    // which of the two was picked.
    WriteFile(f.dir.File("web/app.js.gz"), "gz!");
    // A folder with a file's name: the extension must not make it count as a file.
    fs::create_directories(f.dir.File("web/sub/folder.js"));
    fs::create_symlink("../secret", f.dir.File("web/inner.gz"));  // a copy leading out
    std::string error;
    auto web = dbserver::WebFolder::Open(f.dir.File("web"), error);
    ASSERT_TRUE(web) << error;
    struct Row {
        std::string path, acceptEncoding;
        int status;
        std::string encoding;
        uint64_t size;
    };
    // A copy that can't be used is no error; /inner is then sent plain. Asked for by its own name,
    // app.js.gz is an ordinary file and carries no encoding.
    const std::vector<Row> rows = {
        {"/app.js", "", 200, "", 3},
        {"/app.js", "gzip", 200, "gzip", 3},
        {"/app.js", "gzip;q=0", 200, "", 3},
        {"/app.js", "identity, gzip;q=0.5", 200, "", 3},  // the client prefers it plain
        {"/inner", "gzip", 200, "", 3},                   // its copy leads out: not taken
        {"/sub", "", 404, "", 0},
        {"/sub/folder.js", "", 404, "", 0},
        {"/fifo", "", 404, "", 0},
        {"/out", "", 404, "", 0},
        {"/missing.js", "gzip", 404, "", 0},
        {"/app.js.gz", "", 200, "", 3},
        {"/../secret", "", 400, "", 0},
    };
    for (const Row& r : rows) {
        dbserver::WebWant want;
        want.path = r.path;
        want.acceptEncoding = r.acceptEncoding;
        const dbserver::WebFile got = web->Find(want);
        EXPECT_EQ(got.status, r.status) << r.path << " " << r.acceptEncoding;
        EXPECT_EQ(got.encoding, r.encoding) << r.path << " " << r.acceptEncoding;
        EXPECT_EQ(got.size, r.size) << r.path;
        // The descriptor is open exactly when the status is 200, so a caller can send from it
        // without a further check.
        EXPECT_EQ(got.fd.Get() >= 0, r.status == 200) << r.path;
    }
    // The error has to name the path, as it is what the person starting the server gets to see.
    EXPECT_FALSE(dbserver::WebFolder::Open(f.dir.File("web/app.js"), error));
    EXPECT_NE(error.find("web/app.js"), std::string::npos) << error;
    EXPECT_FALSE(dbserver::WebFolder::Open(f.dir.File("absent"), error));
    EXPECT_NE(error.find("absent"), std::string::npos) << error;
}

namespace {

// An answer taken apart for checking. A status of 0 means that no complete head arrived or the
// connection failed.
struct HttpAnswer {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    bool Has(const std::string& name) const { return headers.count(name) > 0; }
    // Gives "" for a header that is absent, which makes comparisons short. Where absent and empty
    // must be told apart, use Has.
    std::string operator[](const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? "" : it->second;
    }
};

// Reads one answer off raw bytes: head and the body as far as it came.
HttpAnswer ParseAnswer(const std::string& in) {
    HttpAnswer a;
    const size_t end = in.find("\r\n\r\n");
    if (in.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return a;
    // Skips the nine characters of "HTTP/1.1 "; atoi then stops at the space behind the number.
    a.status = std::atoi(in.c_str() + 9);
    size_t at = in.find("\r\n") + 2;
    // The position found for the blank line is that of the last header's own line end, so the last
    // line is still read, and stepping over its end then moves past the limit.
    while (at < end) {
        const size_t eol = in.find("\r\n", at);
        const std::string line = in.substr(at, eol - at);
        const size_t colon = line.find(':');
        std::string name = line.substr(0, colon);
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char can hold.
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        a.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
        at = eol + 2;
    }
    // The bytes as they came: nothing is unpacked or checked against Content-Length, so a short
    // body stays visible to the test.
    a.body = in.substr(end + 4);
    return a;
}

// One request on a connection of its own, read to its close.
HttpAnswer Fetch(int port, const std::string& method, const std::string& target,
                 const std::string& headers = "") {
    // A raw socket instead of the HTTP client, so that the test sees headers and compressed bodies
    // just as they were sent. Each extra header must bring its own line end.
    RawConnection raw(port);
    if (!raw.Connected()) return {};
    raw.Send(RequestHead(method, target, "Connection: close\r\n" + headers));
    return ParseAnswer(raw.Read(30000));
}

// Starts a server with open rules and a web folder. The map files holds what was written there and
// doubles as the expected bodies, so a test that rewrites a file must compare with its own text.
class WebServe : public ServerTest {
  protected:
    void SetUp() override {
        fs::create_directories(dir.File("web/icons"));
        // The compressed copies hold plain words. The server picks them by name and sends them
        // unread, and each body shows at once which file it came from. The wasm file has two
        // copies, the data file only gzip, and the script none.
        files = {
            {"index.html", "<!doctype html><title>Grainfit</title>"},
            {"grainfit.js", "var Module = {};"},
            {"grainfit.wasm", std::string("\0asm\1\0\0\0", 8) + std::string(5000, 'w')},
            {"grainfit.wasm.gz", "pretend gzip of the wasm"},
            {"grainfit.wasm.br", "pretend brotli"},
            {"grainfit.data", std::string(70000, 'd')},
            {"grainfit.data.gz", "pretend gzip of the data"},
            {"manifest.webmanifest", R"({"name":"Grainfit"})"},
            {"sw.js", "self.addEventListener('fetch', () => {});"},
            {"icons/icon-192.png", "\x89PNG\r\n\x1a\n"},
            {"face.ttf", "ttf"},
            {"style.css", "body{}"},
            {"unknown.xyz", "?"},
            {"empty.txt", ""},
        };
        // Has to come before Start, which refuses to run when the web folder is absent.
        for (const auto& [name, text] : files) WriteFile(dir.File("web/" + name), text);
        dbserver::ServerOptions options;
        options.webDir = dir.File("web");
        Start(OPEN_RULES, options);
        port = server->Port();
    }
    std::map<std::string, std::string> files;
    int port = 0;
};

}  // namespace

// Fetches each kind of file without an Accept-Encoding header, so the plain file is due each time,
// even where a copy lies beside it.
TEST_F(WebServe, FilesComeWithTheirTypeAndCaching) {
    struct Row {
        std::string target, file, type, cache;
    };
    // Such a file may be used for a minute without asking. The page and sw.js get no-cache
    // instead: a browser may store them but has to ask before each use, and so picks up a new
    // build at once.
    const std::string kept = "max-age=60, must-revalidate";
    const std::vector<Row> rows = {
        {"/", "index.html", "text/html; charset=utf-8", "no-cache"},
        {"/index.html", "index.html", "text/html; charset=utf-8", "no-cache"},
        {"/sw.js", "sw.js", "text/javascript; charset=utf-8", "no-cache"},
        {"/grainfit.js", "grainfit.js", "text/javascript; charset=utf-8", kept},
        {"/grainfit.wasm", "grainfit.wasm", "application/wasm", kept},
        {"/grainfit.data", "grainfit.data", "application/octet-stream", kept},
        {"/manifest.webmanifest", "manifest.webmanifest", "application/manifest+json", kept},
        {"/icons/icon-192.png?v=3", "icons/icon-192.png", "image/png", kept},
        {"/face.ttf", "face.ttf", "font/ttf", kept},
        {"/style.css", "style.css", "text/css; charset=utf-8", kept},
        {"/unknown.xyz", "unknown.xyz", "application/octet-stream", kept},
        {"/empty.txt", "empty.txt", "text/plain; charset=utf-8", kept},
        {"/%69ndex.html", "index.html", "text/html; charset=utf-8", "no-cache"},
    };
    for (const Row& r : rows) {
        const HttpAnswer a = Fetch(port, "GET", r.target);
        EXPECT_EQ(a.status, 200) << r.target;
        // The fourteen files include an empty one, which still has to be a full 200 answer with a
        // Content-Length of 0.
        EXPECT_EQ(a.body, files[r.file]) << r.target;
        EXPECT_EQ(a["content-type"], r.type) << r.target;
        EXPECT_EQ(a["cache-control"], r.cache) << r.target;
        EXPECT_EQ(a["x-content-type-options"], "nosniff") << r.target;
        // Sent even when there is no compressed copy, so that a shared cache keeps answers apart
        // by what the client accepts.
        EXPECT_EQ(a["vary"], "Accept-Encoding") << r.target;
        EXPECT_EQ(a["content-length"], std::to_string(files[r.file].size())) << r.target;
        EXPECT_FALSE(a.Has("content-encoding")) << r.target;
        EXPECT_EQ(a["etag"].front(), '"') << r.target;
    }
}

// Follows one file through its life in a browser's cache: fetched, confirmed unchanged, then
// replaced by a new build.
TEST_F(WebServe, AHeldCopyIsRevalidatedByItsETag) {
    const HttpAnswer first = Fetch(port, "GET", "/grainfit.js");
    const std::string tag = first["etag"];
    ASSERT_FALSE(tag.empty());
    EXPECT_EQ(Fetch(port, "GET", "/grainfit.js")["etag"], tag) << "the same file, the same tag";
    for (const std::string& header : {tag, "W/" + tag, "\"old\", " + tag, std::string("*")}) {
        const HttpAnswer a =
            Fetch(port, "GET", "/grainfit.js", "If-None-Match: " + header + "\r\n");
        EXPECT_EQ(a.status, 304) << header;
        EXPECT_EQ(a.body, "") << header;
        // The 304 repeats the tag and the caching rule, so the client can go on using its copy for
        // another minute.
        EXPECT_EQ(a["etag"], tag) << header;
        EXPECT_EQ(a["cache-control"], "max-age=60, must-revalidate") << header;
    }
    // The second value lacks its opening quote and is unreadable. Like an old tag or an empty
    // header, it brings the whole file.
    for (const std::string& header : {std::string("\"old\""), tag.substr(1), std::string("")}) {
        const HttpAnswer a =
            Fetch(port, "GET", "/grainfit.js", "If-None-Match: " + header + "\r\n");
        EXPECT_EQ(a.status, 200) << header;
        EXPECT_EQ(a.body, files["grainfit.js"]) << header;
    }
    // A new build of the file: the old tag no longer holds.
    WriteFile(dir.File("web/grainfit.js"), "var Module = {v: 2};");
    // Sets a fixed modification time and leaves the access time as it is. The two writes may fall
    // so close together that the clock gives them the same time; this keeps them apart.
    struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
    utimensat(AT_FDCWD, dir.File("web/grainfit.js").c_str(), later, 0);
    const HttpAnswer changed = Fetch(port, "GET", "/grainfit.js", "If-None-Match: " + tag + "\r\n");
    EXPECT_EQ(changed.status, 200);
    EXPECT_EQ(changed.body, "var Module = {v: 2};");
    EXPECT_NE(changed["etag"], tag);
    // Each coding has its own tag: a plain copy's tag does not revalidate the gzip one.
    const HttpAnswer gz = Fetch(port, "GET", "/grainfit.wasm", "Accept-Encoding: gzip\r\n");
    const HttpAnswer plain = Fetch(port, "GET", "/grainfit.wasm");
    EXPECT_NE(gz["etag"], plain["etag"]);
    EXPECT_EQ(Fetch(port, "GET", "/grainfit.wasm",
                    "Accept-Encoding: gzip\r\nIf-None-Match: " + plain["etag"] + "\r\n")
                  .status,
              200);
    EXPECT_EQ(Fetch(port, "GET", "/grainfit.wasm",
                    "Accept-Encoding: gzip\r\nIf-None-Match: " + gz["etag"] + "\r\n")
                  .status,
              304);
}

// The highest weight wins among the forms that exist. On equal weights br goes before gzip, and
// gzip before the plain file.
TEST_F(WebServe, PrecompressedCopiesGoToClientsThatTakeThem) {
    struct Row {
        std::string target, acceptEncoding;  // "-": no header at all
        std::string file, encoding;
    };
    // "gzip;q=1, br;q=0.5" gives 1000 against 500, so gzip is sent although br wins ties. In
    // "identity, gzip;q=0.5" the plain form has 1000 against 500 and wins, while for "gzip" alone
    // both have 1000 and the copy is taken.
    const std::vector<Row> rows = {
        {"/grainfit.wasm", "-", "grainfit.wasm", ""},
        {"/grainfit.wasm", "", "grainfit.wasm", ""},
        {"/grainfit.wasm", "gzip", "grainfit.wasm.gz", "gzip"},
        {"/grainfit.wasm", "gzip, deflate, br", "grainfit.wasm.br", "br"},
        {"/grainfit.wasm", "br", "grainfit.wasm.br", "br"},
        {"/grainfit.wasm", "gzip;q=1, br;q=0.5", "grainfit.wasm.gz", "gzip"},
        {"/grainfit.wasm", "br;q=0, gzip", "grainfit.wasm.gz", "gzip"},
        {"/grainfit.wasm", "gzip;q=0", "grainfit.wasm", ""},
        {"/grainfit.wasm", "gzip;q=0, br;q=0", "grainfit.wasm", ""},
        {"/grainfit.wasm", "*", "grainfit.wasm.br", "br"},
        {"/grainfit.wasm", "*;q=0, identity", "grainfit.wasm", ""},
        {"/grainfit.wasm", "identity, gzip;q=0.5", "grainfit.wasm", ""},
        {"/grainfit.wasm", "deflate", "grainfit.wasm", ""},
        {"/grainfit.wasm", "gzip;q=7", "grainfit.wasm", ""},
        {"/grainfit.data", "gzip, deflate, br", "grainfit.data.gz", "gzip"},  // no br copy
        {"/grainfit.js", "gzip, br", "grainfit.js", ""},                      // no copy at all
    };
    for (const Row& r : rows) {
        // A dash leaves the header out, while an empty text sends it without a value. The two
        // reach the server differently but must both give the plain file.
        const std::string header =
            r.acceptEncoding == "-" ? "" : "Accept-Encoding: " + r.acceptEncoding + "\r\n";
        const HttpAnswer a = Fetch(port, "GET", r.target, header);
        EXPECT_EQ(a.status, 200) << r.acceptEncoding;
        EXPECT_EQ(a.body, files[r.file]) << r.acceptEncoding;
        EXPECT_EQ(a["content-encoding"], r.encoding) << r.acceptEncoding;
        // The type is that of the file asked for, not of the copy: the browser unpacks the body
        // and needs to know what it then has.
        EXPECT_EQ(a["content-type"], dbserver::ContentTypeOf(r.target)) << r.acceptEncoding;
        EXPECT_EQ(a["vary"], "Accept-Encoding") << r.acceptEncoding;
    }
}

// A HEAD must announce the length that GET would send while sending no byte of it, and choose
// among the compressed copies in the same way.
TEST_F(WebServe, HeadAnswersLikeGetWithoutTheBody) {
    for (const std::string target : {"/grainfit.data", "/"}) {
        const HttpAnswer get = Fetch(port, "GET", target);
        const HttpAnswer head = Fetch(port, "HEAD", target);
        EXPECT_EQ(head.status, 200) << target;
        EXPECT_EQ(head.body, "") << target;
        EXPECT_EQ(head["content-length"], std::to_string(get.body.size())) << target;
        EXPECT_EQ(head["etag"], get["etag"]) << target;
        EXPECT_EQ(head["content-type"], get["content-type"]) << target;
    }
    const HttpAnswer gz = Fetch(port, "HEAD", "/grainfit.wasm", "Accept-Encoding: gzip\r\n");
    EXPECT_EQ(gz["content-encoding"], "gzip");
    EXPECT_EQ(gz["content-length"], std::to_string(files["grainfit.wasm.gz"].size()));
    EXPECT_EQ(gz.body, "");
}

// HTTP/1.1 keeps a connection open unless told otherwise. No Connection header is sent here, so
// three files of different sizes have to come over the same socket.
TEST_F(WebServe, OneConnectionFetchesThePageAndItsPartsInTurn) {
    RawConnection raw(port);
    ASSERT_TRUE(raw.Connected());
    size_t from = 0;
    for (const std::string file : {"index.html", "grainfit.js", "grainfit.data"}) {
        ASSERT_TRUE(raw.Send(RequestHead("GET", "/" + file, "")));
        // Read hands back all that has arrived so far and stops once the file's text appears at or
        // after the given position.
        const std::string got = raw.Read(30000, files[file], from);
        ASSERT_NE(got.find(files[file], from), std::string::npos) << file;
        // Moves past this body, so that the next search can't be satisfied by bytes of an earlier
        // answer.
        from = got.find(files[file], from) + files[file].size();
        EXPECT_FALSE(raw.Closed()) << file;
    }
}

// With a web folder set, paths ending in .json still go to the database and /graph to the sign-in;
// only what is left is looked up as a file.
TEST_F(WebServe, RestAndSignInKeepTheirPathsBesideTheFiles) {
    ASSERT_EQ(Call(*client, "PUT", "/Config.json", R"({"version":3})").status, 200);
    EXPECT_EQ(Call(*client, "GET", "/Config.json").body, R"({"version":3})");
    EXPECT_EQ(Call(*client, "GET", "/.json").body, R"({"Config":{"version":3}})");
    const Answer login = Call(*client, "POST", "/graph/login", R"({"name":"Ann"})");
    EXPECT_EQ(login.status, 200) << login.body;
    EXPECT_EQ(Call(*client, "GET", "/graph/me").status, 401);  // no token: the sign-in's answer
    // A path that is neither is a file, or its absence.
    const HttpAnswer config = Fetch(port, "GET", "/Config");
    EXPECT_EQ(config.status, 404);
    EXPECT_EQ(config["content-type"], "text/plain; charset=utf-8");
    // The extra text ends the head early and adds a body of one byte, so this is a complete PUT.
    // It is refused for its method, as files can only be read.
    EXPECT_EQ(Fetch(port, "PUT", "/Config", "Content-Length: 1\r\n\r\n1").status, 405);
    // The same tree as before: neither the refused PUT nor Ann's login has left a trace in it.
    EXPECT_EQ(Call(*client, "GET", "/.json").body, R"({"Config":{"version":3}})");
}

TEST(WebServeOff, WithoutAFolderEveryPathIsRestAsBefore) {
    TempDir dir;
    auto server = StartServer(dir, OPEN_RULES);
    ASSERT_TRUE(server);
    httplib::Client client("127.0.0.1", server->Port());
    // Without a folder the path is judged as a REST one, which must end in .json; the error says
    // so.
    const Answer a = Call(client, "GET", "/index.html");
    EXPECT_EQ(a.status, 400);
    EXPECT_NE(a.body.find(".json"), std::string::npos) << a.body;

    dbserver::ServerOptions options;
    options.webDir = dir.File("absent");
    // A data folder of its own, because the first server is still running on the other one.
    options.dataDir = dir.File("data2");
    std::string error;
    // A web folder that can't be opened stops the start, so a mistyped path is noticed at once
    // instead of as 404s later.
    EXPECT_FALSE(dbserver::Server::Start(options, error));
    EXPECT_NE(error.find(dir.File("absent")), std::string::npos) << error;
}

namespace {

// A client socket that takes little at a time, so the server still has most of a large file
// to send when the test acts.
class SlowClient {
  public:
    explicit SlowClient(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 16 * 1024;
        // Set before connecting, because the window a TCP connection can offer is settled in its
        // opening handshake. The small buffer holds the server back soon after the client stops
        // reading.
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        timeval limit{30, 0};  // a fault fails the test instead of hanging it
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~SlowClient() { close(fd_); }
    bool Connected() const { return connected_; }
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise the SIGPIPE would
    // end the whole test program.
    void Send(const std::string& bytes) {
        (void)send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    // Reads until at least n bytes came in all, or the peer closed; all read so far.
    const std::string& ReadUpTo(size_t n) {
        char buf[16384];
        // Counts from the start of the connection and not from this call, so a second call goes on
        // where the first stopped. It may return somewhat more than n, as a read takes what is
        // there.
        while (got_.size() < n) {
            const ssize_t k = recv(fd_, buf, sizeof buf, 0);
            if (k <= 0) {
                closed_ = true;
                break;
            }
            got_.append(buf, static_cast<size_t>(k));
        }
        return got_;
    }
    bool Closed() const { return closed_; }

  private:
    int fd_ = -1;
    bool connected_ = false, closed_ = false;
    std::string got_;
};

}  // namespace

// Starts a large download, changes the file once the first part has arrived, and reads on to the
// close. The body must be either the whole old file or visibly too short, never full length with
// new bytes in it.
TEST_F(WebServe, AFileReplacedWhileItIsSentNeverArrivesAsAMix) {
    // Large enough that the socket buffers cannot hold it all before the change.
    const size_t size = 48u << 20;
    const std::string old(size, 'o');
    struct Case {
        std::string what;
        std::function<void(const std::string& file)> change;
        bool whole;  // the old file arrives whole; else the answer ends short and closes
    };
    // A rename puts a new file under the name while the server's open descriptor still refers to
    // the old one, which therefore arrives whole. The other two changes reach the very file being
    // sent, so the server has to notice them and stop.
    const std::vector<Case> cases = {
        {"renamed over (a deploy)",
         [&](const std::string& file) {
             WriteFile(file + ".new", std::string(size, 'n'));
             fs::rename(file + ".new", file);
         },
         true},
        {"rewritten in place",
         [&](const std::string& file) {
             // Opened without truncating and written over in 48 pieces of 1 MiB. The length is the
             // same throughout, so the size alone does not give this change away.
             const int fd = open(file.c_str(), O_WRONLY);
             const std::string fresh(1 << 20, 'n');
             for (size_t at = 0; at < size; at += fresh.size())
                 (void)pwrite(fd, fresh.data(), fresh.size(), static_cast<off_t>(at));
             close(fd);
         },
         false},
        {"cut short", [&](const std::string& file) { (void)truncate(file.c_str(), 1 << 20); },
         false},
    };
    const std::string file = dir.File("web/big.data");
    for (const Case& c : cases) {
        // Written anew for each case, as the previous one has left the file changed.
        WriteFile(file, old);
        // Long ago, so that any write now is seen as a change.
        struct timespec then[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
        // Has to happen before the request, so that the old time is the one the server sees when
        // it opens the file.
        utimensat(AT_FDCWD, file.c_str(), then, 0);
        SlowClient client(port);
        ASSERT_TRUE(client.Connected());
        client.Send(RequestHead("GET", "/big.data", "Connection: close\r\n"));
        // Waiting for the first 64 KiB makes sure the answer is under way before the change. The 4
        // steps over the blank line, so head is where the body begins.
        const size_t head = client.ReadUpTo(64 * 1024).find("\r\n\r\n") + 4;
        c.change(file);
        // Asks for one byte more than a complete answer has, so that even a whole file is read
        // until the server closes.
        const std::string& got = client.ReadUpTo(head + size + 1);
        EXPECT_TRUE(client.Closed()) << c.what;
        const std::string body = got.substr(head);
        if (c.whole) {
            EXPECT_EQ(body.size(), size) << c.what;
            // Length alone would not prove it: a mix of both versions has the same size, so each
            // byte must be an old one.
            EXPECT_EQ(body.find_first_not_of('o'), std::string::npos) << c.what;
        } else {
            // A body shorter than the announced length tells the client that the download failed,
            // so it won't take the piece for the file.
            EXPECT_LT(body.size(), size) << c.what;
        }
    }
    // The server serves on.
    EXPECT_EQ(Fetch(port, "GET", "/grainfit.js").body, files["grainfit.js"]);
}
