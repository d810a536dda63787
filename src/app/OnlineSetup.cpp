/*
 * Chooses the addresses the online client uses for its database and for sign-in, and holds back
 * work that depends on them until the choice is settled. A configured address, from the flag first
 * and then the store, wins over the local database's root. While a local start is expected,
 * actions queue in one shared state; the first real need launches it, and UseLocalDatabase ends
 * the wait and runs the queue. ExpectLocalDatabase has to come before InstallOnline, or the
 * actions run at once. The state has no lock, so calls belong on one thread.
 */
#include "app/OnlineSetup.h"

#include <vector>

#include "core/DataManager.h"
#include "core/VantroExecute.h"
#include "online/FirebaseManager.h"
#include "online/GameFirebaseConfig.h"
#include "platform/engine/Engine.h"
#include "platform/services/Log.h"
#include "platform/services/Services.h"
#include "platform/services/SocialSdk.h"

namespace {

std::string& FlagUrl() {
    static std::string url;
    return url;
}

// `starting` holds from the expectation until the answer, even while `start` has not run yet;
// afterwards an empty `root` means there is no local database.
struct Local {
    bool starting = false;
    std::function<void()> start;  // until the first need
    std::string root;
    std::vector<std::function<void()>> waiting;
};
Local& LocalState() {
    static Local local;
    return local;
}

// Only web addresses: anything else would fail later, less clearly.
bool Usable(const std::string& url, const char* source) {
    if (url.empty()) return false;
    if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) return true;
    engine::Log::Error(std::string("Ignoring the database address from ") + source +
                       ": it must start with http:// or https://");
    return false;
}

// The flag's or the store's address, when one is set and usable.
std::string ConfiguredAddress() {
    // A flag such as "localhost:9000" is logged and passed over, so the stored address still gets
    // its turn.
    if (Usable(FlagUrl(), "--database-url")) return FlagUrl();
    const std::string stored = DataManager::GetDatabaseUrl();
    if (Usable(stored, "the store's database_url")) return stored;
    return {};
}

}  // namespace

void SetDatabaseUrlFlag(std::string url) { FlagUrl() = std::move(url); }

void ExpectLocalDatabase(std::function<void()> start) {
    LocalState() = {};
    LocalState().starting = true;
    LocalState().start = std::move(start);
}

void UseLocalDatabase(const std::string& root) {
    Local& local = LocalState();
    local.starting = false;
    local.root = root;
    // Without a client yet, the root is only kept, and InstallOnline picks it up through
    // DatabaseAddress.
    if (VantroGame::FirebaseManager::Exists() && ConfiguredAddress().empty()) {
        VantroGame::FirebaseManager::Instance().FirebaseUrl = root;
        if (root.empty()) engine::Log::Warn("No database: the leaderboard and the remote configuration are offline");
    }
    std::vector<std::function<void()>> waiting;
    // Emptied before running: an action may call back into these functions without disturbing the
    // loop, and none runs twice. They run on an empty root too.
    waiting.swap(local.waiting);
    for (auto& action : waiting) action();
}

void WhenDatabaseKnown(std::function<void()> action) {
    if (LocalState().starting && ConfiguredAddress().empty())
        LocalState().waiting.push_back(std::move(action));
    else
        action();
}

void WhenDatabaseNeeded(std::function<void()> action) {
    // Queued before the start, so that even a start that answers immediately finds the action
    // waiting.
    WhenDatabaseKnown(std::move(action));
    Local& local = LocalState();
    if (!local.starting || !local.start || !ConfiguredAddress().empty()) return;
    auto start = std::move(local.start);
    // A moved-from function has no guaranteed value; the explicit null makes later needs skip the
    // launch.
    local.start = nullptr;
    start();
}

std::string DatabaseAddress() {
    const std::string configured = ConfiguredAddress();
    return configured.empty() ? LocalState().root : configured;
}

std::string SignInAddress() {
    const std::string stored = DataManager::GetGraphUrl();
    if (Usable(stored, "the store's graph_url")) return stored;
    // The game's own database signs players in; a hosted one needs a sign-in server named.
    if (ConfiguredAddress().empty() && !LocalState().root.empty()) return LocalState().root + "/graph";
    return {};
}

void InstallOnline(engine::Engine& e) {
    auto& holder = e.CreateObject("OnlineServices");
    e.DontDestroyOnLoad(holder);
    auto& client = holder.AddComponent<VantroGame::FirebaseManager>();
    holder.AddComponent<VantroGame::GameFirebaseConfig>();
    client.FirebaseUrl = DatabaseAddress();
    // A new leaderboard record carries the desktop's region; without one the record says "US".
    VantroGame::VantroExecute::Instance().CountyCode =
        VantroGame::GameFirebaseConfig::CountryOfLocale(e.GetServices().deviceLanguage);
    if (client.FirebaseUrl.empty() && !LocalState().starting)
        engine::Log::Warn("No database address: the leaderboard and the remote configuration are offline");
    // Waits without counting as a need, so setting up sign-in alone launches nothing. `e` is held
    // by reference and must outlive the wait.
    WhenDatabaseKnown([&e] {
        if (engine::SocialSdk* social = e.GetServices().social) {
            social->SetGraphUrl(SignInAddress());
            if (social->GraphUrl().empty()) engine::Log::Warn("No sign-in server: the leaderboard's log-in is off");
        }
    });
    VantroGame::VantroExecute::configFetcher = [](std::function<void(int, std::string)> done) {
        WhenDatabaseNeeded([done = std::move(done)]() mutable {
            // Checked when the action runs, which may be long after the request.
            if (!VantroGame::GameFirebaseConfig::Exists()) return done(0, "no database client");
            VantroGame::GameFirebaseConfig::Instance().GetConfigGame(std::move(done));
        });
    };
}
