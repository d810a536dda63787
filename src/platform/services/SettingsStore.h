// The persistent key-value settings store: integers and texts on SQLite in the player's data folder.
// Reads come from memory; Flush is a durable commit; Close commits what is left.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace engine {

class SettingsStore {
public:
    using Value = std::variant<int, std::string>;

    SettingsStore() = default;
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Opens or creates the store at `path`. A file that is not a readable store is moved aside
    // (kept, never deleted), logged and replaced by an empty store. Returns false when no file could
    // be used; the store then lives in memory only.
    bool Open(const std::string& path);
    bool IsOpen() const { return db != nullptr; }
    const std::string& Path() const { return path; }
    // Where a damaged store was moved on open; empty when none was.
    const std::string& MovedAsideTo() const { return movedAside; }

    int GetInt(std::string_view key, int fallback) const;  // fallback when absent or a text
    std::string GetString(std::string_view key, const std::string& fallback) const;
    bool HasKey(std::string_view key) const { return values.find(key) != values.end(); }
    void SetInt(std::string_view key, int value);
    void SetString(std::string_view key, std::string value);
    // Commits every write since the last flush; false (and logged) when the commit failed.
    bool Flush();
    void Close();
    const std::map<std::string, Value, std::less<>>& All() const { return values; }

private:
    bool OpenFile(std::string& error);
    bool LoadAll(std::string& error);
    void CloseDb();
    void Set(std::string_view key, Value v);

    sqlite3* db = nullptr;
    std::string path, movedAside;
    std::map<std::string, Value, std::less<>> values;
    std::set<std::string, std::less<>> dirty;
};

}  // namespace engine
