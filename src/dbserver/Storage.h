// The durable copy of the tree (one SQLite row per leaf, keyed by its path) and of the players'
// profiles, in a table of their own that no REST path reaches.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbserver/Profiles.h"
#include "dbserver/Tree.h"

struct sqlite3;
struct sqlite3_stmt;

namespace dbserver {

// One replacement of the node at path by value (null removes it).
struct Write {
    Path path;
    Json value;
    bool leafAbove = true;  // false when no leaf sits above path, so none need be removed
    // The node at path as stored before the write (null: absent), when known: then only the
    // leaves that change are rewritten. Must outlive the write's commit.
    const Json* before = nullptr;
};

class Storage {
  public:
    // Opens or creates file (":memory:" keeps nothing) and takes it for this process alone.
    static std::unique_ptr<Storage> Open(const std::string& file, std::string& error);
    ~Storage();

    // Rebuilds the whole tree from the rows; rows that do not parse are skipped and counted.
    bool Load(Json& root, size_t& skipped, std::string& error);
    // Applies writes in order as one transaction, committed to disk before it returns.
    bool Apply(const std::vector<Write>& writes, std::string& error);
    // Applies several batches in order as one transaction (one commit shared by all of them),
    // committed to disk before it returns; on failure none of them is stored.
    bool ApplyGroup(const std::vector<const std::vector<Write>*>& batches, std::string& error);
    // Every stored profile; rows that are not a valid profile are skipped and counted.
    bool LoadProfiles(std::vector<Profile>& profiles, size_t& skipped, std::string& error);
    // Adds a profile, committed to disk before it returns; false when it cannot (an id taken).
    bool AddProfile(const Profile& profile, std::string& error);

  private:
    Storage() = default;
    bool Exec(const char* sql, std::string& error);
    bool Step(sqlite3_stmt* stmt, std::string& error);
    // Runs a query and hands each row to `row`; false with the reason when it fails.
    bool EachRow(const char* sql, const std::function<void(sqlite3_stmt*)>& row, std::string& error);
    bool ApplyOne(const Write& write, std::string& error);
    // Rewrites only the leaves that differ between write.before and write.value.
    bool ApplyChanged(const Write& write, std::string& error);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* deleteTree_ = nullptr;
    sqlite3_stmt* deleteOne_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* insertProfile_ = nullptr;
};

}  // namespace dbserver
