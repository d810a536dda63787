/*
 * Turns the command line into an Options value or one error message. Table describes the flags
 * once, and both parsing and the help text are built from it, so the two cannot drift apart. Its
 * handlers write straight into the Options they were given, refusing a bad value as it is read.
 * Check then looks at the finished result, because paths and flags that depend on each other can
 * only be judged once everything has been read.
 */
#include "app/Options.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>

#include "core/ModePlay.h"
#include "core/SceneNames.h"
#include "localisation/LanguageManager.h"
#include "platform/engine/Flags.h"

namespace {

using engine::Flags;

std::string Bad(const std::string& flag, const std::string& value, const std::string& choices) {
    return "unknown " + flag + " \"" + value + "\": choose " + choices;
}

// Two letters, alone or before a region: "es", "es_ES", "pt-BR".
bool LooksLikeLocale(const std::string& s) {
    // Plain ranges rather than isalpha, so the answer does not vary with the C locale and a
    // negative char is harmless.
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // The size test comes first, so s[0] to s[2] are read only when they exist. "es" and "pt-BR"
    // pass, while "eng" fails because its third character is no separator. Nothing after the
    // separator is examined.
    return s.size() >= 2 && letter(s[0]) && letter(s[1]) &&
           (s.size() == 2 || s[2] == '_' || s[2] == '-');
}

// Text for the error message only; the --language handler decides what is accepted.
std::string LanguageChoices() {
    std::vector<std::string> names;
    // The indices are cast straight to the enumeration, so this bound has to follow it when a
    // language is added.
    for (int i = 0; i < 11; ++i)
        names.emplace_back(LanguageManager::Name(static_cast<LanguageManager::Language>(i)));
    names.emplace_back("a locale such as es_ES");
    return Flags::Choices(names);
}

// Feeds the help and the error text, while ModeFromName decides what is accepted. A new mode has
// to be added here too, or players are not told of it.
std::vector<std::string> ModeChoices() {
    std::vector<std::string> names;
    for (auto m : {VantroGame::MODE_PLAY::grainfit, VantroGame::MODE_PLAY::hard,
                   VantroGame::MODE_PLAY::level, VantroGame::MODE_PLAY::classic})
        names.emplace_back(VantroGame::ModeName(m));
    return names;
}

const std::vector<std::string>& SceneChoices() {
    // Built on the first call and kept, so the returned reference stays valid for the handler that
    // searches it.
    static const std::vector<std::string> scenes = {Scenes::HOME, Scenes::GRAINFIT, Scenes::CLASSIC,
                                                    Scenes::SPLASH};
    return scenes;
}

// Every flag of the game, its values taken into `o`.
Flags Table(Options& o) {
    // The handlers outlive this function inside the returned Flags, so they copy these strings.
    // They hold `o` by reference, though, so the Options must outlive the table.
    const std::string scenes = Flags::Choices(SceneChoices());
    const std::string modes = Flags::Choices(ModeChoices());
    return Flags(
        "usage: grainfit [FLAG...]",
        {
            {"--headless", "", "no window or sound; read automation commands",
             Flags::Set(o.headless)},
            {"--script", "FILE|-", "headless commands from FILE, or - for standard input",
             Flags::Keep(o.script)},
            {"--audio-out", "FILE", "headless: record the sound into a WAV file",
             Flags::Keep(o.audioOut)},
            {"--data-dir", "DIR", "the folder of the saved game and settings",
             Flags::Keep(o.dataDir)},
            {"--resources", "DIR", "the folder of the pictures, sounds and texts",
             Flags::Keep(o.resources)},
            {"--seed", "N", "the random seed, 0 to 18446744073709551615",
             [&o](const std::string& s, std::string& error) {
                 std::uint64_t n = 0;
                 // from_chars skips no spaces and takes no sign for an unsigned type, so " 7",
                 // "+7", "-7" and an empty value all end up as "needs a whole number".
                 const auto r = std::from_chars(s.data(), s.data() + s.size(), n);
                 // Tested before the general failure below, which would otherwise swallow it:
                 // 99999999999999999999 is a whole number, only too large.
                 if (r.ec == std::errc::result_out_of_range) {
                     error = "--seed must be at most 18446744073709551615, not \"" + s + "\"";
                     return false;
                 }
                 // The end pointer catches trailing text: "12abc" converts to 12 without an error
                 // but stops at "a".
                 if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
                     error = "--seed needs a whole number, not \"" + s + "\"";
                     return false;
                 }
                 // Set only after both tests; being optional, a seed of 0 stays distinct from no
                 // seed.
                 o.seed = n;
                 return true;
             }},
            {"--language", "CODE", "a language name (EN, SP, ...) or a locale (es_ES)",
             [&o](const std::string& v, std::string& error) {
                 // Either form will do, and the text is stored as typed, so whoever reads the
                 // option has to tell a name from a locale again.
                 if (!LanguageManager::FromName(v) && !LooksLikeLocale(v)) {
                     error = Bad("--language", v, LanguageChoices());
                     return false;
                 }
                 o.language = v;
                 return true;
             }},
            {"--scene", "NAME", scenes + " after start-up",
             [&o, scenes](const std::string& v, std::string& error) {
                 const auto& known = SceneChoices();
                 if (std::find(known.begin(), known.end(), v) == known.end()) {
                     error = Bad("--scene", v, scenes);
                     return false;
                 }
                 o.scene = v;
                 return true;
             }},
            {"--mode", "MODE", "the way of play: " + modes,
             [&o, modes](const std::string& v, std::string& error) {
                 if (!VantroGame::ModeFromName(v)) {
                     error = Bad("--mode", v, modes);
                     return false;
                 }
                 o.mode = v;
                 return true;
             }},
            {"--database-url", "URL", "the leaderboard's database, http:// or https://",
             [&o](const std::string& v, std::string& error) {
                 if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0) {
                     error = "--database-url \"" + v +
                             "\" is not a web address: it must start with http:// or https://";
                     return false;
                 }
                 o.databaseUrl = v;
                 return true;
             }},
            {"--version", "", "print the version and exit", Flags::Set(o.version)},
            {"--help", "", "print this help and exit", Flags::Set(o.help), "-h"},
        });
}

}  // namespace

