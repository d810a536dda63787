#include "dbserver/Rules.h"

#include <algorithm>

#include "dbserver/JsonText.h"

namespace dbserver {

namespace {

// One comparison a rule may make.
struct Term {
    enum class Kind { True, False, SignedIn, SignedOut, UidIs };
    Kind kind = Kind::False;
    std::string variable;  // for UidIs: "$uid"
};
using Conjunction = std::vector<Term>;
using Condition = std::vector<Conjunction>;  // any conjunction true grants

std::string Trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

std::vector<std::string> SplitOn(std::string_view s, std::string_view sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t at = s.find(sep, start);
        parts.push_back(Trim(s.substr(start, at == std::string_view::npos ? at : at - start)));
        if (at == std::string_view::npos) return parts;
        start = at + sep.size();
    }
}

// Without blanks, and with === and !== read as == and != (no type juggling here).
std::string Squeeze(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t') out += c;
    for (const char* strict : {"===", "!=="}) {
        for (size_t at; (at = out.find(strict)) != std::string::npos;) out.erase(at + 1, 1);
    }
    return out;
}

bool ParseTerm(const std::string& text, Term& term) {
    using K = Term::Kind;
    static const std::pair<const char*, K> FIXED[] = {
        {"true", K::True},           {"false", K::False},          {"auth!=null", K::SignedIn},
        {"null!=auth", K::SignedIn}, {"auth==null", K::SignedOut}, {"null==auth", K::SignedOut}};
    std::string t = Squeeze(text);
    for (const auto& [fixed, kind] : FIXED) {
        if (t == fixed) {
            term.kind = kind;
            return true;
        }
    }
    for (auto [left, right] : {std::pair{"auth.uid==", ""}, std::pair{"", "==auth.uid"}}) {
        std::string l = left, r = right;
        if (t.size() > l.size() + r.size() && t.compare(0, l.size(), l) == 0 &&
            t.compare(t.size() - r.size(), r.size(), r) == 0) {
            std::string var = t.substr(l.size(), t.size() - l.size() - r.size());
            if (var.size() > 1 && var[0] == '$' && var.find('=') == std::string::npos) {
                term.kind = K::UidIs;
                term.variable = var;
                return true;
            }
        }
    }
    return false;
}

bool ParseCondition(const Json& value, Condition& out, std::string& error) {
    if (value.is_boolean()) {
        out = {{Term{value.get<bool>() ? Term::Kind::True : Term::Kind::False, {}}}};
        return true;
    }
    if (!value.is_string()) {
        error = "a .read or .write rule must be true, false or an expression";
        return false;
    }
    const std::string& text = value.get_ref<const std::string&>();
    for (const auto& alternative : SplitOn(text, "||")) {
        Conjunction all;
        for (const auto& piece : SplitOn(alternative, "&&")) {
            Term term;
            if (!ParseTerm(piece, term)) {
                error = "unsupported rule expression: " + text;
                return false;
            }
            all.push_back(term);
        }
        out.push_back(std::move(all));
    }
    return true;
}

using Bindings = std::map<std::string, std::string>;

bool Holds(const Condition& condition, const Auth& auth, const Bindings& bound) {
    for (const auto& all : condition) {
        bool ok = std::all_of(all.begin(), all.end(), [&](const Term& t) {
            switch (t.kind) {
                case Term::Kind::True:
                    return true;
                case Term::Kind::False:
                    return false;
                case Term::Kind::SignedIn:
                    return auth.uid.has_value();
                case Term::Kind::SignedOut:
                    return !auth.uid.has_value();
                case Term::Kind::UidIs: {
                    auto it = bound.find(t.variable);
                    return auth.uid && it != bound.end() && it->second == *auth.uid;
                }
            }
            return false;
        });
        if (ok) return true;
    }
    return false;
}

}  // namespace

struct Rules::Node {
    std::optional<Condition> read, write;
    std::vector<std::string> indexOn;
    std::map<std::string, std::unique_ptr<Node>> children;
    std::string wildcard;  // "$uid" when a $variable level exists
    std::unique_ptr<Node> wildcardChild;

    // The child that governs key, binding a $variable; nullptr when none.
    const Node* Child(const std::string& key, Bindings& bound) const {
        auto it = children.find(key);
        if (it != children.end()) return it->second.get();
        if (wildcardChild) {
            bound[wildcard] = key;
            return wildcardChild.get();
        }
        return nullptr;
    }
};

