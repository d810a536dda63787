// The error texts clients of the hosted database already know; answered word for word.
#pragma once

namespace dbserver::msg {

// These texts are answers that clients may match on, so a change of wording or punctuation here
// changes what they receive.
inline constexpr const char* NO_JSON_SUFFIX = "Append .json to your URL to use the REST API.";
inline constexpr const char* EMPTY_BODY = "No data supplied.";
inline constexpr const char* BAD_JSON =
    "Invalid data; couldn't parse JSON object, array, or value.";
inline constexpr const char* BAD_PATCH =
    "Invalid data; couldn't parse JSON object. Are you sending a JSON object with valid key "
    "names?";
// A position goes between this prefix, which ends in a space, and the suffix, which brings its own
// full stop: 1:2 gives "beginning at 1:2. Key value can't be empty".
inline constexpr const char* BAD_KEY_PREFIX = "Invalid data; couldn't parse key beginning at ";
inline constexpr const char* BAD_KEY_SUFFIX =
    ". Key value can't be empty or contain $ # [ ] / or .";
// CheckUrlKey gives this one text for an empty key, for invalid UTF-8 and for a forbidden byte.
inline constexpr const char* BAD_PATH_TOKEN = "Invalid path: Invalid token in path";
// The 32 is plain text that repeats MAX_DEPTH; nothing ties the two, so they must change together.
inline constexpr const char* PATH_TOO_DEEP =
    "Invalid path: Path specified exceeds the maximum depth that can be written (32).";
// The 768 repeats MAX_KEY_BYTES, which CheckUrlKey holds against a single key.
inline constexpr const char* KEY_TOO_LONG =
    "Invalid path: Path specified exceeds the maximum length that can be written (768 bytes).";
inline constexpr const char* WRITE_TOO_BIG =
    "Data to write exceeds the maximum size that can be modified with a single request.";
inline constexpr const char* PERMISSION_DENIED = "Permission denied";
inline constexpr const char* BAD_AUTH = "Could not parse auth token.";
// Also the answer to valid JSON that is not a string, and to a child path that is empty, too deep
// or has a bad key.
inline constexpr const char* ORDER_BY_NOT_JSON = "orderBy must be a valid JSON encoded path";
inline constexpr const char* ORDER_BY_MISSING =
    "orderBy must be defined when other query parameters are defined";
// Applies to $key order only: a bound of 5 gets this, "5" in quotes does not.
inline constexpr const char* KEY_BOUND_NOT_STRING =
    "Provided key index type is invalid, must be string";
// Given for objects, arrays and text that does not parse; null counts as a primitive.
inline constexpr const char* BOUND_NOT_PRIMITIVE =
    "Constraint index field must be a JSON primitive";
inline constexpr const char* BOTH_LIMITS =
    "Only one of limitToFirst and limitToLast may be specified";
inline constexpr const char* EQUAL_TO_WITH_RANGE =
    "equalTo cannot be specified in addition to startAfter, startAt, endAt, or endBefore";
inline constexpr const char* QUERY_ON_WRITE =
    "Querying related parameters not supported on this request type";
// Also the answer when a shallow query lacks limitToFirst, even if startAfter is its only
// parameter.
inline constexpr const char* SHALLOW_WITH_QUERY =
    "Mixing 'shallow' and querying parameters is not supported";
inline constexpr const char* SHALLOW_NOT_BOOL = "shallow must be either true or false";
// Our own texts, where the hosted database's are not known.
inline constexpr const char* BAD_METHOD_OVERRIDE =
    "Invalid method override: only a POST may carry one, and only of PUT, PATCH or DELETE.";
inline constexpr const char* BAD_SERVER_VALUE =
    "Invalid data; a server value must be {\".sv\": \"timestamp\"} or {\".sv\": "
    "{\"increment\": number}}, with no other keys beside \".sv\".";
inline constexpr const char* BAD_INCREMENT =
    "Invalid data; the increment leaves a number that cannot be stored.";
// The 15min repeats MAX_READ_TIMEOUT_MS and must follow it.
inline constexpr const char* BAD_TIMEOUT =
    "Invalid timeout: a number followed by ms, s or min, above zero and at most 15min.";
inline constexpr const char* READ_TIMED_OUT = "The read did not finish within its timeout.";
// The names repeat those ParseWriteSizeLimit compares, which it matches in lower case only.
inline constexpr const char* BAD_WRITE_SIZE_LIMIT =
    "Invalid writeSizeLimit: one of tiny, small, medium, large or unlimited.";
inline constexpr const char* STREAM_OPTION =
    "print, shallow and format cannot be used with an event stream";
inline constexpr const char* STORAGE_FAILED = "Internal error: the write could not be stored.";

}  // namespace dbserver::msg
