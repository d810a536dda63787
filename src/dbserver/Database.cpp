#include "dbserver/Database.h"

#include <chrono>
#include <deque>

namespace dbserver {

std::unique_ptr<Database> Database::Open(const std::string& file, const LogFn& log,
                                         std::string& error) {
    std::unique_ptr<Database> db(new Database());
    db->storage_ = Storage::Open(file, error);
    if (!db->storage_) return nullptr;
    size_t skipped = 0;
    if (!db->storage_->Load(db->root_, skipped, error)) {
        error = file + ": " + error;
        return nullptr;
    }
    if (skipped && log)
        log("dbserver: skipped " + std::to_string(skipped) + " unreadable rows in " + file);
    std::vector<Profile> profiles;
    if (!db->storage_->LoadProfiles(profiles, skipped, error)) {
        error = file + ": " + error;
        return nullptr;
    }
    if (skipped && log)
        log("dbserver: skipped " + std::to_string(skipped) + " unreadable profiles in " + file);
    for (auto& p : profiles) db->profiles_.emplace(p.id, std::move(p));
    return db;
}

Json Database::Get(const Path& path) const {
    return Read([&](const Json& root) {
        const Json* node = Find(root, path);
        return node ? *node : Json();
    });
}

bool Database::Seed(const Path& path, const Json& value, std::string& error) {
    DataError bad = DataError::None;
    Json stored =
        path.size() <= MAX_DEPTH ? Normalize(value, MAX_DEPTH - path.size(), bad) : Json();
    if (bad != DataError::None || path.size() > MAX_DEPTH) {
        error = "seed data for " + PathText(path) + " cannot be stored";
        return false;
    }
    std::unique_lock lock(mutex_);
    if (Find(root_, path) || stored.is_null()) return true;
    std::vector<Write> writes{{path, stored}};
    if (!storage_->Apply(writes, error)) return false;
    Assign(root_, path, std::move(stored));
    version_.fetch_add(1, std::memory_order_acq_rel);
    Pending seeded{&writes, nullptr, &error, nullptr};
    Notify(seeded);
    return true;
}

bool Database::Apply(std::vector<Write> writes, std::string& error) {
    return ApplyIf(writes, nullptr, error) == Outcome::Stored;
}

Database::Outcome Database::ApplyIf(std::vector<Write>& writes, const Gate& gate,
                                    std::string& error, const Path* mergeAt) {
    Pending me{&writes, gate ? &gate : nullptr, &error, mergeAt};
    std::unique_lock queue(queueMutex_);
    queue_.push_back(&me);
    // Whoever finds no leader commits everything queued so far; the rest wait for it.
    while (!me.done) {
        if (leading_) {
            me.wake.wait(queue);
            continue;
        }
        leading_ = true;
        std::vector<Pending*> group;
        group.swap(queue_);
        queue.unlock();
        try {
            CommitGroup(group);
        } catch (const std::exception& e) {
            // Whatever went wrong, the group is answered and the next leader can follow.
            for (Pending* p : group) {
                p->outcome = Outcome::Failed;
                *p->error = std::string("the write could not be stored: ") + e.what();
            }
        }
        queue.lock();
        leading_ = false;
        for (Pending* p : group) {
            p->done = true;
            p->wake.notify_one();
        }
        if (!queue_.empty()) queue_.front()->wake.notify_one();  // leads the next group
    }
    return me.outcome;
}

namespace {

// Where undoing a write must restore: the write's path, or the leaf above it that it replaces.
Path UndoPoint(const Json& root, const Path& path) {
    const Json* node = &root;
    for (size_t i = 0; i < path.size(); ++i) {
        if (!node->is_object()) return Path(path.begin(), path.begin() + static_cast<long>(i));
        auto it = node->find(path[i]);
        if (it == node->end()) break;
        node = &*it;
    }
    return path;
}

}  // namespace

void Database::CommitGroup(const std::vector<Pending*>& group) {
    std::unique_lock lock(mutex_);
    std::deque<std::pair<Path, Json>> undo;  // the tree as it was, latest change last
    std::vector<const std::vector<Write>*> allowed;
    std::string error;
    bool broken = false;
    for (Pending* p : group) {
        Verdict verdict = Verdict::Allow;
        try {
            if (p->gate) verdict = (*p->gate)(root_, *p->writes, *p->error);
        } catch (const std::exception& e) {  // one write's fault fails that write alone
            p->outcome = Outcome::Failed;
            *p->error = std::string("the write could not be checked: ") + e.what();
            continue;
        }
        switch (verdict) {
            case Verdict::Allow:
                break;
            case Verdict::Stale:
                p->outcome = Outcome::Stale;
                continue;
            case Verdict::Deny:
                p->outcome = Outcome::Denied;
                continue;
            case Verdict::Invalid:
                p->outcome = Outcome::Invalid;
                continue;
        }
        // Later gates in the group see this batch; the disk decides whether it stays.
        try {
            for (auto& w : *p->writes) {
                Path at = UndoPoint(root_, w.path);
                w.leafAbove = at.size() != w.path.size();
                // Moved out, not copied: replacing a large node must not briefly hold it twice.
                Json* old = const_cast<Json*>(Find(root_, at));
                undo.emplace_back(at, old ? std::move(*old) : Json());
                // The disk holds what memory held: it need only rewrite the leaves that change.
                w.before = w.leafAbove ? nullptr : &undo.back().second;
                Assign(root_, w.path, w.value);
            }
        } catch (const std::exception& e) {  // out of memory, say: nothing of the group stays
            broken = true;
            error = std::string("the write could not be applied: ") + e.what();
        }
        p->outcome = Outcome::Stored;
        allowed.push_back(p->writes);
        if (broken) {  // those after it are not tried: they fail with it
            for (Pending* later : group)
                if (later->outcome == Outcome::Failed && later->error->empty())
                    *later->error = error;
            break;
        }
    }
    if (allowed.empty()) return;
    bool stored = false;
    if (!broken) {
        try {
            stored = storage_->ApplyGroup(allowed, error);
        } catch (const std::exception& e) {
            error = std::string("the write could not be stored: ") + e.what();
        }
    }
    for (Pending* p : group)  // the undo copies they point into go with this frame
        if (p->outcome == Outcome::Stored)
            for (auto& w : *p->writes) w.before = nullptr;
    if (!stored) {  // memory follows the disk
        for (auto it = undo.rbegin(); it != undo.rend(); ++it)
            Assign(root_, it->first, std::move(it->second));
        for (Pending* p : group) {
            if (p->outcome != Outcome::Stored) continue;
            p->outcome = Outcome::Failed;
            *p->error = error;
        }
        return;
    }
    version_.fetch_add(1, std::memory_order_acq_rel);
    for (Pending* p : group)
        if (p->outcome == Outcome::Stored) Notify(*p);
}

void Database::Notify(const Pending& batch) {
    if (observer_) observer_(*batch.writes, batch.mergeAt);
}

void Database::Observe(Observer observer) {
    std::unique_lock lock(mutex_);
    observer_ = std::move(observer);
}

std::string Database::NextPushId() {
    std::lock_guard lock(pushMutex_);
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return pushIds_.Next(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::optional<Profile> Database::CreateProfile(std::string name, int64_t createdMs,
                                               std::string& error) {
    std::unique_lock lock(mutex_);
    Profile profile{{}, std::move(name), createdMs};
    // A clash is rare (a few thousand players among 9e14 ids): a few draws always find room.
    for (int attempt = 0; attempt < 8 && profile.id.empty(); ++attempt) {
        std::string id = NewPlayerId();
        if (id.empty()) {
            error = "no randomness for a player id";
            return std::nullopt;
        }
        if (!profiles_.count(id)) profile.id = std::move(id);
    }
    if (profile.id.empty()) {
        error = "no free player id found";
        return std::nullopt;
    }
    if (!storage_->AddProfile(profile, error)) return std::nullopt;
    profiles_.emplace(profile.id, profile);
    return profile;
}

std::optional<Profile> Database::FindProfile(std::string_view id) const {
    std::shared_lock lock(mutex_);
    auto it = profiles_.find(id);
    if (it == profiles_.end()) return std::nullopt;
    return it->second;
}

}  // namespace dbserver
