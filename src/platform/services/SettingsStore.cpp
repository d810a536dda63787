#include "platform/services/SettingsStore.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <limits>

#include "platform/services/Log.h"

namespace engine {

namespace fs = std::filesystem;

namespace {
constexpr const char* CREATE_TABLE =
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;";

bool Exec(sqlite3* db, const char* sql, std::string& error) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
    error = msg ? msg : sqlite3_errmsg(db);
    sqlite3_free(msg);
    return false;
}

// Puts a file's (or a folder's) content on disk.
bool SyncPath(const std::string& path, bool folder) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0) return false;
    const bool ok = (folder ? fsync(fd) : fdatasync(fd)) == 0;
    close(fd);
    return ok;
}

void RemoveWithJournals(const std::string& file) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(file + suffix, ec);
}

// A new store is built whole under another name without a sync, put on disk with one and renamed
// into place, with one more for its folder: a crash leaves no store or an empty, sound one, and a
// first start pays two syncs where SQLite's own creation in WAL mode pays nine.
void CreateEmptyStore(const std::string& path, const fs::path& folder) {
    const std::string temp = path + ".new";
    RemoveWithJournals(temp);
    sqlite3* db = nullptr;
    std::string error;
    bool ok = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr) == SQLITE_OK &&
              Exec(db, "PRAGMA synchronous=OFF; PRAGMA journal_mode=WAL;", error) &&
              Exec(db, CREATE_TABLE, error);
    // Closing moves the table into the file and removes its WAL; nothing of it is synced yet.
    ok = sqlite3_close(db) == SQLITE_OK && ok;
    std::error_code ec;
    if (ok && SyncPath(temp, false)) {
        fs::rename(temp, path, ec);
        if (!ec) SyncPath(folder.empty() ? "." : folder.string(), true);
    }
    // Whatever failed, the usual open below creates the store or says why it cannot.
    if (!ok || ec) RemoveWithJournals(temp);
}

// Keeps a damaged file (and its journal files) under a new name so nothing is thrown away.
std::string MoveAside(const std::string& path) {
    std::error_code ec;
    std::string target;
    for (int n = 1;; ++n) {
        target = path + ".damaged-" + std::to_string(n);
        if (!fs::exists(target, ec)) break;
    }
    fs::rename(path, target, ec);
    if (ec) return {};
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        if (fs::exists(path + suffix, ec)) fs::rename(path + suffix, target + suffix, ec);
    return target;
}

// Both the file and its folder: WAL needs to create its journal files beside the store.
bool Writable(const std::string& file, const fs::path& folder) {
    const std::string dir = folder.empty() ? "." : folder.string();
    return access(file.c_str(), W_OK) == 0 && access(dir.c_str(), W_OK) == 0;
}

// A path as the path part of an SQLite file: URI.
std::string UriPath(const std::string& path) {
    static const char* HEX = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

bool HasSettingsTable(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name='settings';", -1, &st,
                           nullptr) != SQLITE_OK)
        return false;
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
}
}  // namespace

SettingsStore::~SettingsStore() { Close(); }

bool SettingsStore::Open(const std::string& file, Access access) {
    Close();
    path = file;
    movedAside.clear();
    values.clear();
    dirty.clear();
    readOnly = failureLogged = false;
    commits = 0;
    commitSeconds = 0;
    std::error_code ec;
    const fs::path folder = fs::path(path).parent_path();
    // The store keeps the sign-in token: a folder made here is the player's alone.
    if (!folder.empty() && !fs::exists(folder, ec) && fs::create_directories(folder, ec))
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    bool exists = fs::exists(path, ec);
    if (!exists && access != Access::ReadOnly && !ec) {
        CreateEmptyStore(path, folder);
        exists = fs::exists(path, ec);
    }

    std::string error;
    if (access == Access::ReadOnly || (exists && !Writable(path, folder))) {
        readOnly = true;
        if (exists && OpenReadOnly(error)) {
            Log::Warn("Settings store " + path + " cannot be written; it is read, and changes will not be kept");
            return true;
        }
        CloseDb();
        values.clear();
        Log::Error("Settings store " + path + (exists ? " cannot be read (" + error + ")" : " does not exist") +
                   " and cannot be written; settings last this run only");
        return false;
    }
    if (OpenFile(false, false, error) && LoadAll(error)) {
        KeepPrivate();
        return true;
    }
    CloseDb();
    values.clear();
    if (fs::exists(path, ec)) {
        movedAside = MoveAside(path);
        Log::Error("Settings store " + path + " is unreadable (" + error + "); " +
                   (movedAside.empty() ? "it could not be moved aside" : "moved aside to " + movedAside) +
                   "; starting from defaults");
    }
    if (OpenFile(false, false, error) && LoadAll(error)) {
        KeepPrivate();
        return true;
    }
    CloseDb();
    Log::Error("Settings store " + path + " cannot be created (" + error + "); settings last this run only");
    return false;
}

void SettingsStore::KeepPrivate() const {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    if (ec) Log::Warn("Settings store " + path + ": cannot make it private (" + ec.message() + ")");
}

