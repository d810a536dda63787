// What every HTTP backend checks and answers alike: the methods it sends, the header lines it
// refuses, and how an answer's status or size turns into a failure.
#pragma once

#include <cstddef>
#include <string>

#include "platform/services/Http.h"

namespace engine {

// GET, PUT, PATCH, POST or DELETE.
bool KnownHttpMethod(const std::string& method);
// A "Name: value" line without a colon, or with a control character, which could split the request.
bool MalformedHeaderLine(const std::string& line);
// The error of an answer over the caller's cap.
std::string TooBigError(std::size_t cap);
// Sets the status; one of 300 and above fails (redirects are never followed).
void ApplyHttpStatus(HttpResponse& r, long status);
// Hands a finished answer to its caller; a handler that throws is logged, never passed on.
void CallHttpDone(const Http::Done& done, const HttpResponse& r);

}  // namespace engine
