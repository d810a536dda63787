/*
 * Answers filtered reads of one node's children. A parse step resets a Query, fills it from the
 * request parameters and returns an error text, or an empty string on success; after an error the
 * Query may be half filled and must not be run. A run step gathers the children that pass the
 * bounds, sorts them, cuts to the limit and copies what is left into a new object. It relies on
 * the parse having made key bounds strings and limits positive.
 */
#include "dbserver/Query.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "dbserver/Messages.h"
#include "dbserver/Ordering.h"
#include "dbserver/Tree.h"

namespace dbserver {

namespace {

constexpr const char* QUERY_PARAMS[] = {"orderBy",    "limitToFirst", "limitToLast", "startAt",
                                        "startAfter", "endAt",        "endBefore",   "equalTo"};

// Params is a multimap, so a parameter may be given more than once; one of its values is read and
// the others are ignored.
const std::string* Param(const Params& params, const char* name) {
    auto it = params.find(name);
    return it == params.end() ? nullptr : &it->second;
}

std::string ParseOrderBy(const std::string& text, Query& out) {
    auto parsed = ParseJson(text);
    if (!parsed || !parsed->is_string()) return msg::ORDER_BY_NOT_JSON;
    const std::string& name = parsed->get_ref<const std::string&>();
    if (name == "$key") {
        out.order = Query::Order::Key;
    } else if (name == "$value") {
        out.order = Query::Order::Value;
    } else if (name == "$priority") {
        out.order = Query::Order::Priority;
    } else {
        out.order = Query::Order::Child;
        out.child = SplitPath(name);
        out.childText = name;
        // A name such as "/" splits into no keys at all and is refused here, so a child order has
        // at least one key to follow.
        if (out.child.empty() || out.child.size() > MAX_DEPTH) return msg::ORDER_BY_NOT_JSON;
        for (const auto& key : out.child)
            if (!IsValidKey(key) || key.size() > MAX_KEY_BYTES) return msg::ORDER_BY_NOT_JSON;
    }
    return {};
}

std::string ParseLimit(const char* name, const std::string& text, std::optional<int64_t>& out) {
    std::string_view digits = text;
    bool negative = !digits.empty() && digits[0] == '-';
    if (negative || (!digits.empty() && digits[0] == '+')) digits.remove_prefix(1);
    if (digits.empty()) return std::string(name) + " must be an integer";
    int64_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::string(name) + " must be an integer";
        // Once n reaches 2147483647, further digits are checked but no longer added, so n stays at
        // or below 21474836469 and cannot overflow.
        if (n < std::numeric_limits<int32_t>::max()) n = n * 10 + (c - '0');  // huge: no limit
    }
    // The digits are checked before the sign counts: "-x" is not an integer, "-3" and "0" are not
    // positive, and "+5" passes as 5.
    if (negative || n == 0) return std::string(name) + " must be positive";
    out = n;
    return {};
}

std::string ParseBound(const std::string& text, const Query& q, std::optional<Json>& out) {
    auto parsed = ParseJson(text);
    if (!parsed || parsed->is_object() || parsed->is_array()) return msg::BOUND_NOT_PRIMITIVE;
    if (q.order == Query::Order::Key && !parsed->is_string()) return msg::KEY_BOUND_NOT_STRING;
    // CompareValues reads numbers as double, so the bound is stored in that form too and 3 selects
    // the same children as 3.0.
    if (parsed->is_number()) *parsed = parsed->get<double>();
    // A JSON null still sets the optional, so it counts as a bound: startAfter=null drops the
    // children whose sort value is null.
    out = std::move(*parsed);
    return {};
}

// Pointers into the node being queried, which must stay alive and unchanged until the answer has
// been copied out.
struct Entry {
    const std::string* key;
    const Json* sortValue;
    const Json* value;
};

// Where an entry falls against a bound: negative below, positive above.
int Against(const Entry& e, const Json& bound, Query::Order order) {
    // get_ref throws when the value is not a string; ParseBound refuses other types for $key
    // order.
    if (order == Query::Order::Key) return CompareKeys(*e.key, bound.get_ref<const std::string&>());
    return CompareValues(e.sortValue, &bound);
}

// Bounds that are set must all hold, so startAt and startAfter together act as the stricter of the
// two.
bool Passes(const Entry& e, const Query& q) {
    auto cmp = [&](const std::optional<Json>& bound) { return Against(e, *bound, q.order); };
    if (q.equalTo && cmp(q.equalTo) != 0) return false;
    if (q.startAt && cmp(q.startAt) < 0) return false;
    if (q.startAfter && cmp(q.startAfter) <= 0) return false;
    if (q.endAt && cmp(q.endAt) > 0) return false;
    if (q.endBefore && cmp(q.endBefore) >= 0) return false;
    return true;
}

}  // namespace

bool HasQueryParams(const Params& params) {
    for (const char* name : QUERY_PARAMS)
        if (params.count(name)) return true;
    return false;
}