bool SettingsStore::OpenReadOnly(std::string& error) {
    // A plain read-only open reads a journal left by a crash; without a writable folder SQLite
    // cannot open a WAL store that way, and an immutable open reads the main file alone.
    if (OpenFile(true, false, error) && LoadAll(error)) return true;
    CloseDb();
    values.clear();
    return OpenFile(true, true, error) && LoadAll(error);
}

bool SettingsStore::OpenFile(bool readOnlyFile, bool immutable, std::string& error) {
    const std::string name = immutable ? "file:" + UriPath(path) + "?immutable=1" : path;
    const int flags = readOnlyFile ? SQLITE_OPEN_READONLY | (immutable ? SQLITE_OPEN_URI : 0)
                                   : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(name.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "out of memory";
        return false;
    }
    // Short: a commit that finds the file locked is retried next frame instead of stalling this one.
    sqlite3_busy_timeout(db, 100);
    if (readOnlyFile) return true;
    // WAL with FULL sync: each commit is on disk when it returns, and a killed process leaves
    // a journal that the next open replays.
    return Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", error) &&
           Exec(db, CREATE_TABLE, error);
}

bool SettingsStore::LoadAll(std::string& error) {
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check;", -1, &check, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    const bool stepped = sqlite3_step(check) == SQLITE_ROW;
    const std::string verdict =
        stepped && sqlite3_column_text(check, 0) ? reinterpret_cast<const char*>(sqlite3_column_text(check, 0)) : "";
    sqlite3_finalize(check);
    if (verdict != "ok") {
        error = verdict.empty() ? sqlite3_errmsg(db) : verdict;
        return false;
    }
    // A read-only store could not create its table: an empty file simply holds nothing yet.
    if (readOnly && !HasSettingsTable(db)) return true;

    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, value FROM settings;", -1, &st, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (!k) continue;
        switch (sqlite3_column_type(st, 1)) {
            case SQLITE_INTEGER: {
                const sqlite3_int64 v = sqlite3_column_int64(st, 1);
                if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
                    Log::Warn(std::string("Settings store: ignoring key ") + k + ": its number " + std::to_string(v) +
                              " does not fit an int");
                    break;
                }
                values[k] = static_cast<int>(v);
                break;
            }
            case SQLITE_TEXT: values[k] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))); break;
            default: Log::Warn(std::string("Settings store: ignoring key ") + k + " with a value of unknown type");
        }
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

int SettingsStore::GetInt(std::string_view key, int fallback) const {
    auto it = values.find(key);
    if (it == values.end()) return fallback;
    const int* v = std::get_if<int>(&it->second);
    return v ? *v : fallback;
}

std::string SettingsStore::GetString(std::string_view key, const std::string& fallback) const {
    auto it = values.find(key);
    if (it == values.end()) return fallback;
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : fallback;
}

void SettingsStore::Set(std::string_view key, Value v) {
    auto it = values.find(key);
    if (it == values.end()) {
        values.emplace(std::string(key), std::move(v));
    } else {
        if (it->second == v) return;  // already stored or already due: nothing new to commit
        it->second = std::move(v);
    }
    dirty.emplace(key);
}

void SettingsStore::SetInt(std::string_view key, int value) { Set(key, value); }
void SettingsStore::SetString(std::string_view key, std::string value) { Set(key, std::move(value)); }

bool SettingsStore::Flush() {
    if (frameCommits) return dirty.empty() || KeepsChanges();
    return CommitPending();
}

bool SettingsStore::CommitPending() {
    if (dirty.empty()) return true;
    if (!KeepsChanges()) return false;  // in memory or read-only: nothing to commit to
    const auto started = std::chrono::steady_clock::now();
    std::string error;
    sqlite3_stmt* st = nullptr;
    bool ok = Exec(db, "BEGIN IMMEDIATE;", error) &&
              sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?);", -1, &st,
                                 nullptr) == SQLITE_OK;
    for (auto it = dirty.begin(); ok && it != dirty.end(); ++it) {
        const Value& v = values.at(*it);
        sqlite3_bind_text(st, 1, it->c_str(), -1, SQLITE_TRANSIENT);
        if (const int* i = std::get_if<int>(&v))
            sqlite3_bind_int(st, 2, *i);
        else
            sqlite3_bind_text(st, 2, std::get<std::string>(v).c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    if (!ok && error.empty()) error = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    if (ok) ok = Exec(db, "COMMIT;", error);
    if (!ok) {
        std::string ignored;
        Exec(db, "ROLLBACK;", ignored);
        if (!failureLogged)
            Log::Error("Settings store: commit failed (" + error + "); the changes are kept and tried again");
        failureLogged = true;
        return false;
    }
    if (failureLogged) Log::Info("Settings store: commits succeed again");
    failureLogged = false;
    dirty.clear();
    ++commits;
    commitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return true;
}

void SettingsStore::CloseDb() {
    if (db) sqlite3_close(db);
    db = nullptr;
}

void SettingsStore::Close() {
    CommitPending();
    CloseDb();
}

}  // namespace engine
