// Query parameters as a request brings them (one "name=value" a line, already decoded): parsed,
// run over a small tree, never a crash, and the answer within its limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dbserver/Query.h"
#include "dbserver/RequestLimits.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}

// Parsed once and shared by every input. Keys mix whole numbers, text and "0x", and Score is a
// number, a string, null, an object or missing, so ordering and filtering meet unlike values.
const dbserver::Json& Tree() {
    static const dbserver::Json tree = dbserver::Json::parse(R"({
        "-1": {"Score": 5, "FbId": "a"}, "2": {"Score": 7.5, "FbId": "2"}, "10": true,
        "a": {"Score": "x"}, "b": {"Score": null}, "c": {"Score": {"deep": 1}}, "d": false,
        "e": 3, "f": "text", "0x": {"Score": -1e300}})");
    return tree;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    dbserver::Params params;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // With no newline left, end is npos and end + 1 would wrap to 0, removing nothing and
        // looping forever; taking the whole rest ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        size_t eq = line.find('=');
        // Only the first '=' splits: "a=b=c" gives name "a" and value "b=c", and a line without
        // one is a name with an empty value.
        params.emplace(std::string(line.substr(0, eq)),
                       eq == std::string_view::npos ? "" : std::string(line.substr(eq + 1)));
    }
    for (const auto& [name, value] : params) {
        if (name == "timeout")
            if (auto ms = dbserver::ParseTimeout(value))
                Check(*ms > 0 && *ms <= dbserver::MAX_READ_TIMEOUT_MS);
        if (name == "writeSizeLimit") (void)dbserver::ParseWriteSizeLimit(value);
    }
    (void)dbserver::HasQueryParams(params);

    dbserver::Query q;
    if (dbserver::ParseQuery(params, q).empty()) {
        (void)dbserver::RequiredIndex(q);
        const dbserver::Json answer = dbserver::RunQuery(&Tree(), q);
        Check(answer.is_object() && answer.size() <= Tree().size());
        if (q.limitToFirst) Check(answer.size() <= static_cast<size_t>(*q.limitToFirst));
        if (q.limitToLast) Check(answer.size() <= static_cast<size_t>(*q.limitToLast));
        // A query may drop children but not invent them: each key of the answer must exist in the
        // tree.
        for (auto it = answer.begin(); it != answer.end(); ++it) Check(Tree().contains(it.key()));
    }
    if (dbserver::ParseShallowQuery(params, q).empty()) {
        const dbserver::Json answer = dbserver::RunShallowQuery(&Tree(), q);
        // limitToFirst is dereferenced without a test, so an accepted shallow query has to carry a
        // limit.
        Check(answer.is_object() && answer.size() <= static_cast<size_t>(*q.limitToFirst));
        for (const auto& v : answer) Check(v == true);
    }
    return 0;
}
