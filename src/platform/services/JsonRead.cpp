/*
 * Parses JSON text under a depth limit and reads typed values out of the result. Both Parse forms
 * go through ParseBounded, which runs the library's event parser into BoundedBuilder; the builder
 * counts open containers and stops the parse by returning false. Failures come back as an empty
 * optional, and parsing also puts the reason in why.
 */
#include "platform/services/JsonRead.h"

#include <cmath>
#include <cstdint>

namespace engine::JsonRead {

namespace {

// The library's own tree builder, stopped at the first container past the depth limit: parsing
// ends there, so neither the text's rest nor a deep tree is ever worked on.
template <class J>
class BoundedBuilder : public nlohmann::detail::json_sax_dom_parser<J> {
    using Base = nlohmann::detail::json_sax_dom_parser<J>;

public:
    BoundedBuilder(J& root, int maxDepth, int keysDepth = 0, std::vector<std::string>* keys = nullptr)
        : Base(root, false), maxDepth(maxDepth), keysDepth(keysDepth), keys(keys) {}

    bool key(typename J::string_t& name) {
        // At a key, depth is the level of the object holding it: for {"a":{"b":1}} a keysDepth of
        // 1 gives a, and 2 gives b. The default 0 matches nothing, as members start at level 1.
        if (keys && depth == keysDepth) keys->push_back(name);
        return Base::key(name);
    }
    bool start_object(std::size_t n) { return Enter() && Base::start_object(n); }
    bool start_array(std::size_t n) { return Enter() && Base::start_array(n); }
    bool end_object() { return --depth, Base::end_object(); }
    bool end_array() { return --depth, Base::end_array(); }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& e) {
        why = e.what();
        return false;
    }

    std::string why;

private:
    bool Enter() {
        // With maxDepth 2, "[[[" stops at the third bracket: depth becomes 3 and no container is
        // built for it.
        if (++depth <= maxDepth) return true;
        why = "nested deeper than " + std::to_string(maxDepth) + " levels";
        return false;
    }

    int maxDepth;
    int keysDepth;
    std::vector<std::string>* keys;
    int depth = 0;
};

template <class J>
std::optional<J> ParseBounded(std::string_view text, int maxDepth, std::string& why, int keysDepth = 0,
                              std::vector<std::string>* keys = nullptr) {
    J root;
    BoundedBuilder<J> builder(root, maxDepth, keysDepth, keys);
    bool ok = false;
    try {
        // The last two flags make text after the value an error and refuse comments.
        ok = J::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true, false);
    } catch (const std::exception& e) {
        builder.why = e.what();  // the builder's own refusals (a value too large for the machine)
    }
    if (!ok) {
        why = builder.why.empty() ? "not JSON" : builder.why;
        return std::nullopt;
    }
    why.clear();
    return root;
}

}  // namespace

std::optional<nlohmann::json> Parse(std::string_view text, int maxDepth, std::string& why) {
    return ParseBounded<nlohmann::json>(text, maxDepth, why);
}

std::optional<nlohmann::json> Parse(std::string_view text, int maxDepth, std::string& why, int keysDepth,
                                    std::vector<std::string>& keys) {
    // Emptied first, but after a failed parse it holds the names met before the stop.
    keys.clear();
    return ParseBounded<nlohmann::json>(text, maxDepth, why, keysDepth, &keys);
}

std::optional<long long> Integer(const nlohmann::json& v, long long min, long long max) {
    // Tested first because is_number_integer is also true for unsigned values, and one above the
    // signed range would turn negative as int64.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (max < 0 || u > static_cast<std::uint64_t>(max) || static_cast<long long>(u) < min) return std::nullopt;
        return static_cast<long long>(u);
    }
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if (i < min || i > max) return std::nullopt;
        return i;
    }
    if (v.is_number_float()) {
        // Cut before the range test, so 10.9 passes a max of 10 as 10.
        const double d = std::trunc(v.get<double>());
        // Checked as a double first, so a huge value never reaches the integer conversion.
        if (!std::isfinite(d) || d < -0x1p63 || d >= 0x1p63) return std::nullopt;
        const auto i = static_cast<long long>(d);
        if (i < min || i > max) return std::nullopt;
        return i;
    }
    return std::nullopt;
}

std::optional<double> Number(const nlohmann::json& v, double min, double max) {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    // NaN compares false with both bounds, so only the finite test stops it.
    if (!std::isfinite(d) || d < min || d > max) return std::nullopt;
    return d;
}

std::optional<std::string> Text(const nlohmann::json& v) {
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

// On one line, with non-ASCII characters left as UTF-8; the library's default handler would throw
// on invalid bytes.
std::string Dump(const nlohmann::json& v) { return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

std::string Dump(const nlohmann::ordered_json& v) {
    return v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace engine::JsonRead
