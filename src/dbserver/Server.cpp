/*
 * Assembles the running server from its parts and takes it apart again. Server::Start checks the
 * options, prepares the data folder, picks the rules through LoadRules, then opens the database
 * and builds the layers on top, with the HTTP layer last. The layers are handed references to one
 * another, so the order in Start and the reverse order in Stop both matter.
 */
#include "dbserver/Server.h"

#include <fstream>
#include <optional>
#include <sstream>

#include "dbserver/DataFolder.h"
#include "dbserver/HttpLayer.h"
#include "dbserver/WebFolder.h"

namespace dbserver {

namespace {

// Binary mode keeps the bytes as they are, so reported positions fit the file. An empty file
// succeeds with empty text, which the rules parser then refuses.
bool ReadFile(const std::string& file, std::string& text) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return !in.bad();
}

// The rules in force at start: --rules FILE, else those the owner put before, else the game's.
std::optional<Rules> LoadRules(const ServerOptions& options, std::string& error) {
    const LogFn& log = options.router.log;
    std::string stored;
    std::optional<std::string> kept;
    if (!options.dataDir.empty()) {
        kept = ReadRulesFile(options.dataDir, stored);
        // stored doubles as the error channel: no result with text in it is a failure, no result
        // without text means no rules were kept. A failure stops the start even when --rules names
        // another file.
        if (!kept && !stored.empty()) {
            error = stored;
            return std::nullopt;
        }
    }
    const std::string keptName = options.dataDir + "/" + RULES_FILE;
    std::string file = options.rulesFile, text;
    if (!file.empty()) {
        if (!ReadFile(file, text)) {
            error = "cannot read the rules file " + file;
            return std::nullopt;
        }
        if (kept && log) log("dbserver: --rules " + file + " is enforced, not " + keptName);
    } else if (kept) {
        file = keptName;
        text = std::move(*kept);
    } else {
        if (log) log("dbserver: no --rules: enforcing the game's built-in rules");
        return Rules::Game();
    }
    auto rules = Rules::Parse(text, error);
    if (!rules) {
        // Gives the usual FILE:LINE:COLUMN: problem form.
        error = file + ":" + error;
        return std::nullopt;
    }
    if (log) log("dbserver: enforcing the rules in " + file);
    return rules;
}

}  // namespace

// Any early return after s exists destroys it, and the destructor's Stop copes with parts not yet
// built.
std::unique_ptr<Server> Server::Start(ServerOptions options, std::string& error) {
    if (options.port < 0 || options.port > 65535) {
        error = "port " + std::to_string(options.port) + " is out of range";
        return nullptr;
    }
    std::unique_ptr<WebFolder> web;
    if (!options.webDir.empty() && !(web = WebFolder::Open(options.webDir, error))) return nullptr;
    const bool inMemory = options.dataDir.empty();
    if (!inMemory && (!MakeDataFolder(options.dataDir, error) ||
                      !MakeDatabasePrivate(options.dataDir, options.router.log, error)))
        return nullptr;
    auto rules = LoadRules(options, error);
    if (!rules) return nullptr;
    std::unique_ptr<Server> s(new Server());
    // The database first: its lock keeps a second server off the folder, key included.
    s->db_ = Database::Open(inMemory ? ":memory:" : options.dataDir + "/" + DATABASE_FILE,
                            options.router.log, error);
    if (!s->db_) return nullptr;
    // Players' tokens are signed with a key of their own, never the owner's secret, and one
    // kept with the data, so a sign-in lasts as long as the player's record does.
    auto key = inMemory ? RandomSigningKey(error)
                        : LoadOrCreateSigningKey(options.dataDir, options.router.log, error);
    if (!key) return nullptr;
    s->tokens_ = std::make_unique<Tokens>(std::move(*key));
    options.router.adminSecret = options.secret;
    // The folder name is copied into the callback, because options ends with this function. In
    // memory, keepRules stays as the caller set it.
    if (!inMemory)
        options.router.keepRules = [dir = options.dataDir](const std::string& text,
                                                           std::string& why) {
            return KeepRulesFile(dir, text, why);
        };
    // A verifier supplied by the caller is kept. The default one holds a plain pointer to tokens_,
    // which Stop does not reset.
    if (!options.router.verifyToken)
        options.router.verifyToken = [t = s->tokens_.get()](std::string_view token) {
            return t->Verify(token);
        };
    // The hooks above must be set first, since the router receives its options here.
    s->router_ = std::make_unique<Router>(*s->db_, std::move(*rules), options.router);
    s->graph_ = std::make_unique<Graph>(*s->db_, *s->tokens_, options.router.log);
    s->hub_ = std::make_unique<StreamHub>(*s->router_, options.stream, options.router.log);
    // The observer holds a plain pointer to the hub, so Stop has to detach it before the hub goes.
    s->db_->Observe([hub = s->hub_.get()](const std::vector<Write>& writes, const Path* at) {
        hub->OnChange(writes, at);
    });
    s->web_ = std::move(web);
    s->http_ = std::make_unique<HttpLayer>(*s->router_, *s->graph_, *s->hub_, *s->db_, options,
                                           s->web_.get());
    s->host_ = options.host;
    s->port_ = s->http_->Start(options.host, options.port, error);
    if (s->port_ == 0) return nullptr;
    return s;
}

std::string Server::IssueToken(std::string_view uid) const {
    return tokens_->Issue(uid);
}

std::string Server::Url() const {
    bool v6 = host_.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

// HTTP goes first so that no request reaches a part being destroyed, and the database last because
// the others refer to it. A second call does nothing, which lets the destructor follow an explicit
// Stop. Data must not be called afterwards, as db_ is then empty.
void Server::Stop() {
    if (http_) http_->Stop();
    http_.reset();
    if (db_) db_->Observe(nullptr);
    hub_.reset();
    router_.reset();
    graph_.reset();
    web_.reset();
    db_.reset();
}

Server::~Server() {
    Stop();
}

}  // namespace dbserver
