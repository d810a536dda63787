#include "app/Options.h"

#include <charconv>
#include <filesystem>
#include <fstream>

const char* Options::Usage() {
    return "usage: grainfit [--headless] [--data-dir DIR] [--resources DIR] [--seed N]\n"
           "                [--language CODE] [--script FILE|-] [--scene NAME] [--mode MODE]\n"
           "                [--database-url URL] [--audio-out FILE]\n";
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
