#include "core/DataManager.h"

#include "core/ModePlay.h"
#include "core/VantroExecute.h"
#include "platform/engine/Engine.h"
#include "platform/services/Log.h"
#include "platform/services/Services.h"
#include "platform/services/SettingsStore.h"

namespace {
using VantroGame::MODE_PLAY;

constexpr const char* BEST = "bestscore";
constexpr const char* CURRENT = "currentScore";
constexpr const char* SAVED = "savegame";
constexpr const char* COIN = "coin";
constexpr const char* LEVEL_UNLOCK = "level_unlock";
constexpr const char* RUN_TUTORIAL = "run_tutorial";
constexpr const char* FB_ID = "FbId";
constexpr const char* LEADER_ME = "leader_me";
constexpr const char* LIST_BEST = "listbest_user";
constexpr int COIN_DEFAULT = 100;

engine::SettingsStore& Store() { return *engine::Engine::Current().GetServices().store; }

void WriteInt(std::string_view key, int v) {
    Store().SetInt(key, v);
    Store().Flush();
}
void WriteString(std::string_view key, const std::string& v) {
    Store().SetString(key, v);
    Store().Flush();
}
}  // namespace

std::string DataManager::ModeKey(std::string_view prefix) {
    return std::string(prefix) + std::string(VantroGame::ModeName(VantroGame::VantroExecute::Instance().modeGame));
}

std::vector<DataManager::KeyInfo> DataManager::KeyTable() {
    std::vector<KeyInfo> keys;
    for (const char* prefix : {BEST, CURRENT, SAVED})
        for (MODE_PLAY m : {MODE_PLAY::grainfit, MODE_PLAY::level, MODE_PLAY::classic}) {
            std::string key = prefix + std::string(VantroGame::ModeName(m));
            if (prefix == SAVED)
                keys.push_back({key, std::string()});
            else
                keys.push_back({key, 0});
        }
    keys.push_back({COIN, COIN_DEFAULT});
    keys.push_back({LEVEL_UNLOCK, 1});
    keys.push_back({RUN_TUTORIAL, 1});
    keys.push_back({FB_ID, std::string()});
    keys.push_back({LEADER_ME, std::string()});
    keys.push_back({LIST_BEST, std::string()});
    keys.push_back({"sound", 1});
    keys.push_back({"music", 1});
    return keys;
}

int DataManager::GetBest() {
    const std::string key = ModeKey(BEST);
    const auto& all = Store().All();
    const auto it = all.find(key);
    if (it == all.end()) return 0;
    const int* v = std::get_if<int>(&it->second);
    if (!v || *v < 0) {
        engine::Log::Error("Stored best score " + key + " is not a score; reading it as 0");
        return 0;
    }
    return *v;
}
void DataManager::SetBest(int value) {
    if (value > GetBest()) WriteInt(ModeKey(BEST), value);
}
int DataManager::GetCurrentScore() { return Store().GetInt(ModeKey(CURRENT), 0); }
void DataManager::SetCurrentScore(int score) { WriteInt(ModeKey(CURRENT), score); }
std::string DataManager::GetGame() { return Store().GetString(ModeKey(SAVED), ""); }
void DataManager::SaveGame(const std::string& game) { WriteString(ModeKey(SAVED), game); }
int DataManager::GetCoin() { return Store().GetInt(COIN, COIN_DEFAULT); }
void DataManager::SetCoin(int value) { WriteInt(COIN, value); }
void DataManager::AddCoin(int change) { SetCoin(GetCoin() + change); }
int DataManager::GetLevelUnlock() { return Store().GetInt(LEVEL_UNLOCK, 1); }
void DataManager::SetLevelUnlock(int level) { WriteInt(LEVEL_UNLOCK, level); }
int DataManager::GetRunTutorial() { return Store().GetInt(RUN_TUTORIAL, 1); }
void DataManager::SetTutorialed() { WriteInt(RUN_TUTORIAL, 0); }
std::string DataManager::GetFbId() { return Store().GetString(FB_ID, ""); }
void DataManager::SetFbId(const std::string& value) { WriteString(FB_ID, value); }
std::string DataManager::GetHighUser() { return Store().GetString(LIST_BEST, ""); }
void DataManager::SetHighUser(const std::string& value) { WriteString(LIST_BEST, value); }

std::optional<LeaderConfig> DataManager::GetMeLeader() {
    const std::string text = Store().GetString(LEADER_ME, "");
    if (text.empty()) return std::nullopt;
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) {
        engine::Log::Error("Stored leaderboard record is not valid JSON; ignoring it");
        return std::nullopt;
    }
    return j.get<LeaderConfig>();
}

void DataManager::SetMeLeader(const LeaderConfig& leader) { WriteString(LEADER_ME, nlohmann::json(leader).dump()); }
