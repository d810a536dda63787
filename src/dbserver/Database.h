// The tree, the players' profiles and their durable copy behind one lock: many readers, one
// writer at a time.
#pragma once

#include <atomic>
#include <condition_variable>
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
    using Gate =
        std::function<Verdict(const Json& root, std::vector<Write>& writes, std::string& why)>;
    enum class Outcome { Stored, Stale, Denied, Invalid, Failed };
    // As Apply, when gate (if any) allows; writes holds what was stored on return, and error
    // the reason for Invalid or Failed. Concurrent callers share one commit: each gate sees
    // the batches allowed before it in the same group. mergeAt, when given, says the writes
    // are a PATCH at that path (for those who observe changes).
    Outcome ApplyIf(std::vector<Write>& writes, const Gate& gate, std::string& error,
                    const Path* mergeAt = nullptr);
    // One committed batch, as observers see it.
    struct Change {
        std::vector<Write> writes;    // as stored
        std::optional<Path> mergeAt;  // set for a PATCH: where it was sent
    };
    // Told of every committed batch (writes as stored, and where a PATCH was sent), in commit
    // order, under the write lock: must be quick.
    using Observer = std::function<void(const std::vector<Write>& writes, const Path* mergeAt)>;
    // Sets the one observer (before clients arrive); empty stops observing.
    void Observe(Observer observer);
    // Counts the commits: unchanged between two calls, no reader could have seen a change.
    uint64_t Version() const { return version_.load(std::memory_order_acquire); }
    // A new push id from the wall clock; ids sort in the order they were handed out.
    std::string NextPushId();
    // A new player named name (already cleaned) with a fresh unused id, committed to disk
    // before it returns; nullopt with error when it could not be stored.
    std::optional<Profile> CreateProfile(std::string name, int64_t createdMs, std::string& error);
    // The profile of player id; nullopt when there is none.
    std::optional<Profile> FindProfile(std::string_view id) const;

  private:
    Database() = default;
    // A caller's batch waiting for a group commit.
    struct Pending {
        Pending(std::vector<Write>* w, const Gate* g, std::string* e, const Path* m)
            : writes(w), gate(g), error(e), mergeAt(m) {}
        std::vector<Write>* writes;
        const Gate* gate;
        std::string* error;
        const Path* mergeAt;
        Outcome outcome = Outcome::Failed;
        bool done = false;
        std::condition_variable wake;  // its group is done, or it is first to lead the next
    };
    // Decides, stores and shows a group of batches with one commit.
    void CommitGroup(const std::vector<Pending*>& group);
    // Tells the observer of a stored batch; under the write lock.
    void Notify(const Pending& batch);

    mutable std::shared_mutex mutex_;
    Json root_;
    std::map<std::string, Profile, std::less<>> profiles_;
    std::unique_ptr<Storage> storage_;
    std::mutex queueMutex_;  // guards queue_, leading_ and every Pending's done
    std::vector<Pending*> queue_;
    bool leading_ = false;
    Observer observer_;
    std::atomic<uint64_t> version_{0};
    std::mutex pushMutex_;
    PushIds pushIds_;
};

}  // namespace dbserver
