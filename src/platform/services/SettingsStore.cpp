#include "platform/services/SettingsStore.h"

#include <sqlite3.h>

#include <filesystem>

#include "platform/services/Log.h"

namespace engine {

namespace fs = std::filesystem;

namespace {
bool Exec(sqlite3* db, const char* sql, std::string& error) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
    error = msg ? msg : sqlite3_errmsg(db);
    sqlite3_free(msg);
    return false;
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
}  // namespace

SettingsStore::~SettingsStore() { Close(); }

bool SettingsStore::Open(const std::string& file) {
    Close();
    path = file;
    movedAside.clear();
    values.clear();
    dirty.clear();
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);

    std::string error;
    if (OpenFile(error) && LoadAll(error)) return true;
    CloseDb();
    values.clear();
    if (fs::exists(path, ec)) {
        movedAside = MoveAside(path);
        Log::Error("Settings store " + path + " is unreadable (" + error + "); " +
                   (movedAside.empty() ? "it could not be moved aside" : "moved aside to " + movedAside) +
                   "; starting from defaults");
    }
    if (OpenFile(error) && LoadAll(error)) return true;
    CloseDb();
    Log::Error("Settings store " + path + " cannot be created (" + error + "); settings last this run only");
    return false;
}

bool SettingsStore::OpenFile(std::string& error) {
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "out of memory";
        return false;
    }
    sqlite3_busy_timeout(db, 2000);
    // WAL with FULL sync: each commit is on disk before Flush returns, and a killed process leaves
    // a journal that the next open replays.
    return Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", error) &&
           Exec(db, "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;",
                error);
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
            case SQLITE_INTEGER: values[k] = static_cast<int>(sqlite3_column_int64(st, 1)); break;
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
    if (it == values.end())
        values.emplace(std::string(key), std::move(v));
    else
        it->second = std::move(v);
    dirty.emplace(key);
}

void SettingsStore::SetInt(std::string_view key, int value) { Set(key, value); }
void SettingsStore::SetString(std::string_view key, std::string value) { Set(key, std::move(value)); }

bool SettingsStore::Flush() {
    if (dirty.empty()) return true;
    if (!db) return false;  // in-memory store: nothing to commit to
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
        Log::Error("Settings store: commit failed (" + error + "); will retry on the next flush");
        return false;
    }
    dirty.clear();
    return true;
}

void SettingsStore::CloseDb() {
    if (db) sqlite3_close(db);
    db = nullptr;
}

void SettingsStore::Close() {
    if (db) Flush();
    CloseDb();
}

}  // namespace engine
