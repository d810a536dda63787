// The data tree in memory: stored form of client values, lookup and replacement by path.
#pragma once

#include <functional>

#include "dbserver/JsonText.h"
#include "dbserver/Path.h"

namespace dbserver {

// Why client data cannot be stored.
enum class DataError { None, BadKey, KeyTooLong, TooDeep, BadNumber, BadServerValue };

// The stored form of a client value: numbers as doubles, arrays as objects keyed "0", "1"...,
// no nulls and no empty objects (null when nothing is left). keyLevelsLeft bounds the nesting.
// With serverValues, sound server value markers are kept as they are, to be resolved later.
Json Normalize(const Json& value, size_t keyLevelsLeft, DataError& error,
               bool serverValues = false);
// The node at path, or nullptr when absent.
const Json* Find(const Json& root, const Path& path);
// Replaces the node at path; null removes it and any parent left empty.
void Assign(Json& root, const Path& path, Json value);
// Calls visit for every primitive under node, with its full path.
void ForEachLeaf(const Json& node, Path& prefix,
                 const std::function<void(const Path&, const Json&)>& visit);

}  // namespace dbserver
