/*
 * Parses the security rules from text into a tree of nodes, then answers access questions by
 * walking that tree along a path. SourceReader turns the text into SrcValue objects that remember
 * their byte offsets, and ReadNode turns those into Node objects with compiled expressions.
 * Problems travel as a thrown SourceError to Rules::Parse, which reports them by line and column.
 * The queries start at root_ and descend with Node::Child, growing a path called here in step with
 * the node, so an expression is evaluated against the place where its rule stands.
 */
#include "dbserver/Rules.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <set>

#include "dbserver/Clock.h"
#include "dbserver/RuleExpr.h"
#include "dbserver/Tree.h"
#include "dbserver/Utf8.h"

namespace dbserver {

namespace {

// Bounds the recursion of SourceReader::Value, so hostile nesting ends in an error and not in an
// exhausted stack. The outermost value has depth 0; depth 64 passes and 65 fails.
constexpr size_t MAX_JSON_NESTING = 64;

// ---- The rules file as JSON, with where each value stands in the text ----

struct SourceError {
    std::string why;
    // A byte offset into the whole rules text, not into one expression; Position turns it into
    // line and column.
    size_t at;
};

// A number keeps its kind and place but not its digits, because ReadNode accepts no number
// anywhere.
struct SrcValue {
    enum class Kind { Null, Bool, Num, Str, Array, Object };
    Kind kind = Kind::Null;
    size_t at = 0;
    bool b = false;
    std::string str;
    // Holds str.size() + 1 entries. If a string opens at 10 and reads a, an escaped newline, b,
    // then str has three bytes and offsets is 11, 12, 14, 15, the last being the closing quote.
    std::vector<size_t> offsets;    // for Str: where each byte of str came from, and the end
    // keys, values and keyAt run in parallel: index i in each describes the same member, in file
    // order.
    std::vector<std::string> keys;  // for Object, with values and where each key stands
    std::vector<SrcValue> values;
    std::vector<size_t> keyAt;
    std::vector<SrcValue> items;
};

class SourceReader {
  public:
    explicit SourceReader(std::string_view text) : s_(text) {}

    SrcValue Document() {
        SrcValue v = Value(0);
        Blank();
        if (pos_ != s_.size()) Fail(pos_, "text after the rules' closing brace");
        return v;
    }

  private:
    [[noreturn]] void Fail(size_t at, std::string why) { throw SourceError{std::move(why), at}; }

