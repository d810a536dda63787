#include "app/Options.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>

#include "core/ModePlay.h"
#include "core/SceneNames.h"
#include "localisation/LanguageManager.h"

namespace {

// "a, b or c".
std::string Choices(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
        out += names[i];
    }
    return out;
}

std::string Bad(const std::string& flag, const std::string& value, const std::string& choices) {
    return "unknown " + flag + " \"" + value + "\": choose " + choices;
}

// Two letters, alone or before a region: "es", "es_ES", "pt-BR".
bool LooksLikeLocale(const std::string& s) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return s.size() >= 2 && letter(s[0]) && letter(s[1]) &&
           (s.size() == 2 || s[2] == '_' || s[2] == '-');
}

std::string LanguageChoices() {
    std::vector<std::string> names;
    for (int i = 0; i < 11; ++i)
        names.emplace_back(LanguageManager::Name(static_cast<LanguageManager::Language>(i)));
    names.emplace_back("a locale such as es_ES");
    return Choices(names);
}

}  // namespace

const char* Options::Usage() {
    return "usage: grainfit [FLAG...]\n"
           "  --headless           no window or sound; read automation commands\n"
           "  --script FILE|-      headless commands from FILE, or - for standard input\n"
           "  --audio-out FILE     headless: record the sound into a WAV file\n"
           "  --data-dir DIR       the folder of the saved game and settings\n"
           "  --resources DIR      the folder of the pictures, sounds and texts\n"
           "  --seed N             the random seed, 0 to 18446744073709551615\n"
           "  --language CODE      a language name (EN, SP, ...) or a locale (es_ES)\n"
           "  --scene NAME         HomeScene, GrainfitScene, ClassicScene or SplashScene after "
           "start-up\n"
           "  --mode MODE          the way of play: grainfit, hard, level or classic\n"
           "  --database-url URL   the leaderboard's database, http:// or https://\n"
           "  --version            print the version and exit\n"
           "  --help, -h           print this help and exit\n";
}

std::string Options::Version() {
    return std::string("grainfit ") + GRAINFIT_VERSION;
}

std::optional<Options> Options::Parse(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return std::nullopt;
        } else if (a == "--resources") {
            if (!value(o.resources)) return std::nullopt;
        } else if (a == "--language") {
            if (!value(o.language)) return std::nullopt;
        } else if (a == "--script") {
            if (!value(o.script)) return std::nullopt;
        } else if (a == "--scene") {
            if (!value(o.scene)) return std::nullopt;
        } else if (a == "--mode") {
            if (!value(o.mode)) return std::nullopt;
        } else if (a == "--database-url") {
            if (!value(o.databaseUrl)) return std::nullopt;
        } else if (a == "--audio-out") {
            if (!value(o.audioOut)) return std::nullopt;
        } else if (a == "--seed") {
            std::string s;
            if (!value(s)) return std::nullopt;
            std::uint64_t n = 0;
            const auto r = std::from_chars(s.data(), s.data() + s.size(), n);
            if (r.ec == std::errc::result_out_of_range) {
                error = "--seed must be at most 18446744073709551615, not \"" + s + "\"";
                return std::nullopt;
            }
            if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
                error = "--seed needs a whole number, not \"" + s + "\"";
                return std::nullopt;
            }
            o.seed = n;
        } else {
            error = "unknown flag \"" + a + "\"";
            return std::nullopt;
        }
    }
    return Check(o, error) ? std::optional<Options>(o) : std::nullopt;
}

bool Options::Check(const Options& o, std::string& error) {
    if (!o.mode.empty() && !VantroGame::ModeFromName(o.mode)) {
        error = Bad("--mode", o.mode, "grainfit, hard, level or classic");
        return false;
    }
    const std::vector<std::string> scenes = {Scenes::HOME, Scenes::GRAINFIT, Scenes::CLASSIC,
                                             Scenes::SPLASH};
    if (!o.scene.empty() && std::find(scenes.begin(), scenes.end(), o.scene) == scenes.end()) {
        error = Bad("--scene", o.scene, Choices(scenes));
        return false;
    }
    if (!o.language.empty() && !LanguageManager::FromName(o.language) &&
        !LooksLikeLocale(o.language)) {
        error = Bad("--language", o.language, LanguageChoices());
        return false;
    }
    if (!o.databaseUrl.empty() && o.databaseUrl.rfind("http://", 0) != 0 &&
        o.databaseUrl.rfind("https://", 0) != 0) {
        error = "--database-url \"" + o.databaseUrl +
                "\" is not a web address: it must start with http:// or https://";
        return false;
    }
    std::error_code ec;
    if (!o.resources.empty() && !std::filesystem::is_directory(o.resources, ec)) {
        error = "--resources \"" + o.resources + "\" is not a folder";
        return false;
    }
    if (!o.script.empty() && o.script != "-") {
        if (std::filesystem::is_directory(o.script, ec) || !std::ifstream(o.script)) {
            error = "--script \"" + o.script + "\" cannot be read";
            return false;
        }
    }
    if (!o.audioOut.empty()) {
        const std::filesystem::path out(o.audioOut);
        const std::filesystem::path folder = out.has_parent_path() ? out.parent_path() : ".";
        if (!o.headless) {
            error = "--audio-out records headless runs only; add --headless";
            return false;
        }
        if (std::filesystem::is_directory(out, ec) || !std::filesystem::is_directory(folder, ec)) {
            error = "--audio-out \"" + o.audioOut + "\" is not a file in an existing folder";
            return false;
        }
    }
    if (!o.dataDir.empty() && std::filesystem::exists(o.dataDir, ec) && !std::filesystem::is_directory(o.dataDir, ec)) {
        error = "--data-dir \"" + o.dataDir + "\" is a file, not a folder";
        return false;
    }
    return true;
}
