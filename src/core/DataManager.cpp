/*
 * Keeps the player's progress and settings as key and value pairs in the current engine's
 * SettingsStore. Most number getters go through ReadInRange, which repairs a value outside its
 * range, and the matching setters clamp before they write. Scores and saved games get their key
 * from ModeKey, which asks the registered source for the mode, so a source must be set before they
 * are used. KeyTable lists the keys with their fallbacks, and HasProgress compares the store
 * against that list.
 */
#include "core/DataManager.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/GameLimits.h"
#include "core/ModePlay.h"
#include "core/PlayerAccount.h"
#include "platform/engine/Engine.h"
#include "platform/services/JsonRead.h"
#include "platform/services/Log.h"
#include "platform/services/Services.h"
#include "platform/services/SettingsStore.h"

namespace {
using VantroGame::MODE_PLAY;

// This and the next two are prefixes: ModeKey appends the mode's name, which gives each mode an
// entry of its own.
constexpr const char* BEST = "bestscore";
constexpr const char* CURRENT = "currentScore";
constexpr const char* SAVED = "savegame";
constexpr const char* COIN = "coin";
constexpr const char* LEVEL_UNLOCK = "level_unlock";
constexpr const char* RUN_TUTORIAL = "run_tutorial";
constexpr const char* LEADER_ME = "leader_me";
constexpr const char* LIST_BEST = "listbest_user";
constexpr const char* LANGUAGE = "language";
constexpr const char* FULL_SCREEN = "full_screen";
constexpr const char* COLOUR_BLIND = "colour_blind";
constexpr const char* WINDOW_WIDTH = "window_width";
constexpr const char* WINDOW_HEIGHT = "window_height";
constexpr const char* DATABASE_URL = "database_url";
constexpr const char* GRAPH_URL = "graph_url";
constexpr int COIN_DEFAULT = 100;

// Looked up on each call and not kept, so it follows whichever engine is current.
engine::SettingsStore& Store() { return *engine::Engine::Current().GetServices().store; }

void WriteInt(std::string_view key, int v) {
    Store().SetInt(key, v);
    Store().Flush();
}

struct Range {
    int lo, hi;
};
constexpr Range SCORES{0, VantroGame::MAX_SCORE};
constexpr Range COINS{0, VantroGame::MAX_COIN};
constexpr Range LEVELS{VantroGame::FIRST_LEVEL, VantroGame::LAST_LEVEL};
// 0 has to stay inside the range, because it stands for a size that was never stored.
constexpr Range WINDOW{0, 16384};
constexpr Range SWITCH{0, 1};

// Takes 64 bits so that AddCoin can pass a sum that would not fit in an int.
int Clamp(std::int64_t v, Range r) { return static_cast<int>(std::clamp<std::int64_t>(v, r.lo, r.hi)); }

// A stored number outside its range is brought back into it, logged once and written back, so
// nothing once stored can break the game.
int ReadInRange(std::string_view key, int fallback, Range r) {
    // HasKey comes first because find gives end() for an absent key, which must not be
    // dereferenced. A value of the wrong type stays in the store as it is; only the fallback is
    // returned.
    if (Store().HasKey(key) && !std::holds_alternative<int>(Store().All().find(key)->second)) {
        engine::Log::Warn("Stored " + std::string(key) + " is not a number; using " + std::to_string(fallback));
        return fallback;
    }
    const int v = Store().GetInt(key, fallback);
    if (v >= r.lo && v <= r.hi) return v;
    // A window width stored as 20000, for example, becomes 16384.
    const int fixed = Clamp(v, r);
    engine::Log::Warn("Stored " + std::string(key) + " " + std::to_string(v) + " is outside " +
                      std::to_string(r.lo) + " to " + std::to_string(r.hi) + "; using " + std::to_string(fixed));
    WriteInt(key, fixed);
    return fixed;
}

void WriteInRange(std::string_view key, int v, Range r) {
    const int fixed = Clamp(v, r);
    if (fixed != v)
        engine::Log::Warn("Not storing " + std::string(key) + " " + std::to_string(v) + ", which is outside " +
                          std::to_string(r.lo) + " to " + std::to_string(r.hi) + "; storing " + std::to_string(fixed));
    WriteInt(key, fixed);
}
void WriteString(std::string_view key, const std::string& v) {
    Store().SetString(key, v);
    Store().Flush();
}
}  // namespace

