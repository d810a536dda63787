// The tree, the players' profiles and their durable copy behind one lock: many readers, one
// writer at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "dbserver/Profiles.h"
#include "dbserver/PushId.h"
#include "dbserver/Storage.h"

namespace dbserver {

using LogFn = std::function<void(std::string_view)>;

class Database {
  public:
    // Opens file (":memory:" keeps nothing) and loads the tree; nullptr with error when unusable.
    static std::unique_ptr<Database> Open(const std::string& file, const LogFn& log,
                                          std::string& error);

    // Calls read with the tree under the shared lock and returns what it returns.
    template <typename F>
    auto Read(F&& read) const {
        std::shared_lock lock(mutex_);
        return read(static_cast<const Json&>(root_));
    }
    // A copy of the node at path; null when absent.
    Json Get(const Path& path) const;
    // Stores value at path when nothing is there yet (seeding a fresh file); false on failure.
    bool Seed(const Path& path, const Json& value, std::string& error);
    // Stores writes (values in Normalize's form) as one commit, then shows them to readers.
    bool Apply(std::vector<Write> writes, std::string& error);
    // What a write's gate decides, asked under the write lock with the tree as it stands.
    enum class Verdict { Allow, Stale, Deny, Invalid };
    // Decides a write against the tree before it is stored; may rewrite the writes (server
    // values are resolved here, where the tree cannot change under them). For Invalid it says
    // why in its third argument.
    using Gate = std::function<Verdict(const Json& root, std::vector<Write>& writes,
                                       std::string& why)>;
    enum class Outcome { Stored, Stale, Denied, Invalid, Failed };
    // As Apply, when gate (if any) allows; writes holds what was stored on return, and error
    // the reason for Invalid or Failed.
    Outcome ApplyIf(std::vector<Write>& writes, const Gate& gate, std::string& error);
    // A new push id from the wall clock; ids sort in the order they were handed out.
    std::string NextPushId();
    // A new player named name (already cleaned) with a fresh unused id, committed to disk
    // before it returns; nullopt with error when it could not be stored.
    std::optional<Profile> CreateProfile(std::string name, int64_t createdMs, std::string& error);
    // The profile of player id; nullopt when there is none.
    std::optional<Profile> FindProfile(std::string_view id) const;

  private:
    Database() = default;

    mutable std::shared_mutex mutex_;
    Json root_;
    std::map<std::string, Profile, std::less<>> profiles_;
    std::unique_ptr<Storage> storage_;
    std::mutex pushMutex_;
    PushIds pushIds_;
};

}  // namespace dbserver
