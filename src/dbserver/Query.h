// Filtered reads: orderBy with its bounds and limits, parsed from JSON-encoded parameters.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "dbserver/JsonText.h"
#include "dbserver/Path.h"

namespace dbserver {

using Params = std::multimap<std::string, std::string>;  // decoded query parameters

struct Query {
    enum class Order { Key, Value, Priority, Child };
    Order order = Order::Key;
    Path child;  // for Order::Child: the child path ordered by
    std::string childText;
    std::optional<Json> startAt, startAfter, endAt, endBefore, equalTo;
    std::optional<int64_t> limitToFirst, limitToLast;
};

// True when the request carries any parameter that makes it a query.
bool HasQueryParams(const Params& params);
// Reads a query from the parameters; returns the 400 message, empty when the query is sound.
std::string ParseQuery(const Params& params, Query& out);
// Reads the only query shallow=true takes, limitToFirst with an optional startAfter key (bare
// or as a JSON string), in key order; returns the 400 message, empty when the query is sound.
std::string ParseShallowQuery(const Params& params, Query& out);
// The shallow answer to such a query: the first children in key order, each as true; null for
// an absent node and the value itself for a leaf.
Json RunShallowQuery(const Json* node, const Query& query);
// The ".indexOn" entry a query needs in the rules ("Score", ".value"); empty when none.
std::string RequiredIndex(const Query& query);
// The query's answer for the node at its location (nullptr when absent): null, the leaf, or
// an object of the children that pass, keyed as stored.
Json RunQuery(const Json* node, const Query& query);

}  // namespace dbserver