    // A line comment ends before its newline, which the next turn takes as white space. Block
    // comments do not nest.
    void Blank() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++pos_;
            } else if (s_.substr(pos_, 2) == "//") {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            } else if (s_.substr(pos_, 2) == "/*") {
                size_t end = s_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) Fail(pos_, "unterminated comment");
                pos_ = end + 2;
            } else {
                return;
            }
        }
    }

    // Returns with pos_ just past the value; blanks after it are left to the caller. Each
    // container passes depth + 1 to its members.
    SrcValue Value(size_t depth) {
        if (depth > MAX_JSON_NESTING) Fail(pos_, "the rules are nested too deeply");
        Blank();
        SrcValue v;
        v.at = pos_;
        if (pos_ >= s_.size()) Fail(pos_, "unexpected end of the rules");
        char c = s_[pos_];
        if (c == '{') {
            v.kind = SrcValue::Kind::Object;
            ++pos_;
            Blank();
            if (pos_ < s_.size() && s_[pos_] == '}') {
                ++pos_;
                return v;
            }
            // A comma leads back to the demand for a quoted name, so a trailing comma before the
            // brace is an error.
            while (true) {
                Blank();
                if (pos_ >= s_.size() || s_[pos_] != '"') Fail(pos_, "expected a quoted name");
                size_t keyAt = pos_;
                SrcValue key = String();
                for (const auto& existing : v.keys)
                    if (existing == key.str) Fail(keyAt, "\"" + key.str + "\" appears twice");
                Blank();
                if (pos_ >= s_.size() || s_[pos_] != ':') Fail(pos_, "expected ':'");
                ++pos_;
                v.keys.push_back(std::move(key.str));
                v.values.push_back(Value(depth + 1));
                v.keyAt.push_back(keyAt);
                Blank();
                if (pos_ < s_.size() && s_[pos_] == ',') {
                    ++pos_;
                    continue;
                }
                if (pos_ < s_.size() && s_[pos_] == '}') {
                    ++pos_;
                    return v;
                }
                Fail(pos_, "expected ',' or '}'");
            }
        }
        if (c == '[') {
            v.kind = SrcValue::Kind::Array;
            ++pos_;
            Blank();
            if (pos_ < s_.size() && s_[pos_] == ']') {
                ++pos_;
                return v;
            }
            while (true) {
                v.items.push_back(Value(depth + 1));
                Blank();
                if (pos_ < s_.size() && s_[pos_] == ',') {
                    ++pos_;
                    continue;
                }
                if (pos_ < s_.size() && s_[pos_] == ']') {
                    ++pos_;
                    return v;
                }
                Fail(pos_, "expected ',' or ']'");
            }
        }
        if (c == '"') return String();
        // Only the leading letters are compared. In "truex" the word true is taken and the caller
        // then fails on the x, where it expects a separator or the end.
        for (auto [word, kind, b] : {std::tuple{"true", SrcValue::Kind::Bool, true},
                                     std::tuple{"false", SrcValue::Kind::Bool, false},
                                     std::tuple{"null", SrcValue::Kind::Null, false}}) {
            std::string_view w(word);
            if (s_.substr(pos_, w.size()) == w) {
                pos_ += w.size();
                v.kind = kind;
                v.b = b;
                return v;
            }
        }
        // The characters are skipped without checking that they form a proper number, since the
        // value is not kept.
        if (c == '-' || (c >= '0' && c <= '9')) {
            while (pos_ < s_.size() &&
                   std::string_view("+-.eE0123456789").find(s_[pos_]) != std::string_view::npos)
                ++pos_;
            v.kind = SrcValue::Kind::Num;
            return v;
        }
        Fail(pos_, "not JSON");
    }

    unsigned Hex4() {
        long cp = dbserver::Hex4(s_, pos_);
        if (cp < 0) Fail(pos_, "bad \\u escape");
        pos_ += 4;
        return static_cast<unsigned>(cp);
    }

    // Expects pos_ on the opening quote and leaves it one past the closing quote. Used for names
    // and values alike.
    SrcValue String() {
        SrcValue v;
        v.kind = SrcValue::Kind::Str;
        v.at = pos_++;
        while (true) {
            if (pos_ >= s_.size()) Fail(v.at, "unterminated string");
            size_t from = pos_;
            unsigned char c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"') break;
            if (c < 0x20) Fail(pos_, "a control character inside a string");
            size_t before = v.str.size();
            if (c != '\\') {
                v.str += static_cast<char>(c);
                ++pos_;
            } else {
                if (pos_ + 1 >= s_.size()) Fail(v.at, "unterminated string");
                char e = s_[pos_ + 1];
                pos_ += 2;
                switch (e) {
                    case '"':
                        v.str += '"';
                        break;
                    case '\\':
                        v.str += '\\';
                        break;
                    case '/':
                        v.str += '/';
                        break;
                    case 'b':
                        v.str += '\b';
                        break;
                    case 'f':
                        v.str += '\f';
                        break;
                    case 'n':
                        v.str += '\n';
                        break;
                    case 'r':
                        v.str += '\r';
                        break;
                    case 't':
                        v.str += '\t';
                        break;
                    case 'u': {
                        unsigned cp = Hex4();
                        // Joins a surrogate pair into one code point. For D83D and DE00 this gives
                        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                        if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(pos_, 2) == "\\u") {
                            pos_ += 2;
                            unsigned low = Hex4();
                            // pos_ already stands after the second escape, so going back six
                            // characters points the error at its backslash.
                            if (low < 0xDC00 || low > 0xDFFF) Fail(pos_ - 6, "bad \\u escape");
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                            // A surrogate without its partner has no valid UTF-8 form, so the
                            // replacement character takes its place.
                            cp = 0xFFFD;
                        }
                        engine::Utf8::Append(v.str, cp);
                        break;
                    }
                    default:
                        Fail(from, "bad escape in a string");
                }
            }
            // One escape or character may add several bytes; all those added in this turn map to
            // the place where it began.
            v.offsets.insert(v.offsets.end(), v.str.size() - before, from);
        }
        // The extra entry gives a place to errors found at the very end of an expression, and
        // means offsets is not empty even for an empty string.
        v.offsets.push_back(pos_);
        ++pos_;  // closing quote
        return v;
    }

    std::string_view s_;
    size_t pos_ = 0;
};

