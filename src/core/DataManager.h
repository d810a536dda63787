// The only gate to the player's stored data but their account (core/PlayerAccount): one pair of
// operations per key, defaults built in.
// Setters flush (the store commits at the end of the frame), except where said. Numbers are held
// to their sane range on reading and writing (see core/GameLimits.h), with a log line.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/LeaderConfig.h"
#include "core/ModePlay.h"

class DataManager {
public:
    struct KeyInfo {
        std::string key;
        std::variant<int, std::string> fallback;
    };
    // Every stored key with its default, the mode-suffixed ones once per way of play.
    static std::vector<KeyInfo> KeyTable();
    // Whether the store holds anything the player earned (scores, games, diamonds, levels,
    // account), not just settings.
    static bool HasProgress();

    static int GetBest();
    static void SetBest(int value);  // only a strictly higher value is written
    static int GetCurrentScore();
    static void SetCurrentScore(int score);
    static std::string GetGame();
    static void SaveGame(const std::string& game);
    static int GetCoin();
    static void SetCoin(int value);
    // Adds (or with a negative change, subtracts) at the moment of writing, so nothing read
    // earlier can overwrite diamonds gained or spent since; saturates at 0 and MAX_COIN.
    static void AddCoin(int change);
    static int GetLevelUnlock();
    static void SetLevelUnlock(int level);
    static int GetRunTutorial();
    static void SetTutorialed();
    static std::optional<LeaderConfig> GetMeLeader();
    static void SetMeLeader(const LeaderConfig& leader);
    static std::string GetHighUser();
    static void SetHighUser(const std::string& value);
    // The language the player chose ("SP"); empty while the desktop's language applies.
    static std::string GetLanguage();
    static void SetLanguage(const std::string& name);
    static bool GetFullScreen();
    static void SetFullScreen(bool on);
    static bool GetColourBlind();  // the puzzle draws its colour-blind palette with marks
    static void SetColourBlind(bool on);
    // The window's last size in pixels while not full screen; 0 when never stored.
    static int GetWindowWidth();
    static int GetWindowHeight();
    static void SetWindowSize(int width, int height);
    // A hosted database's root address; empty: the game's own local database.
    static std::string GetDatabaseUrl();
    static void SetDatabaseUrl(const std::string& value);
    // The sign-in server's base address; empty: the game's own database serves sign-in.
    static std::string GetGraphUrl();

    // The key of a mode-suffixed entry for the current way of play.
    static std::string ModeKey(std::string_view prefix);
    // The app state `owner` tells the current way of play through `source` while it lives.
    static void SetModeSource(const void* owner, std::function<VantroGame::MODE_PLAY()> source);
    // `owner` is going: the way of play is unknown until another app state says it.
    static void ClearModeSource(const void* owner);

private:
    static inline const void* modeOwner = nullptr;
    static inline std::function<VantroGame::MODE_PLAY()> modeSource;
};