namespace {

bool Fail(std::string& error, std::string why) {
    error = std::move(why);
    return false;
}

bool ParseNode(const Json& j, Rules::Node& node, std::string& error, const std::string& where,
               size_t depth = 0) {
    if (depth > MAX_DEPTH) return Fail(error, "rules nested deeper than any path at " + where);
    if (!j.is_object()) {
        error = "rules at " + where + " must be an object";
        return false;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        if (key == ".read" || key == ".write") {
            Condition c;
            if (!ParseCondition(it.value(), c, error)) return false;
            (key == ".read" ? node.read : node.write) = std::move(c);
        } else if (key == ".indexOn") {
            const Json& v = it.value();
            if (v.is_string())
                v.get_to(node.indexOn.emplace_back());
            else if (v.is_array() &&
                     std::all_of(v.begin(), v.end(), [](auto& e) { return e.is_string(); }))
                node.indexOn = v.get<std::vector<std::string>>();
            else
                return Fail(error, ".indexOn at " + where + " must be a name or a list of names");
        } else if (key == ".validate") {
            // accepted so a hosted rules file loads; values are not checked here
        } else if (!key.empty() && key[0] == '$') {
            if (node.wildcardChild) return Fail(error, "two $variables at " + where);
            node.wildcard = key;
            node.wildcardChild = std::make_unique<Rules::Node>();
            if (!ParseNode(it.value(), *node.wildcardChild, error, where + key + "/", depth + 1))
                return false;
        } else if (IsValidKey(key)) {
            auto child = std::make_unique<Rules::Node>();
            if (!ParseNode(it.value(), *child, error, where + key + "/", depth + 1)) return false;
            node.children[key] = std::move(child);
        } else {
            return Fail(error, "unknown rule \"" + key + "\" at " + where);
        }
    }
    return true;
}

}  // namespace

Rules::Rules() : root_(std::make_unique<Node>()) {}
Rules::~Rules() = default;
Rules::Rules(Rules&&) noexcept = default;
Rules& Rules::operator=(Rules&&) noexcept = default;

std::optional<Rules> Rules::Parse(std::string_view text, std::string& error) {
    Json j = Json::parse(text.begin(), text.end(), nullptr, false, true);
    if (j.is_discarded()) {
        error = "the rules are not valid JSON";
        return std::nullopt;
    }
    if (!j.is_object() || !j.contains("rules") || j.size() != 1) {
        error = "the rules file must be one object with the single member \"rules\"";
        return std::nullopt;
    }
    Rules rules;
    if (!ParseNode(j["rules"], *rules.root_, error, "/")) return std::nullopt;
    return rules;
}

Rules Rules::Open() {
    Rules rules;
    rules.root_->read = Condition{{Term{Term::Kind::True, {}}}};
    rules.root_->write = rules.root_->read;
    return rules;
}

bool Rules::Grants(const Path& path, const Auth& auth, bool write) const {
    if (auth.admin) return true;
    Bindings bound;
    const Node* node = root_.get();
    for (size_t depth = 0;; ++depth) {
        const auto& rule = write ? node->write : node->read;
        if (rule && Holds(*rule, auth, bound)) return true;
        if (depth == path.size()) return false;
        node = node->Child(path[depth], bound);
        if (!node) return false;
    }
}

bool Rules::CanRead(const Path& path, const Auth& auth) const {
    return Grants(path, auth, false);
}
bool Rules::CanWrite(const Path& path, const Auth& auth) const {
    return Grants(path, auth, true);
}

namespace {

bool CanNeverHold(const std::optional<Condition>& rule) {
    if (!rule) return true;
    return std::all_of(rule->begin(), rule->end(), [](const Conjunction& all) {
        return std::any_of(all.begin(), all.end(),
                           [](const Term& t) { return t.kind == Term::Kind::False; });
    });
}

// True when some .write under node (itself excluded) might grant.
bool GrantsBelow(const Rules::Node& node) {
    for (const auto& [key, child] : node.children)
        if (!CanNeverHold(child->write) || GrantsBelow(*child)) return true;
    return node.wildcardChild &&
           (!CanNeverHold(node.wildcardChild->write) || GrantsBelow(*node.wildcardChild));
}

}  // namespace

bool Rules::MayWrite(const Path& path, const Auth& auth) const {
    if (Grants(path, auth, true)) return true;
    Bindings bound;
    const Node* node = root_.get();
    for (const auto& key : path) {
        node = node->Child(key, bound);
        if (!node) return false;
    }
    return GrantsBelow(*node);
}

bool Rules::HasIndex(const Path& location, std::string_view name) const {
    Bindings bound;
    const Node* node = root_.get();
    for (const auto& key : location) {
        node = node->Child(key, bound);
        if (!node) return false;
    }
    return std::find(node->indexOn.begin(), node->indexOn.end(), name) != node->indexOn.end();
}

}  // namespace dbserver