std::string Options::Usage() {
    // The table needs an Options for its handlers to bind to, even when only the help is wanted.
    Options unused;
    return Table(unused).Help();
}

std::string Options::Version() {
    return std::string("grainfit ") + GRAINFIT_VERSION;
}

std::optional<Options> Options::Parse(const std::vector<std::string>& args, std::string& error) {
    Options o;
    // Check waits until all flags are in, so --audio-out may come before --headless.
    if (!Table(o).Parse(args, error)) return std::nullopt;
    return Check(o, error) ? std::optional<Options>(o) : std::nullopt;
}

bool Options::Check(const Options& o, std::string& error) {
    // Passing ec picks the overloads that do not throw. Its value is not read: a path that cannot
    // be examined simply counts as not being a folder.
    std::error_code ec;
    if (!o.resources.empty() && !std::filesystem::is_directory(o.resources, ec)) {
        error = "--resources \"" + o.resources + "\" is not a folder";
        return false;
    }
    if (!o.script.empty() && o.script != "-") {
        // Folders are tested separately because opening one for reading can succeed on some
        // platforms.
        if (std::filesystem::is_directory(o.script, ec) || !std::ifstream(o.script)) {
            error = "--script \"" + o.script + "\" cannot be read";
            return false;
        }
    }
    if (!o.audioOut.empty()) {
        const std::filesystem::path out(o.audioOut);
        // A bare "out.wav" has an empty parent path, which is no folder, so the current one stands
        // in for it.
        const std::filesystem::path folder = out.has_parent_path() ? out.parent_path() : ".";
        if (!o.headless) {
            error = "--audio-out records headless runs only; add --headless";
            return false;
        }
        // The file itself need not exist yet, but its folder must.
        if (std::filesystem::is_directory(out, ec) || !std::filesystem::is_directory(folder, ec)) {
            error = "--audio-out \"" + o.audioOut + "\" is not a file in an existing folder";
            return false;
        }
    }
    // A folder that does not exist is accepted; only an existing path of another kind is refused.
    if (!o.dataDir.empty() && std::filesystem::exists(o.dataDir, ec) &&
        !std::filesystem::is_directory(o.dataDir, ec)) {
        error = "--data-dir \"" + o.dataDir + "\" is a file, not a folder";
        return false;
    }
    return true;
}
