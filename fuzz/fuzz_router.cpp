// Whole requests through the router, over a fresh in-memory database with the game's rules.
// The input, line by line: method, path, query ("a=b&c=d", already decoded), header lines
// ("Name: value") up to an empty line, then the body. "TOKEN_A" anywhere reads as player A's
// valid token and "OWNER" as the owner's secret, so the fuzzer reaches signed-in paths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "dbserver/Database.h"
#include "dbserver/Router.h"
#include "dbserver/Tokens.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

const dbserver::Tokens& Signer() {
    static const dbserver::Tokens tokens(std::string(64, 'f'));
    return tokens;
}

const std::string& RulesText() {
    static const std::string text = [] {
        std::ifstream in(GRAINFIT_RESOURCES "/rules.json");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    return text;
}

std::string Expand(std::string_view in) {
    static const std::string tokenA = Signer().Issue("A");
    std::string out;
    for (size_t i = 0; i < in.size();) {
        if (in.substr(i, 7) == "TOKEN_A") {
            out += tokenA, i += 7;
        } else if (in.substr(i, 5) == "OWNER") {
            out += "fuzz-owner", i += 5;
        } else {
            out += in[i++];
        }
    }
    return out;
}

std::string_view NextLine(std::string_view& text) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    dbserver::Request r;
    r.method = std::string(NextLine(text));
    r.path = Expand(NextLine(text));
    std::string_view query = NextLine(text);
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
        size_t eq = pair.find('=');
        r.params.emplace(std::string(pair.substr(0, eq)),
                         eq == std::string_view::npos ? "" : Expand(pair.substr(eq + 1)));
    }
    for (std::string_view line = NextLine(text); !line.empty(); line = NextLine(text)) {
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = line.substr(0, colon), value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        if (SameNoCase(name, "Authorization")) r.authorization = Expand(value);
        if (SameNoCase(name, "X-HTTP-Method-Override")) r.methodOverride = std::string(value);
        if (SameNoCase(name, "if-match")) r.ifMatch = std::string(value);
        if (SameNoCase(name, "X-Firebase-ETag")) r.wantETag = value == "true";
    }
    r.body = std::string(text);

    std::string error;
    auto db = dbserver::Database::Open(":memory:", nullptr, error);
    Check(db != nullptr);
    auto rules = dbserver::Rules::Parse(RulesText(), error);
    Check(rules.has_value());
    dbserver::RouterOptions options;
    options.adminSecret = "fuzz-owner";
    options.verifyToken = [](std::string_view token) { return Signer().Verify(token); };
    const dbserver::Router router(*db, std::move(*rules), options);
    Check(db->Apply(
        {{{"Leaderboard", "A"}, {{"FbId", "A"}, {"Score", 5}}}, {{"Config"}, {{"version", 1}}}},
        error));

    const auto early = router.Admit(r);
    const dbserver::Response answer = router.Handle(r);
    Check(answer.status != 500);  // nothing a request holds may break the server
    // What the check before the body refuses for want of a right, the whole request refuses.
    if (early && early->status == 401) Check(answer.status >= 400);
    if (answer.status == 204) {
        Check(answer.body.empty());
    } else {
        Check(dbserver::ParseJson(answer.body).has_value());
    }
    if (answer.status >= 400 && answer.status != 412)  // a 412 carries the current value
        Check(dbserver::ParseJson(answer.body)->contains("error"));
    return 0;
}