// "LINE:COLUMN" of offset in text, both from 1, columns in characters.
std::string Position(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    size_t line = 1, column = 1;
    // At a newline the column is set to 0 and the loop's own increment makes it 1. For "a\nb" and
    // offset 2 the result is 2:1.
    for (size_t i = 0; i < offset; ++column) {
        if (text[i] == '\n') {
            ++line;
            column = 0;
            ++i;
        } else {
            engine::Utf8::Next(text, i);
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

// At least one character must follow the dollar sign. The ranges are spelled out so the result
// does not depend on the locale.
bool IsWildcardName(std::string_view key) {
    if (key.size() < 2 || key[0] != '$') return false;
    return std::all_of(key.begin() + 1, key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
}

}  // namespace

// One level of the rules, owning everything below it. A null read, write or validate means that
// the level has no such rule, which CanRead and CanWrite treat differently: no grant for the first
// two, no objection for the last.
struct Rules::Node {
    std::unique_ptr<RuleExpr> read, write, validate;
    std::vector<std::string> indexOn;
    // The transparent comparator lets Child look up a string_view without building a string.
    std::map<std::string, std::unique_ptr<Node>, std::less<>> children;
    std::unique_ptr<Node> wildcard;  // the $variable level, if any

    // The rules for key below this node; nullptr when none.
    const Node* Child(std::string_view key) const {
        // A child named in the rules hides the wildcard beside it completely: nothing from the
        // wildcard level is merged in or tried later.
        auto it = children.find(key);
        if (it != children.end()) return it->second.get();
        return wildcard.get();
    }
};

namespace {

using RuleNode = Rules::Node;

// Whether text holds the word now (inside a string too: erring that way only costs a cache).
bool NamesNow(std::string_view text) {
    auto word = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
    };
    // A match counts only when no word character touches it. In "known < now" the hit at 1 is
    // rejected for the k before it, and the one at 8 is accepted.
    for (size_t at = text.find("now"); at != std::string_view::npos; at = text.find("now", at + 1))
        if ((at == 0 || !word(text[at - 1])) && (at + 3 >= text.size() || !word(text[at + 3])))
            return true;
    return false;
}

// Fills node from v and recurses into its children. site.levels holds one entry per path key above
// this node, so its size is the node's depth; each recursion pushes before and pops after. A throw
// skips the pop, which is harmless because Parse then drops the site.
void ReadNode(const SrcValue& v, RuleNode& node, RuleSite& site) {
    if (v.kind != SrcValue::Kind::Object)
        throw SourceError{"rules at " + std::string(site.levels.empty() ? "/" : "this level") +
                              " must be an object",
                          v.at};
    if (site.levels.size() > MAX_DEPTH)
        throw SourceError{"rules nested deeper than any path can reach", v.at};
    for (size_t i = 0; i < v.keys.size(); ++i) {
        const std::string& key = v.keys[i];
        const SrcValue& value = v.values[i];
        const size_t keyAt = v.keyAt[i];
        if (key == ".read" || key == ".write" || key == ".validate") {
            std::string text;
            std::vector<size_t> offsets;
            if (value.kind == SrcValue::Kind::Bool) {
                // A plain true or false becomes expression text, so both forms go through the same
                // parser. Every offset then points at the literal itself.
                text = value.b ? "true" : "false";
                offsets.assign(text.size() + 1, value.at);
            } else if (value.kind == SrcValue::Kind::Str) {
                text = value.str;
                offsets = value.offsets;
            } else {
                throw SourceError{key + " must be a string expression or true or false", value.at};
            }
            site.read = key == ".read";
            // Set once and not cleared, so a single .read naming now marks the whole rule set. A
            // .write or .validate using now has no effect here.
            if (site.read && NamesNow(text)) site.readNamesNow = true;
            std::string why;
            size_t at = 0;
            auto expr = RuleExpr::Parse(text, site, why, at);
            // Maps an offset within the unescaped expression back to the file. The clamp covers a
            // position past the end, and offsets has at least one entry.
            if (!expr)
                throw SourceError{key + ": " + why, offsets[std::min(at, offsets.size() - 1)]};
            (key == ".read"    ? node.read
             : key == ".write" ? node.write
                               : node.validate) = std::move(expr);
        } else if (key == ".indexOn") {
            auto name = [](const SrcValue& e) {
                if (e.kind != SrcValue::Kind::Str || e.str.empty())
                    throw SourceError{".indexOn must be a name or a list of names", e.at};
                return e.str;
            };
            if (value.kind == SrcValue::Kind::Array) {
                for (const auto& e : value.items) node.indexOn.push_back(name(e));
            } else {
                node.indexOn.push_back(name(value));
            }
        } else if (!key.empty() && key[0] == '$') {
            if (!IsWildcardName(key)) throw SourceError{"bad wildcard name " + key, keyAt};
            // Child can return just one wildcard node, so a second one at the same level would be
            // unreachable.
            if (node.wildcard) throw SourceError{"a second $wildcard at one level", keyAt};
            // A repeated name would leave an expression below unable to tell the two levels apart.
            // Sibling branches may share a name, since levels is popped on the way back.
            if (std::find(site.levels.begin(), site.levels.end(), key) != site.levels.end())
                throw SourceError{key + " is already used above", keyAt};
            node.wildcard = std::make_unique<RuleNode>();
            site.levels.push_back(key);
            ReadNode(value, *node.wildcard, site);
            site.levels.pop_back();
        } else if (!key.empty() && key[0] == '.') {
            // A misspelled rule such as ".raed" stops the parse instead of being taken for a child
            // or dropped.
            throw SourceError{"unknown rule " + key, keyAt};
        } else if (IsValidKey(key)) {
            auto child = std::make_unique<RuleNode>();
            // The empty entry marks a level without a variable and keeps levels.size() equal to
            // the depth.
            site.levels.emplace_back();
            ReadNode(value, *child, site);
            site.levels.pop_back();
            node.children.emplace(key, std::move(child));
        } else {
            throw SourceError{"\"" + key + "\" is not a valid child name", keyAt};
        }
    }
}

// A missing rule, and any result other than True, counts as not holding, so an undecided
// expression does not grant. MayWrite and MayGrantBelow compare with False instead, since they ask
// what is possible.
bool Holds(const std::unique_ptr<RuleExpr>& rule, const RuleEnv& env) {
    return rule && rule->Evaluate(env) == RuleExpr::Result::True;
}

// Every .validate below the rule node at here that the new data reaches.
bool ValidBelow(const RuleNode& rule, Path& here, const Json& data, const WriteView& next,
                const Json& root, const Auth& auth, double now) {
    // Child rules have nothing to check in a value that is not an object, so such data passes here
    // whatever names the rules list.
    if (!data.is_object() || (rule.children.empty() && !rule.wildcard)) return true;
    auto check = [&](const std::string& key, const RuleNode& child, const Json& value) {
        // here is shared by the whole recursion, so each push needs its pop before returning, on
        // failure too.
        here.push_back(key);
        RuleEnv env{root, &next, auth, now, nullptr, here};
        // A child without .validate passes at its own level, but the levels below it are still
        // visited.
        bool ok = (!child.validate || Holds(child.validate, env)) &&
                  ValidBelow(child, here, value, next, root, auth, now);
        here.pop_back();
        return ok;
    };
    // Without a wildcard the loop goes over the rules and not the data, which may hold far more
    // children. Data under names the rules do not mention is left unchecked.
    if (!rule.wildcard) {
        for (const auto& [key, child] : rule.children) {
            auto it = data.find(key);
            if (it != data.end() && !check(key, *child, *it)) return false;
        }
        return true;
    }
    for (auto it = data.begin(); it != data.end(); ++it) {
        // Not null here: the wildcard exists, so Child finds either the named node or that one.
        const RuleNode* child = rule.Child(it.key());
        if (!check(it.key(), *child, it.value())) return false;
    }
    return true;
}

// True when some .write under node (itself excluded) might grant, $variables there unknown.
bool MayGrantBelow(const RuleNode& node, Path& here, size_t known, const Auth& auth) {
    auto may = [&](const std::string& key, const RuleNode& child) {
        here.push_back(key);
        Json none;
        RuleEnv env{none, nullptr, auth, 0, nullptr, here, known, true};
        bool yes = (child.write && child.write->Evaluate(env) != RuleExpr::Result::False) ||
                   MayGrantBelow(child, here, known, auth);
        here.pop_back();
        return yes;
    };
    for (const auto& [key, child] : node.children)
        if (may(key, *child)) return true;
    // No real key is known for a wildcard level, so an empty one holds its place in here.
    return node.wildcard && may("", *node.wildcard);
}

}  // namespace

// These are defined here because destroying a unique_ptr to Node needs the complete type, which
// the header lacks. A default Rules has a bare root that grants nothing except to an admin. A
// moved-from Rules has no root and must not be queried.
Rules::Rules() : root_(std::make_unique<Node>()) {}
Rules::~Rules() = default;
Rules::Rules(Rules&&) noexcept = default;
Rules& Rules::operator=(Rules&&) noexcept = default;

std::optional<Rules> Rules::Parse(std::string_view text, std::string& error) {
    if (text.size() > MAX_RULES_BYTES) {
        error = "1:1: the rules are larger than " + std::to_string(MAX_RULES_BYTES / 1024) + " KiB";
        return std::nullopt;
    }
    try {
        SrcValue doc = SourceReader(text).Document();
        if (doc.kind != SrcValue::Kind::Object || doc.keys.size() != 1 || doc.keys[0] != "rules")
            throw SourceError{"the rules file must be one object with the single member \"rules\"",
                              doc.at};
        // Built in a local, so a throw halfway leaves the caller with no partly filled rules.
        Rules rules;
        RuleSite site;
        ReadNode(doc.values[0], *rules.root_, site);
        rules.source_ = std::string(text);
        rules.readsChangeWithTime_ = site.readNamesNow;
        return rules;
    } catch (const SourceError& e) {
        error = Position(text, e.at) + ": " + e.why;
    }
    return std::nullopt;
}

Rules Rules::Open() {
    std::string error;
    // A grant at the root reaches every path, because the walks in CanRead and CanWrite do not
    // take back a grant lower down.
    return std::move(*Parse(R"({"rules": {".read": true, ".write": true}})", error));
}

Rules Rules::Game() {
    std::string error;
    auto rules = Parse(GameText(), error);
    return rules ? std::move(*rules) : Rules();  // unusable: nothing allowed, never everything
}

// For the path a/b the .read rules are tried at the root, at a and at a/b, and the first that
// holds grants. Rules below the path are not consulted, so readable children do not make their
// parent readable.
bool Rules::CanRead(const Path& path, const Auth& auth, const Json& root, const Query* query,
                    int64_t nowMs) const {
    if (auth.admin) return true;
    Path here;
    here.reserve(path.size());
    const Node* node = root_.get();
    for (size_t depth = 0;; ++depth) {
        RuleEnv env{root, nullptr, auth, static_cast<double>(nowMs), query, here};
        if (Holds(node->read, env)) return true;
        if (depth == path.size()) return false;
        node = node->Child(path[depth]);
        // The rules name nothing further along the path and no level above granted, so the answer
        // is no.
        if (!node) return false;
        here.push_back(path[depth]);
    }
}

bool Rules::CanWrite(const Json& root, const std::vector<Write>& writes, const Auth& auth,
                     int64_t nowMs) const {
    if (auth.admin) return true;
    // Shows the tree as it would be after all the writes together, so each rule judges the
    // combined result and not one write at a time.
    const WriteView next(root, writes);
    const double now = static_cast<double>(nowMs);
    std::set<Path> validated;  // ancestors shared by several writes are checked once
    for (const auto& w : writes) {
        Path here;
        here.reserve(w.path.size());
        const Node* node = root_.get();
        bool granted = false;
        for (size_t depth = 0;; ++depth) {
            RuleEnv env{root, &next, auth, now, nullptr, here};
            // Once granted, deeper .write rules are not evaluated, but the walk goes on because
            // .validate rules still have to hold.
            granted = granted || Holds(node->write, env);
            // A .validate is skipped where the new tree holds nothing, so deleting data is not
            // blocked by the rule on what was deleted. With a single write no ancestor can repeat,
            // and the set of paths is left untouched.
            if (node->validate && next.Find(here) &&
                (writes.size() == 1 || validated.insert(here).second) &&
                !Holds(node->validate, env))
                return false;
            if (depth == w.path.size()) break;
            node = node->Child(w.path[depth]);
            // Running out of rules is not a refusal: a grant found higher up still stands, with
            // nothing more to validate.
            if (!node) break;
            here.push_back(w.path[depth]);
        }
        if (!granted) return false;
        // When node is set, here equals the write's path. A null value is a deletion and brings no
        // new data to check.
        if (node && !w.value.is_null() && !ValidBelow(*node, here, w.value, next, root, auth, now))
            return false;
    }
    return true;
}

bool Rules::MayWrite(const Path& path, const Auth& auth) const {
    if (auth.admin) return true;
    Path here;
    const Node* node = root_.get();
    const Json none;
    for (size_t depth = 0;; ++depth) {
        RuleEnv env{none, nullptr, auth, 0, nullptr, here, path.size(), true};
        // Evaluated without data, query or real time. Anything short of a definite False means the
        // write might be granted, and CanWrite decides later.
        if (node->write && node->write->Evaluate(env) != RuleExpr::Result::False) return true;
        if (depth == path.size()) break;
        node = node->Child(path[depth]);
        if (!node) return false;
        here.push_back(path[depth]);
    }
    // A write here may still be allowed through rules on deeper children, so refusal waits until
    // that subtree has been searched as well.
    return MayGrantBelow(*node, here, path.size(), auth);
}

bool Rules::HasIndex(const Path& location, std::string_view name) const {
    const Node* node = root_.get();
    for (const auto& key : location) {
        node = node->Child(key);
        if (!node) return false;
    }
    return std::find(node->indexOn.begin(), node->indexOn.end(), name) != node->indexOn.end();
}

}  // namespace dbserver