std::string DataManager::ModeKey(std::string_view prefix) {
    if (!modeSource) {
        // As a missing manager: reading a mode's scores with no app state is a programmer's error.
        std::fprintf(stderr,
                     "No VantroGame::VantroExecute exists: add one with "
                     "AddComponent<VantroGame::VantroExecute>() before reading a mode's scores "
                     "(src/app/Composition.cpp, or the test's fixture).\n");
        std::abort();
    }
    return std::string(prefix) + std::string(VantroGame::ModeName(modeSource()));
}

// A later registration replaces the earlier one. The owner's address serves only for comparison in
// ClearModeSource and is not dereferenced.
void DataManager::SetModeSource(const void* owner, std::function<VantroGame::MODE_PLAY()> source) {
    modeOwner = owner;
    modeSource = std::move(source);
}

void DataManager::ClearModeSource(const void* owner) {
    // If a new owner registers before the old one goes, the old one's late call must not wipe the
    // new source.
    if (owner != modeOwner) return;
    modeOwner = nullptr;
    modeSource = nullptr;
}

std::vector<DataManager::KeyInfo> DataManager::KeyTable() {
    std::vector<KeyInfo> keys;
    for (const char* prefix : {BEST, CURRENT, SAVED})
        for (MODE_PLAY m : {MODE_PLAY::grainfit, MODE_PLAY::level, MODE_PLAY::classic}) {
            // Joined exactly as ModeKey joins it; if the two differed, HasProgress would look
            // under keys that hold no score.
            std::string key = prefix + std::string(VantroGame::ModeName(m));
            // This compares addresses, not text, which works because prefix was copied from SAVED
            // itself. A saved game is text and falls back to an empty string, while the scores
            // fall back to 0.
            if (prefix == SAVED)
                keys.push_back({key, std::string()});
            else
                keys.push_back({key, 0});
        }
    // A fallback here must stay equal to the one its getter uses, since HasProgress takes a
    // differing stored value as something the player earned.
    keys.push_back({COIN, COIN_DEFAULT});
    keys.push_back({LEVEL_UNLOCK, 1});
    keys.push_back({RUN_TUTORIAL, 1});
    keys.push_back({PlayerAccount::ID_KEY, std::string()});
    keys.push_back({LEADER_ME, std::string()});
    keys.push_back({LIST_BEST, std::string()});
    keys.push_back({DATABASE_URL, std::string()});
    keys.push_back({GRAPH_URL, std::string()});
    keys.push_back({"sound", 1});
    keys.push_back({"music", 1});
    keys.push_back({LANGUAGE, std::string()});
    keys.push_back({FULL_SCREEN, 0});
    keys.push_back({COLOUR_BLIND, 0});
    keys.push_back({WINDOW_WIDTH, 0});
    keys.push_back({WINDOW_HEIGHT, 0});
    return keys;
}

bool DataManager::HasProgress() {
    // A new setting in KeyTable must be named here too, or merely changing it would count as
    // progress.
    const std::string_view settings[] = {"sound",      "music",       LANGUAGE,     FULL_SCREEN,
                                         WINDOW_WIDTH, WINDOW_HEIGHT, DATABASE_URL, GRAPH_URL, COLOUR_BLIND};
    const auto& stored = Store().All();
    for (const KeyInfo& k : KeyTable()) {
        if (std::find(std::begin(settings), std::end(settings), k.key) != std::end(settings))
            continue;
        const auto it = stored.find(k.key);
        // Type and value both count: a stored 100 under the coin key equals its fallback and is
        // passed over, while 120 is progress.
        if (it != stored.end() && it->second != k.fallback) return true;
    }
    return false;
}

