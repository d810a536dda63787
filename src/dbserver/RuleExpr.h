// One rule's expression: parsed and type-checked when the rules load, then evaluated per
// request against the tree before and after a write.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbserver/JsonText.h"
#include "dbserver/Path.h"
#include "dbserver/Query.h"
#include "dbserver/Storage.h"

namespace dbserver {

struct Auth;
class RuleRegex;

// The tree as a set of writes would leave it, seen through the old tree without copying it.
class WriteView {
  public:
    // Both must outlive the view; writes may not nest (none a prefix of another).
    WriteView(const Json& old, const std::vector<Write>& writes);
    // The node at path in the new tree; nullptr when absent.
    const Json* Find(const Path& path) const;

  private:
    const Json& old_;
    std::vector<const Write*> sorted_;
    mutable std::map<Path, Json> merged_;  // ancestors of writes, made when asked for
};

// What an expression is evaluated against.
struct RuleEnv {
    const Json& root;         // the tree before the request
    const WriteView* next;    // the tree after a write; nullptr for reads
    const Auth& auth;         // who asks
    double now;               // ms since 1970
    const Query* query;       // reads: the query, nullptr for a plain read
    const Path& here;         // the rule's location
    size_t known = SIZE_MAX;  // keys of here that are real: $variables past them are unknown
    bool partial = false;     // data, newData, root and now are unknown
};

// Where an expression sits in the rules file, for the checks made at load.
struct RuleSite {
    std::vector<std::string> levels;  // per key below the root: "$name" for a wildcard, else ""
    bool read = false;                // a .read: query allowed, newData refused
    bool readNamesNow = false;        // set by the reader when some .read may name now
};

class RuleExpr {
  public:
    enum class Result { False, True, Unknown };

    // Parses and type-checks text; nullptr with why and the offset in text of the problem.
    static std::unique_ptr<RuleExpr> Parse(std::string_view text, const RuleSite& site,
                                           std::string& why, size_t& at);
    // The expression's answer: an error or a value other than true is False; Unknown only when
    // env.partial and the answer depends on what is unknown.
    Result Evaluate(const RuleEnv& env) const;

    struct Node;
    ~RuleExpr();

  private:
    RuleExpr() = default;
    std::unique_ptr<Node> root_;
};

}  // namespace dbserver
