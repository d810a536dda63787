/*
 * Keeps the tree's leaves and the player profiles in two SQLite tables. Open locks the file,
 * creates the tables and prepares the statements that the write methods then share. Apply and
 * ApplyGroup run their writes inside one transaction, where ApplyOne chooses between rewriting
 * just the changed leaves and replacing the whole subtree. Load and LoadProfiles read the rows
 * back through EachRow and count those that fail their checks instead of stopping.
 */
#include "dbserver/Storage.h"

#include <sqlite3.h>

#include <map>

namespace dbserver {

namespace {

// WITHOUT ROWID stores the rows in key order, and the default collation compares bytes, so the
// rows below one path lie together and a range delete can take them.
constexpr const char* SCHEMA =
    "CREATE TABLE IF NOT EXISTS leaves(path TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID";
constexpr const char* PROFILES_SCHEMA =
    "CREATE TABLE IF NOT EXISTS profiles(id TEXT PRIMARY KEY, name TEXT NOT NULL, "
    "created_ms INTEGER NOT NULL) WITHOUT ROWID";

// Binds text that SQLite copies; the path is only ever a bound value, never SQL.
void BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

std::unique_ptr<Storage> Storage::Open(const std::string& file, std::string& error) {
    std::unique_ptr<Storage> s(new Storage());
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    // SQLite usually hands back a handle even when opening fails; it carries the message, and the
    // destructor closes it when s goes.
    if (sqlite3_open_v2(file.c_str(), &s->db_, flags, nullptr) != SQLITE_OK) {
        error = "cannot open " + file + ": " + (s->db_ ? sqlite3_errmsg(s->db_) : "out of memory");
        return nullptr;
    }
    // A locked file fails at once instead of waiting. BEGIN IMMEDIATE then forces the write lock
    // to be taken here rather than at the first write, and exclusive mode keeps it after COMMIT.
    sqlite3_busy_timeout(s->db_, 0);
    // Exclusive locking: a second server on the same file would keep a diverging copy.
    if (!s->Exec("PRAGMA locking_mode=EXCLUSIVE", error) ||
        !s->Exec("PRAGMA journal_mode=WAL", error) || !s->Exec("PRAGMA synchronous=FULL", error) ||
        !s->Exec("BEGIN IMMEDIATE", error) || !s->Exec(SCHEMA, error) ||
        !s->Exec(PROFILES_SCHEMA, error) || !s->Exec("COMMIT", error)) {
        error = file + ": " + error;
        return nullptr;
    }
    const char* deleteTree = "DELETE FROM leaves WHERE path = ?1 OR (path >= ?2 AND path < ?3)";
    const char* deleteOne = "DELETE FROM leaves WHERE path = ?1";
    const char* insert = "INSERT OR REPLACE INTO leaves(path, value) VALUES(?1, ?2)";
    // No OR REPLACE here: an id already taken must fail, not overwrite the profile.
    const char* insertProfile = "INSERT INTO profiles(id, name, created_ms) VALUES(?1, ?2, ?3)";
    if (sqlite3_prepare_v2(s->db_, deleteTree, -1, &s->deleteTree_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(s->db_, deleteOne, -1, &s->deleteOne_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(s->db_, insert, -1, &s->insert_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(s->db_, insertProfile, -1, &s->insertProfile_, nullptr) != SQLITE_OK) {
        error = file + ": " + sqlite3_errmsg(s->db_);
        return nullptr;
    }
    return s;
}

Storage::~Storage() {
    // Statements go before the connection, since sqlite3_close refuses while any remain.
    // Finalizing a null statement does nothing, so a half-opened Storage can be destroyed as well.
    sqlite3_finalize(deleteTree_);
    sqlite3_finalize(deleteOne_);
    sqlite3_finalize(insert_);
    sqlite3_finalize(insertProfile_);
    sqlite3_close(db_);
}

bool Storage::Exec(const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    // The text is copied into error before sqlite3_free releases it.
    error = message ? message : sqlite3_errmsg(db_);
    if (sqlite3_errcode(db_) == SQLITE_BUSY) error += " (another server has this file open)";
    sqlite3_free(message);
    return false;
}

bool Storage::Step(sqlite3_stmt* stmt, std::string& error) {
    int rc = sqlite3_step(stmt);
    // Reset on success and failure alike, so the shared statement is ready for its next use and
    // holds no old bindings. The outcome is kept in rc, and the message of a failed step can still
    // be read after the reset.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
    error = sqlite3_errmsg(db_);
    return false;
}

namespace {
// A text column, NUL bytes and all.
std::string ColumnText(sqlite3_stmt* stmt, int col) {
    // The text is fetched before its length, because fetching may convert the column and change
    // its byte count. A NULL column gives an empty string.
    const unsigned char* p = sqlite3_column_text(stmt, col);
    return std::string(p ? reinterpret_cast<const char*>(p) : "", static_cast<size_t>(sqlite3_column_bytes(stmt, col)));
}
}  // namespace

bool Storage::EachRow(const char* sql, const std::function<void(sqlite3_stmt*)>& row, std::string& error) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) row(stmt);
    // The message is read before the statement is finalized. Rows handed over before a failure are
    // not taken back, so the caller may hold a partial result.
    if (rc != SQLITE_DONE) error = sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

bool Storage::Load(Json& root, size_t& skipped, std::string& error) {
    root = nullptr;
    skipped = 0;
    return EachRow("SELECT path, value FROM leaves", [&](sqlite3_stmt* stmt) {
        std::string pathText = ColumnText(stmt, 0);
        Path path = SplitPath(pathText);
        auto value = ParseJson(ColumnText(stmt, 1));
        DataError bad = DataError::None;
        // With no key levels left, Normalize reports a non-empty object or array as too deep and
        // turns an empty one into null, so just primitives get through.
        Json leaf = value ? Normalize(*value, 0, bad) : Json();
        // The path must also turn back into the very key it was read from; a row under another
        // spelling would be missed by later writes, which address rows by StorageKey.
        if (!value || bad != DataError::None || leaf.is_null() || leaf.is_object() ||
            StorageKey(path) != pathText || path.size() > MAX_DEPTH) {
            ++skipped;
            return;
        }
        Assign(root, path, std::move(leaf));
    }, error);
}

// Compares old and new leaves by key and stored text. Going from {a:1, b:2} to {a:1, c:3} leaves a
// alone, inserts c and deletes b.
bool Storage::ApplyChanged(const Write& write, std::string& error) {
    std::map<std::string, std::string> gone;  // the old leaves, by storage key, as stored text
    Path prefix = write.path;
    ForEachLeaf(*write.before, prefix, [&](const Path& path, const Json& leaf) {
        gone.emplace(StorageKey(path), ToText(leaf));
    });
    bool ok = true;
    prefix = write.path;
    ForEachLeaf(write.value, prefix, [&](const Path& path, const Json& leaf) {
        // ForEachLeaf cannot be stopped, so after a failure the remaining visits do nothing and
        // the first error is kept.
        if (!ok) return;
        std::string key = StorageKey(path), text = ToText(leaf);
        auto it = gone.find(key);
        bool same = it != gone.end() && it->second == text;
        // Whatever the new value also has is taken out, changed or not, so gone ends up with just
        // the leaves to delete.
        if (it != gone.end()) gone.erase(it);
        if (same) return;
        BindText(insert_, 1, key);
        BindText(insert_, 2, text);
        ok = Step(insert_, error);
    });
    for (auto it = gone.begin(); ok && it != gone.end(); ++it) {
        BindText(deleteOne_, 1, it->first);
        ok = Step(deleteOne_, error);
    }
    return ok;
}

namespace {
// True when node holds at most limit leaves (counting stops there).
bool FewLeaves(const Json& node, size_t& limit) {
    // The test comes before the decrement: a limit of 64 lets 64 leaves pass and fails on the
    // next. The counter wraps at that point, but the false ends the walk before it is read again.
    if (!node.is_object()) return limit-- > 0;
    for (const auto& child : node)
        if (!FewLeaves(child, limit)) return false;
    return true;
}
}  // namespace

bool Storage::ApplyOne(const Write& write, std::string& error) {
    size_t limit = 64;  // past that, one range delete beats a statement per old leaf
    // ApplyChanged touches no row above the path, so it is taken only when no leaf sits there.
    if (write.before && !write.leafAbove && FewLeaves(*write.before, limit))
        return ApplyChanged(write, error);
    // For a key K the range from "K/" up to "K0" covers K/x and K/x/y but neither K1 nor K-x; the
    // row K itself is matched by equality.
    const std::string key = StorageKey(write.path);
    BindText(deleteTree_, 1, key);
    BindText(deleteTree_, 2, key + "/");
    BindText(deleteTree_, 3, key + "0");  // '0' follows '/': the range holds exactly the subtree
    if (!Step(deleteTree_, error)) return false;
    Path ancestor;
    // The ancestor starts as the root and grows by one key a turn: for a/b the rows of the root
    // and of a are deleted. The row of a/b has already gone with the range.
    for (size_t i = 0; write.leafAbove && i < write.path.size(); ++i) {  // a leaf above gives way
        BindText(deleteOne_, 1, StorageKey(ancestor));
        if (!Step(deleteOne_, error)) return false;
        ancestor.push_back(write.path[i]);
    }
    bool ok = true;
    Path prefix = write.path;
    ForEachLeaf(write.value, prefix, [&](const Path& path, const Json& leaf) {
        if (!ok) return;
        BindText(insert_, 1, StorageKey(path));
        BindText(insert_, 2, ToText(leaf));
        ok = Step(insert_, error);
    });
    return ok;
}

bool Storage::Apply(const std::vector<Write>& writes, std::string& error) {
    return ApplyGroup({&writes}, error);
}

bool Storage::ApplyGroup(const std::vector<const std::vector<Write>*>& batches,
                         std::string& error) {
    if (!Exec("BEGIN IMMEDIATE", error)) return false;
    for (const auto* batch : batches) {
        for (const auto& w : *batch) {
            if (!ApplyOne(w, error)) {
                // The rollback reports into its own string, so the caller sees the error that
                // caused it.
                std::string ignored;
                Exec("ROLLBACK", ignored);
                return false;
            }
        }
    }
    if (Exec("COMMIT", error)) return true;
    // A failed COMMIT can leave the transaction open, and the next BEGIN would then be refused.
    std::string ignored;
    Exec("ROLLBACK", ignored);
    return false;
}

bool Storage::LoadProfiles(std::vector<Profile>& profiles, size_t& skipped, std::string& error) {
    profiles.clear();
    skipped = 0;
    return EachRow("SELECT id, name, created_ms FROM profiles", [&](sqlite3_stmt* stmt) {
        Profile p{ColumnText(stmt, 0), ColumnText(stmt, 1), sqlite3_column_int64(stmt, 2)};
        std::string why;
        auto name = CleanDisplayName(p.name, why);
        // The stored name must come out of cleaning unchanged, so a row whose name would be
        // altered is skipped rather than loaded under a different name.
        if (!IsPlayerId(p.id) || !name || *name != p.name) {
            ++skipped;
            return;
        }
        profiles.push_back(std::move(p));
    }, error);
}

bool Storage::AddProfile(const Profile& profile, std::string& error) {
    BindText(insertProfile_, 1, profile.id);
    BindText(insertProfile_, 2, profile.name);
    sqlite3_bind_int64(insertProfile_, 3, profile.createdMs);
    return Step(insertProfile_, error);  // one statement outside a transaction commits itself
}

}  // namespace dbserver
