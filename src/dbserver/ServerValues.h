// Server values in written data: {".sv": "timestamp"} and {".sv": {"increment": n}}.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbserver/JsonText.h"
#include "dbserver/Storage.h"

namespace dbserver {

// True when object is a server value marker, sound or not: an object with a ".sv" key.
bool IsServerValue(const Json& value);
// The stored form of a sound marker (the increment as a double); false when it is not one.
bool CheckServerValue(const Json& marker, Json& out);
// Replaces every marker in writes by its value against root as it stands: nowMs for a
// timestamp, the stored number plus n for an increment (n alone where none is stored). False
// with why when a result is not a finite number.
bool ResolveServerValues(const Json& root, std::vector<Write>& writes, int64_t nowMs,
                         std::string& why);

}  // namespace dbserver
