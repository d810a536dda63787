// What a request for one of the served page's files asks: which file, in which codings, and
// whether the copy it holds is still good. Readers of request text only; no file is touched.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dbserver {

inline constexpr size_t MAX_WEB_PATH_BYTES = 1024;

// A request path read as a file under the served folder.
struct WebPath {
    int status = 0;    // 0: file names it; else the answer to give (400, 404, 414)
    std::string file;  // relative, "a/b.js"; "/" is "index.html"
};

// Reads a path as the HTTP layer decoded it (once): refuses what is no plain file name under
// the folder (dot segments and dot-files, empty segments, backslashes, control bytes, invalid
// UTF-8, over MAX_WEB_PATH_BYTES).
WebPath ParseWebPath(std::string_view decoded);

// How much a client wants each coding the server may send, in thousandths (q=0.5 is 500).
struct AcceptedCodings {
    int identity = 1000;
    int gzip = 0;
    int br = 0;
};

// Reads an Accept-Encoding header: codings and their q values, "*" for the others, "q=0"
// refusing; an element that cannot be read is left out.
AcceptedCodings ParseAcceptEncoding(std::string_view header);

// True when an If-None-Match header names eTag (compared weakly) or is "*"; a header that
// cannot be read matches nothing.
bool IfNoneMatch(std::string_view header, std::string_view eTag);

// The Content-Type of a file by its extension; application/octet-stream when unknown.
std::string_view ContentTypeOf(std::string_view file);

}  // namespace dbserver
