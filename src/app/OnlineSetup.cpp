#include "app/OnlineSetup.h"

#include "core/DataManager.h"
#include "core/VantroExecute.h"
#include "online/FirebaseManager.h"
#include "online/GameFirebaseConfig.h"
#include "platform/engine/Engine.h"
#include "platform/services/Log.h"
#include "platform/services/Services.h"

namespace {

std::string& FlagUrl() {
    static std::string url;
    return url;
}

std::function<std::string()>& LocalDatabase() {
    static std::function<std::string()> start;
    return start;
}

// Only web addresses: anything else would fail later, less clearly.
bool Usable(const std::string& url, const char* source) {
    if (url.empty()) return false;
    if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) return true;
    engine::Log::Error(std::string("Ignoring the database address from ") + source +
                       ": it must start with http:// or https://");
    return false;
}

}  // namespace

void SetDatabaseUrlFlag(std::string url) { FlagUrl() = std::move(url); }

void SetLocalDatabase(std::function<std::string()> start) { LocalDatabase() = std::move(start); }

std::string DatabaseAddress() {
    if (Usable(FlagUrl(), "--database-url")) return FlagUrl();
    const std::string stored = DataManager::GetDatabaseUrl();
    if (Usable(stored, "the store's database_url")) return stored;
    if (LocalDatabase()) return LocalDatabase()();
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
    if (client.FirebaseUrl.empty())
        engine::Log::Warn("No database address: the leaderboard and the remote configuration are offline");
    VantroGame::VantroExecute::configFetcher = [](std::function<void(int, std::string)> done) {
        if (!VantroGame::GameFirebaseConfig::Exists()) return done(0, "no database client");
        VantroGame::GameFirebaseConfig::Instance().GetConfigGame(std::move(done));
    };
}