int DataManager::GetBest() { return ReadInRange(ModeKey(BEST), 0, SCORES); }
void DataManager::SetBest(int value) {
    // GetBest repairs what it reads, so the new value is measured against a best already within
    // range.
    if (value > GetBest()) WriteInRange(ModeKey(BEST), value, SCORES);
}
int DataManager::GetCurrentScore() { return ReadInRange(ModeKey(CURRENT), 0, SCORES); }
void DataManager::SetCurrentScore(int score) { WriteInRange(ModeKey(CURRENT), score, SCORES); }
std::string DataManager::GetGame() { return Store().GetString(ModeKey(SAVED), ""); }
void DataManager::SaveGame(const std::string& game) { WriteString(ModeKey(SAVED), game); }
int DataManager::GetCoin() { return ReadInRange(COIN, COIN_DEFAULT, COINS); }
void DataManager::SetCoin(int value) { WriteInRange(COIN, value, COINS); }
// In 64 bits, then held to the range: a large change saturates instead of wrapping around.
void DataManager::AddCoin(int change) {
    // With nothing stored GetCoin gives 100, so a change of -150 makes -50 and 0 is stored.
    WriteInt(COIN, Clamp(static_cast<std::int64_t>(GetCoin()) + change, COINS));
}
int DataManager::GetLevelUnlock() { return ReadInRange(LEVEL_UNLOCK, 1, LEVELS); }
void DataManager::SetLevelUnlock(int level) { WriteInRange(LEVEL_UNLOCK, level, LEVELS); }
// Gives 1 until SetTutorialed has stored 0.
int DataManager::GetRunTutorial() { return Store().GetInt(RUN_TUTORIAL, 1); }
void DataManager::SetTutorialed() { WriteInt(RUN_TUTORIAL, 0); }
std::string DataManager::GetHighUser() { return Store().GetString(LIST_BEST, ""); }
void DataManager::SetHighUser(const std::string& value) { WriteString(LIST_BEST, value); }

std::string DataManager::GetLanguage() { return Store().GetString(LANGUAGE, ""); }
void DataManager::SetLanguage(const std::string& name) { WriteString(LANGUAGE, name); }
// A stored 5 is brought down to 1 and reads as on; a stored -3 becomes 0 and reads as off.
bool DataManager::GetFullScreen() { return ReadInRange(FULL_SCREEN, 0, SWITCH) == 1; }
void DataManager::SetFullScreen(bool on) { WriteInt(FULL_SCREEN, on ? 1 : 0); }
bool DataManager::GetColourBlind() { return ReadInRange(COLOUR_BLIND, 0, SWITCH) == 1; }
void DataManager::SetColourBlind(bool on) { WriteInt(COLOUR_BLIND, on ? 1 : 0); }
int DataManager::GetWindowWidth() { return ReadInRange(WINDOW_WIDTH, 0, WINDOW); }
int DataManager::GetWindowHeight() { return ReadInRange(WINDOW_HEIGHT, 0, WINDOW); }
void DataManager::SetWindowSize(int width, int height) {
    // Both sides are set before the single Flush, so the pair is flushed together.
    Store().SetInt(WINDOW_WIDTH, std::clamp(width, WINDOW.lo, WINDOW.hi));
    Store().SetInt(WINDOW_HEIGHT, std::clamp(height, WINDOW.lo, WINDOW.hi));
    Store().Flush();
}

std::optional<LeaderConfig> DataManager::GetMeLeader() {
    const std::string text = Store().GetString(LEADER_ME, "");
    // No record is an ordinary case and is not logged, unlike text that cannot be used.
    if (text.empty()) return std::nullopt;
    std::string why;
    // A failed parse becomes a null value here, so broken text and valid JSON that is not an
    // object, such as [1], are both caught by the check below.
    const auto j = engine::JsonRead::Parse(text, 8, why).value_or(nlohmann::json());
    if (!j.is_object()) {
        engine::Log::Error("Stored leaderboard record is not valid JSON; ignoring it");
        return std::nullopt;
    }
    return j.get<LeaderConfig>();
}

void DataManager::SetMeLeader(const LeaderConfig& leader) {
    // The replace handler writes U+FFFD for bytes that are not valid UTF-8, where the default
    // handler would throw. The -1 keeps the text compact, without line breaks.
    WriteString(LEADER_ME, nlohmann::json(leader).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string DataManager::GetDatabaseUrl() { return Store().GetString(DATABASE_URL, ""); }
void DataManager::SetDatabaseUrl(const std::string& value) { WriteString(DATABASE_URL, value); }
std::string DataManager::GetGraphUrl() { return Store().GetString(GRAPH_URL, ""); }
