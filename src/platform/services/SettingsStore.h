// The persistent key-value settings store: integers and texts on SQLite in the player's data folder.
// Reads come from memory. Writes are kept dirty and go to disk in one durable commit: at the end of
// the frame that made them when a frame loop drives the store, else at each Flush.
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
    // Auto opens read-only when the file or its folder cannot be written; ReadOnly always does.
    enum class Access { Auto, ReadOnly };

    SettingsStore() = default;
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Opens or creates the store at `path`. A file that is not a readable store is moved aside
    // (kept, never deleted), logged and replaced by an empty store. A healthy file that cannot be
    // written is read, never moved: its writes last this run only. Returns false when no file could
    // be used; the store then lives in memory only.
    bool Open(const std::string& path, Access access = Access::Auto);
    bool IsOpen() const { return db != nullptr; }
    bool IsReadOnly() const { return readOnly; }
    // True when writes reach the disk: a file is open and it may be written.
    bool KeepsChanges() const { return db != nullptr && !readOnly; }
    const std::string& Path() const { return path; }
    // Where a damaged store was moved on open; empty when none was.
    const std::string& MovedAsideTo() const { return movedAside; }

    int GetInt(std::string_view key, int fallback) const;  // fallback when absent or a text
    std::string GetString(std::string_view key, const std::string& fallback) const;
    bool HasKey(std::string_view key) const { return values.find(key) != values.end(); }
    void SetInt(std::string_view key, int value);
    void SetString(std::string_view key, std::string value);

    // With frame commits on (set by the frame loop's owner), Flush only asks for the commit that
    // ends the frame; otherwise it commits at once. False when the writes cannot be kept.
    bool Flush();
    void SetFrameCommits(bool on) { frameCommits = on; }
    // Commits every dirty key in one transaction. A failed commit keeps them dirty for the next
    // call and is logged once, not at every retry. True when nothing is left to write.
    bool CommitPending();
    bool HasPending() const { return !dirty.empty(); }
    int CommitCount() const { return commits; }             // successful commits since Open
    double CommitSeconds() const { return commitSeconds; }  // wall time they took, in seconds
    void Close();
    const std::map<std::string, Value, std::less<>>& All() const { return values; }

private:
    bool OpenFile(bool readOnlyFile, bool immutable, std::string& error);
    bool LoadAll(std::string& error);
    bool OpenReadOnly(std::string& error);
    void KeepPrivate() const;  // makes the file its owner's alone: it holds the sign-in token
    void CloseDb();
    void Set(std::string_view key, Value v);

    sqlite3* db = nullptr;
    std::string path, movedAside;
    std::map<std::string, Value, std::less<>> values;
    std::set<std::string, std::less<>> dirty;
    bool readOnly = false;
    bool frameCommits = false;
    bool failureLogged = false;
    int commits = 0;
    double commitSeconds = 0;
};

}  // namespace engine
