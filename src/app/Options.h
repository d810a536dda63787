// Command-line flags of the game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Options {
    bool headless = false;
    std::string dataDir;    // empty: the player's data folder
    std::string resources;  // empty: the game's own resources folder
    std::optional<std::uint64_t> seed;
    std::string language;  // a language name (SP) or a locale (es_ES); empty: the desktop's
    std::string script;    // headless commands: a file, or "-" for standard input
    std::string scene;     // loaded after start-up instead of staying on the home screen
    std::string mode;      // the way of play set before that scene loads: grainfit, level or classic
    std::string databaseUrl;  // a hosted database's root; empty: the store's, else the local one
    std::string audioOut;     // headless: the WAV file the mix is recorded into; empty: none
    bool help = false;
    bool version = false;

    // Parses argv; on a bad flag or value (a seed out of range, a script that cannot be read, a
    // resources folder that does not exist, a mode, scene or language the game does not know, a
    // database address that is not a web address) returns nothing and sets `error`.
    static std::optional<Options> Parse(const std::vector<std::string>& args, std::string& error);
    // The checks of the values that name files and folders, and of flags that need another.
    static bool Check(const Options& o, std::string& error);
    // The usage line, then one line per flag.
    static std::string Usage();
    // "grainfit" and the version it was built as.
    static std::string Version();
};
