// A program's command-line flags as one table: each flag with its value's name, its help line and
// what takes its value. The same table parses the arguments and prints the help. Header only, so
// the database server uses it too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class Flags {
  public:
    // Takes a flag's value (empty for a switch); false with `error` set refuses it.
    using Take = std::function<bool(const std::string& value, std::string& error)>;
    struct Flag {
        std::string name;       // "--seed"
        std::string valueName;  // "N"; empty for a switch, which takes no value
        std::string help;       // one line; '\n' continues it below, under the same column
        Take take;
        std::string alias = {};    // another spelling, such as "-h"
        std::string section = {};  // a heading printed before this flag, which starts a group
    };

    // `usage` is the first line of the help, `footer` its last lines.
    Flags(std::string usage, std::vector<Flag> flags, std::string footer = {});

    // Runs each flag's take in order; false with `error` set on an unknown flag, a missing value
    // or a value its take refuses. A flag given twice takes both, the last one winning.
    bool Parse(const std::vector<std::string>& args, std::string& error) const;
    // The usage line, then one line per flag (its name, value and help), then the footer.
    std::string Help() const;

    // "a, b or c".
    static std::string Choices(const std::vector<std::string>& names);
    // A take that stores a whole number from min to max (digits only) into `out`, else says
    // `bad FLAG "VALUE": choose a whole number from MIN to MAX`.
    template <typename T>
    static Take Count(std::string flag, unsigned long long min, unsigned long long max, T& out);
    // A take that keeps any value in `out`.
    static Take Keep(std::string& out) {
        return [&out](const std::string& value, std::string&) {
            out = value;
            return true;
        };
    }
    // A take that keeps any value but an empty one, which it refuses as `FLAG needs WHAT, not ""`.
    static Take KeepNonEmpty(std::string flag, std::string what, std::string& out) {
        return [flag = std::move(flag), what = std::move(what), &out](const std::string& value,
                                                                      std::string& error) {
            if (value.empty()) {
                error = flag + " needs " + what + ", not \"\"";
                return false;
            }
            out = value;
            return true;
        };
    }
    // A switch's take: the flag was given.
    static Take Set(bool& out) {
        return [&out](const std::string&, std::string&) { return out = true; };
    }
    // Reads digits only into `out` when they make a number from min to max.
    static bool ParseCount(std::string_view text, unsigned long long min, unsigned long long max,
                           unsigned long long& out);

  private:
    const Flag* Find(std::string_view name) const;

    std::string usage;
    std::vector<Flag> flags;
    std::string footer;
};

inline Flags::Flags(std::string usage, std::vector<Flag> flags, std::string footer)
    : usage(std::move(usage)), flags(std::move(flags)), footer(std::move(footer)) {}

inline const Flags::Flag* Flags::Find(std::string_view name) const {
    for (const Flag& f : flags)
        if (f.name == name || (!f.alias.empty() && f.alias == name)) return &f;
    return nullptr;
}

inline bool Flags::Parse(const std::vector<std::string>& args, std::string& error) const {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Flag* flag = Find(args[i]);
        if (!flag) {
            error = "unknown flag \"" + args[i] + "\"";
            return false;
        }
        std::string value;
        if (!flag->valueName.empty()) {
            if (i + 1 >= args.size()) {
                error = args[i] + " needs a value";
                return false;
            }
            value = args[++i];
        }
        if (flag->take && !flag->take(value, error)) return false;
    }
    return true;
}

inline std::string Flags::Help() const {
    auto shown = [](const Flag& f) {
        std::string s = f.name;
        if (!f.alias.empty()) s += ", " + f.alias;
        if (!f.valueName.empty()) s += " " + f.valueName;
        return s;
    };
    std::string out = usage + "\n";
    // Each group lines its help up in a column of its own, three spaces past its longest flag.
    for (std::size_t first = 0; first < flags.size();) {
        std::size_t end = first + 1;
        while (end < flags.size() && flags[end].section.empty()) ++end;
        std::size_t column = 0;
        for (std::size_t i = first; i < end; ++i) column = std::max(column, shown(flags[i]).size());
        column += 3;
        if (!flags[first].section.empty()) out += flags[first].section + "\n";
        for (std::size_t i = first; i < end; ++i) {
            const std::string name = shown(flags[i]);
            out += "  " + name + std::string(column - name.size(), ' ');
            for (const char c : flags[i].help) {
                out += c;
                if (c == '\n') out += std::string(column + 2, ' ');
            }
            out += "\n";
        }
        first = end;
    }
    return out + footer;
}

inline std::string Flags::Choices(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
        out += names[i];
    }
    return out;
}

inline bool Flags::ParseCount(std::string_view text, unsigned long long min, unsigned long long max,
                              unsigned long long& out) {
    // Twenty digits can pass 64 bits; nineteen cannot.
    if (text.empty() || text.size() > 19) return false;
    unsigned long long n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n < min || n > max) return false;
    out = n;
    return true;
}

template <typename T>
Flags::Take Flags::Count(std::string flag, unsigned long long min, unsigned long long max, T& out) {
    return [flag = std::move(flag), min, max, &out](const std::string& value, std::string& error) {
        unsigned long long n = 0;
        if (!ParseCount(value, min, max, n)) {
            error = "bad " + flag + " \"" + value + "\": choose a whole number from " +
                    std::to_string(min) + " to " + std::to_string(max);
            return false;
        }
        out = static_cast<T>(n);
        return true;
    };
}

}  // namespace engine
