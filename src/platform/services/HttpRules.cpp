/*
 * Shared checks for a request before it goes out and for an answer once it is in: the method and
 * header tests only report, while the rest word a failure, record it in the response or run the
 * caller's handler.
 */
#include "platform/services/HttpRules.h"

#include <algorithm>
#include <exception>

#include "platform/services/Log.h"

namespace engine {

// Case counts, so "get" is refused.
bool KnownHttpMethod(const std::string& m) {
    return m == "GET" || m == "PUT" || m == "PATCH" || m == "POST" || m == "DELETE";
}

bool MalformedHeaderLine(const std::string& line) {
    // CR and LF are among the control characters, so one entry cannot become two lines; a tab is
    // refused as well.
    return line.find(':') == std::string::npos ||
           std::any_of(line.begin(), line.end(),
                       [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

std::string TooBigError(std::size_t cap) {
    return "answer larger than the limit of " + std::to_string(cap) + " bytes";
}

void ApplyHttpStatus(HttpResponse& r, long status) {
    // Below 300 only the status changes: a failure set earlier stays.
    r.status = status;
    if (status >= 400) {
        r.failed = true;
        r.error = "HTTP status " + std::to_string(status);
    } else if (status >= 300) {
        // Its body is no answer to what was asked, and following it could carry a write elsewhere.
        r.failed = true;
        r.error = "HTTP status " + std::to_string(status) + " (redirects are not followed)";
    }
}

void CallHttpDone(const Http::Done& done, const HttpResponse& r) {
    if (!done) return;
    try {
        done(r);
    } catch (const std::exception& e) {
        Log::Error(std::string("HTTP completion handler failed: ") + e.what());
    } catch (...) {
        Log::Error("HTTP completion handler failed");
    }
}

}  // namespace engine
