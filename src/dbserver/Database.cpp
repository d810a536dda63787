#include "dbserver/Database.h"

#include <chrono>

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
    return true;
}

bool Database::Apply(std::vector<Write> writes, std::string& error) {
    return ApplyIf(writes, nullptr, error) == Outcome::Stored;
}

Database::Outcome Database::ApplyIf(std::vector<Write>& writes, const Gate& gate,
                                    std::string& error) {
    std::unique_lock lock(mutex_);
    if (gate) {
        switch (gate(root_, writes, error)) {
            case Verdict::Allow:
                break;
            case Verdict::Stale:
                return Outcome::Stale;
            case Verdict::Deny:
                return Outcome::Denied;
            case Verdict::Invalid:
                return Outcome::Invalid;
        }
    }
    if (!storage_->Apply(writes, error)) return Outcome::Failed;  // memory follows the disk
    for (const auto& w : writes) Assign(root_, w.path, w.value);
    return Outcome::Stored;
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
