/*
 * Turns the program's arguments into a CommandLine by way of a single flag table, which also
 * yields the help text. Table binds each value flag to a field of the CommandLine it is given, so
 * parsing writes straight into that object and a Flags value must not outlive it. Parse fills a
 * fresh object first and only then compares fields with one another, since flags may come in any
 * order. A refused value leaves a message in the caller's error string and no CommandLine is
 * returned.
 */
#include "dbserver/CommandLine.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/engine/Flags.h"

namespace dbserver {

namespace {

using engine::Flags;

// The largest number a 16-bit TCP port can hold. It is unsigned long long to match the count that
// ParseCount fills, and small enough that the cast to int in ParsePort loses nothing.
constexpr unsigned long long MAX_PORT = 65535;

// Leaves port as it was when the text is refused, so a bad value never half-changes the options.
// Zero is accepted on purpose: it asks the system for a free port.
bool ParsePort(std::string_view text, int& port) {
    unsigned long long n = 0;
    if (!Flags::ParseCount(text, 0, MAX_PORT, n)) return false;
    port = static_cast<int>(n);
    return true;
}

// Built from MAX_PORT so that the advice in the messages for --listen and --port cannot drift from
// the range ParsePort enforces.
std::string PortChoices() {
    return "choose a whole number from 0 to " + std::to_string(MAX_PORT);
}

// Every flag of the server, its values taken into `c`.
Flags Table(CommandLine& c) {
    // The lambdas below keep this reference, and other entries are handed fields of the same
    // object, so c must stay alive and in place for as long as the returned table is used.
    ServerOptions& o = c.options;
    const std::string limits = "Limits (a request past one is refused or its connection closed):";
    return Flags(
        "usage: grainfit-db --listen HOST:PORT --data DIR [--rules FILE] [--secret-file FILE]\n"
        "                   [--web DIR]",
        {
            {"--listen", "H:P",
             "address and port to listen on; port 0 picks a free one\n"
             "(default 127.0.0.1:9000)",
             [&o](const std::string& v, std::string& error) {
                 // Searches from the right because an IPv6 address has colons of its own: in
                 // "[::1]:9000" the last colon is at index 5, giving host "[::1]" and port "9000".
                 // A colon at index 0, as in ":9000", means the host is missing and is refused.
                 const std::size_t colon = v.rfind(':');
                 if (colon == std::string::npos || colon == 0) {
                     error = "--listen needs HOST:PORT, not \"" + v + "\"";
                     return false;
                 }
                 std::string host = v.substr(0, colon);
                 // Brackets only set an IPv6 address apart from its port, so "[::1]" is kept as
                 // "::1". The size test leaves a bare "[]" alone instead of turning it into an
                 // empty host.
                 if (host.size() > 2 && host.front() == '[' && host.back() == ']')
                     host = host.substr(1, host.size() - 2);
                 if (!ParsePort(std::string_view(v).substr(colon + 1), o.port)) {
                     error = "bad port in --listen \"" + v + "\": " + PortChoices();
                     return false;
                 }
                 // Stored only after the port has parsed, so a refused --listen changes neither
                 // field. These are the same two fields that --host and --port set.
                 o.host = host;
                 return true;
             }},
            {"--host", "H", "the address alone",
             Flags::KeepNonEmpty("--host", "an address", o.host)},
            {"--port", "P", "the port alone",
             [&o](const std::string& v, std::string& error) {
                 if (!ParsePort(v, o.port)) {
                     error = "bad port \"" + v + "\": " + PortChoices();
                     return false;
                 }
                 return true;
             }},
            {"--data", "DIR",
             "folder that keeps the data: database.sqlite, and signing.key,\n"
             "which signs the players' sign-in tokens (made 0700 when missing;\n"
             "default: memory only, and every token ends with the run)",
             Flags::KeepNonEmpty("--data", "a folder", o.dataDir)},
            {"--rules", "FILE",
             "rules file, enforced over any the owner put (kept as DIR/rules.json);\n"
             "without both, the game's own rules: anyone reads Config and\n"
             "Leaderboard, a player writes their own record, the owner the rest",
             Flags::Keep(o.rulesFile)},
            {"--secret-file", "FILE", "the owner's secret (first line): auth= it passes every rule",
             Flags::Keep(c.secretFile)},
            {"--seed-config", "FILE", "a JSON document stored at /Config when the data holds none",
             Flags::Keep(c.seedConfig)},
            {"--web", "DIR",
             "serve the files of DIR (the browser game) on the same address:\n"
             "a path that is neither REST (.json) nor sign-in (/graph) is a file\n"
             "under DIR, \"/\" its index.html",
             [&o](const std::string& v, std::string& error) {
                 struct stat st {};
                 std::string why;
                 // The order matters: st_mode means something only once stat has succeeded. stat
                 // follows symbolic links, so a link to a folder is accepted, and webDir is set
                 // only when no test objects.
                 if (v.empty())
                     why = "--web needs a folder, not \"\"";
                 else if (stat(v.c_str(), &st) != 0)
                     why = "--web \"" + v + "\": " + std::strerror(errno);
                 else if (!S_ISDIR(st.st_mode))
                     why = "--web \"" + v + "\" is not a folder";
                 else
                     o.webDir = v;
                 if (!why.empty()) error = why;
                 return why.empty();
             }},
            {"--version", "", "print the version and exit", Flags::Set(c.version)},
            {"--help", "", "print this help and exit", Flags::Set(c.help), "-h"},
            {"--max-body", "BYTES", "largest request body (default 1048576); larger: 413",
             Flags::Count("--max-body", 1, 1ull << 40, o.maxWriteBytes), "", limits},
            {"--max-values", "N", "most values in one write's body (default 10000); more: 413",
             Flags::Count("--max-values", 1, 1ull << 32, o.router.maxBodyValues)},
            {"--max-connections", "N", "open connections, streams included (default 20000)",
             Flags::Count("--max-connections", 1, 1000000, o.maxConnections)},
            {"--max-per-address", "N",
             "open connections from one address, loopback exempt\n"
             "(default 64; 0: no limit)",
             Flags::Count("--max-per-address", 0, 1000000, o.maxPerAddress)},
            {"--idle-timeout", "SECONDS", "a silent connection is closed (default 30)",
             Flags::Count("--idle-timeout", 1, 86400, o.idleTimeoutSeconds)},
            {"--body-timeout", "SECONDS",
             "a request body must arrive whole within this (default 60)",
             Flags::Count("--body-timeout", 1, 86400, o.bodyTimeoutSeconds)},
            {"--head-timeout", "SECONDS",
             "a request head must arrive whole within this, counted from\n"
             "the connection or the last answer (default 30)",
             Flags::Count("--head-timeout", 1, 86400, o.headTimeoutSeconds)},
            {"--threads", "N", "event loops serving the connections (default 8)",
             Flags::Count("--threads", 1, 256, o.threads)},
            {"--workers", "N", "requests worked on at once (default 64)",
             Flags::Count("--workers", 1, 1024, o.workers)},
            {"--keep-alive-ms", "MS",
             "an idle event stream hears a keep-alive this often (default 30000)",
             [&o](const std::string& v, std::string& error) {
                 // The option is a chrono duration, which Count cannot fill, so the number lands
                 // in a local first. Count returns a checker, called here at once with v; it
                 // enforces 10 to 3600000 ms and words the error itself.
                 unsigned long long ms = 0;
                 if (!Flags::Count("--keep-alive-ms", 10, 3600000, ms)(v, error)) return false;
                 o.stream.keepAlive = std::chrono::milliseconds(ms);
                 return true;
             }},
        },
        "Players sign in under /graph: POST /graph/login, GET /graph/me, GET /graph/ID/picture.\n");
}

}  // namespace

namespace {

// Whether `inner` is `outer` or lies below it, as the file system resolves both today.
bool Within(const std::string& inner, const std::string& outer) {
    // Both paths are made absolute with links resolved, so a link or ".." cannot hide that one
    // lies in the other. weakly_canonical also takes paths whose last parts do not exist yet, such
    // as a data folder still to be made.
    std::error_code ec;
    const auto in = std::filesystem::weakly_canonical(inner, ec);
    if (ec) return false;
    const auto out = std::filesystem::weakly_canonical(outer, ec);
    if (ec) return false;
    auto i = in.begin();
    // Compares whole path components, not characters: with outer "/srv/web", "/srv/web/data"
    // matches all of outer's parts and is within, while "/srv/website" differs at the third part
    // and is not. Equal paths count as within.
    for (auto o = out.begin(); o != out.end(); ++o, ++i) {
        if (o->empty()) continue;  // the trailing separator of a folder
        if (i == in.end() || *i != *o) return false;
    }
    return true;
}

}  // namespace

std::optional<CommandLine> CommandLine::Parse(const std::vector<std::string>& args,
                                              std::string& error) {
    CommandLine c;
    // The table is a temporary that is gone when this statement ends, so nothing refers to c by
    // the time it is returned.
    if (!Table(c).Parse(args, error)) return std::nullopt;
    // The served folder must not hold the database, the signing key or the owner's secret.
    const std::string& web = c.options.webDir;
    // An empty dataDir means memory only, so there is no folder to protect. The test runs one way:
    // --web /srv with --data /srv/db is refused, while --data /srv with --web /srv/web passes.
    if (!web.empty() && !c.options.dataDir.empty() && Within(c.options.dataDir, web)) {
        error = "--web \"" + web + "\" holds the data folder \"" + c.options.dataDir +
                "\": its database and signing key would be served; keep them apart";
        return std::nullopt;
    }
    if (!web.empty() && !c.secretFile.empty() && Within(c.secretFile, web)) {
        error = "--web \"" + web + "\" holds the secret file \"" + c.secretFile +
                "\": it would be served; keep them apart";
        return std::nullopt;
    }
    return c;
}

// Help needs only the table's text, but Table must have an object to bind its flags to, hence the
// throwaway one.
std::string CommandLine::Usage() {
    CommandLine unused;
    return Table(unused).Help();
}

}  // namespace dbserver