std::string ParseQuery(const Params& params, Query& out) {
    out = Query{};
    const std::string* orderBy = Param(params, "orderBy");
    if (!orderBy) return msg::ORDER_BY_MISSING;
    // This must come before the bounds, because ParseBound looks at out.order to decide whether
    // only strings will do.
    if (auto error = ParseOrderBy(*orderBy, out); !error.empty()) return error;

    const std::string* first = Param(params, "limitToFirst");
    const std::string* last = Param(params, "limitToLast");
    if (first && last) return msg::BOTH_LIMITS;
    if (first)
        if (auto error = ParseLimit("limitToFirst", *first, out.limitToFirst); !error.empty())
            return error;
    if (last)
        if (auto error = ParseLimit("limitToLast", *last, out.limitToLast); !error.empty())
            return error;

    struct Bound {
        const char* name;
        std::optional<Json>* slot;
    };
    const Bound bounds[] = {{"startAt", &out.startAt},
                            {"startAfter", &out.startAfter},
                            {"endAt", &out.endAt},
                            {"endBefore", &out.endBefore},
                            {"equalTo", &out.equalTo}};
    for (const auto& b : bounds)
        if (const std::string* text = Param(params, b.name))
            if (auto error = ParseBound(*text, out, *b.slot); !error.empty()) return error;
    // Tested after the bounds are parsed, so a malformed bound is reported before a forbidden
    // combination.
    if (out.equalTo && (out.startAt || out.startAfter || out.endAt || out.endBefore))
        return msg::EQUAL_TO_WITH_RANGE;
    return {};
}

std::string ParseShallowQuery(const Params& params, Query& out) {
    out = Query{};
    for (const char* name : QUERY_PARAMS) {
        std::string_view n = name;
        if (n != "limitToFirst" && n != "startAfter" && params.count(name))
            return msg::SHALLOW_WITH_QUERY;
    }
    const std::string* first = Param(params, "limitToFirst");
    if (!first) return msg::SHALLOW_WITH_QUERY;
    if (auto error = ParseLimit("limitToFirst", *first, out.limitToFirst); !error.empty())
        return error;
    // The command-line tool sends this key bare; a JSON string is taken as the key it quotes.
    if (const std::string* after = Param(params, "startAfter")) {
        // Bare abc does not parse and is taken as it is, "abc" loses its quotes, and 12 parses as
        // a number but is kept as the text 12. The result is a string in each case, as
        // RunShallowQuery needs.
        auto parsed = ParseJson(*after);
        out.startAfter = parsed && parsed->is_string() ? *parsed : Json(*after);
    }
    return {};
}

// Key and priority order give an empty text. A child path comes back as the client spelled it, not
// rejoined from its keys.
std::string RequiredIndex(const Query& query) {
    if (query.order == Query::Order::Value) return ".value";
    if (query.order == Query::Order::Child) return query.childText;
    return {};
}

Json RunShallowQuery(const Json* node, const Query& q) {
    if (!node) return nullptr;
    if (!node->is_object()) return *node;
    std::vector<const std::string*> keys;
    keys.reserve(node->size());
    for (auto it = node->begin(); it != node->end(); ++it)
        if (!q.startAfter || CompareKeys(it.key(), q.startAfter->get_ref<const std::string&>()) > 0)
            keys.push_back(&it.key());
    size_t n = keys.size();
    if (q.limitToFirst) n = std::min(n, static_cast<size_t>(*q.limitToFirst));
    auto byKey = [](const std::string* a, const std::string* b) { return CompareKeys(*a, *b) < 0; };
    // Only the first n keys need sorting. The min above keeps n within the vector, so the middle
    // iterator is valid when the limit exceeds the number of keys.
    std::partial_sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(n), keys.end(),
                      byKey);
    Json out = Json::object();
    for (size_t i = 0; i < n; ++i) out[*keys[i]] = true;
    return out;
}

Json RunQuery(const Json* node, const Query& q) {
    if (!node) return nullptr;
    if (!node->is_object()) return *node;
    std::vector<Entry> entries;
    entries.reserve(node->size());
    for (auto it = node->begin(); it != node->end(); ++it) {
        const Json* sortValue = nullptr;  // priorities are not kept: they all read as null
        if (q.order == Query::Order::Value) sortValue = &it.value();
        if (q.order == Query::Order::Child) sortValue = Find(it.value(), q.child);
        Entry e{&it.key(), sortValue, &it.value()};
        if (Passes(e, q)) entries.push_back(e);
    }
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (q.order != Query::Order::Key) {
            int c = CompareValues(a.sortValue, b.sortValue);
            if (c != 0) return c < 0;
        }
        // Equal sort values fall back to the key, and two different keys never tie, so the limits
        // cut at the same place on each run.
        return CompareKeys(*a.key, *b.key) < 0;
    });
    size_t begin = 0, end = entries.size();
    if (q.limitToFirst) end = std::min(end, static_cast<size_t>(*q.limitToFirst));
    // With five entries and limitToLast 2, begin is 3 and end 5. A limit of five or more leaves
    // begin at 0, where subtracting would wrap around.
    if (q.limitToLast && static_cast<size_t>(*q.limitToLast) < end)
        begin = end - static_cast<size_t>(*q.limitToLast);
    // The JSON object keeps members in its own key order, so the sort above decides which children
    // are kept, not how they are listed.
    Json out = Json::object();
    for (size_t i = begin; i < end; ++i) out[*entries[i].key] = *entries[i].value;
    return out;
}

}  // namespace dbserver
