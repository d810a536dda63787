/*
 * Compiles the text of a rule into a tree of nodes, evaluates that tree for a request, and shows
 * the data as pending writes would leave it. RuleExpr::Parse runs Parser, a recursive descent
 * parser that gives each node a static type and throws ParseError at the first fault, so many
 * mistakes surface at load. Evaluate walks the nodes with Evaluator, whose values can also be
 * Error or Unknown; only a boolean true becomes Result::True. Snapshots hold just a path, looked
 * up in the stored tree or, for newData, through WriteView, which lays the sorted writes over the
 * old data without changing it.
 */
#include "dbserver/RuleExpr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dbserver/RuleRegex.h"
#include "dbserver/Rules.h"
#include "dbserver/Tree.h"
#include "dbserver/Utf8.h"

namespace dbserver {

namespace {

// Bounds the recursion of the parser itself and so its use of the stack.
constexpr size_t MAX_NESTING = 64;             // parentheses, unary operators, arguments
// Needed beside MAX_NESTING because a chain such as 1+1+1 deepens the tree without nesting: each +
// puts the tree so far under a new node. 200 terms give height 200 and pass, 201 are refused.
// Evaluator recurses once per level.
constexpr size_t MAX_HEIGHT = 200;             // levels of the parsed expression
// 4 MiB, or 4194304 bytes. Without a bound, replace and + could multiply a string at each step.
constexpr size_t MAX_STRING_BYTES = 4u << 20;  // a string an expression builds

// What the load-time check knows of a value.
enum class Ty : uint8_t { Bool, Num, Str, Null, Snap, Dyn, Prim, Auth, Query, Regex, Array };

// Dyn and Prim are values whose type shows only at evaluation, so they pass all three of these
// tests and Evaluator checks them again. The difference between them is in Parser::Member: a Dyn
// may have members of any name read, a Prim has only length and the string methods.
bool Primitive(Ty t) {
    return t == Ty::Bool || t == Ty::Num || t == Ty::Str || t == Ty::Null || t == Ty::Dyn ||
           t == Ty::Prim;
}
// Asks if the value could be a boolean, not if it is one. Null is no candidate, so a rule that is
// just null is refused at load.
bool MaybeBool(Ty t) {
    return t == Ty::Bool || t == Ty::Dyn || t == Ty::Prim;
}
bool MaybeString(Ty t) {
    return t == Ty::Str || t == Ty::Dyn || t == Ty::Prim;
}

enum class Method : uint8_t {
    Val,
    Child,
    Parent,
    Exists,
    HasChild,
    HasChildren,
    IsNumber,
    IsString,
    IsBoolean,
    GetPriority,
    Contains,
    BeginsWith,
    EndsWith,
    Replace,
    ToLower,
    ToUpper,
    Matches
};

// One callable name: what Parser checks at load and the static type of the result it gives the
// call.
struct MethodInfo {
    const char* name;
    Method method;
    bool snapshot;  // a snapshot's method, else a string's
    int args;       // -1: none or one
    Ty result;
};

// Parser finds names, argument counts and result types here, and the order of rows does not
// matter. A new row also needs its case in Evaluator::Call or Evaluator::SnapshotCall, where an
// unhandled method evaluates to Error.
constexpr MethodInfo METHODS[] = {
    {"val", Method::Val, true, 0, Ty::Prim},
    {"child", Method::Child, true, 1, Ty::Snap},
    {"parent", Method::Parent, true, 0, Ty::Snap},
    {"exists", Method::Exists, true, 0, Ty::Bool},
    {"hasChild", Method::HasChild, true, 1, Ty::Bool},
    {"hasChildren", Method::HasChildren, true, -1, Ty::Bool},
    {"isNumber", Method::IsNumber, true, 0, Ty::Bool},
    {"isString", Method::IsString, true, 0, Ty::Bool},
    {"isBoolean", Method::IsBoolean, true, 0, Ty::Bool},
    {"getPriority", Method::GetPriority, true, 0, Ty::Prim},
    {"contains", Method::Contains, false, 1, Ty::Bool},
    {"beginsWith", Method::BeginsWith, false, 1, Ty::Bool},
    {"endsWith", Method::EndsWith, false, 1, Ty::Bool},
    {"replace", Method::Replace, false, 2, Ty::Str},
    {"toLowerCase", Method::ToLower, false, 0, Ty::Str},
    {"toUpperCase", Method::ToUpper, false, 0, Ty::Str},
    {"matches", Method::Matches, false, 1, Ty::Bool},
};

// Snapshots and strings have separate sets of names, so contains is not found for a snapshot nor
// exists for a string. Names are case-sensitive.
const MethodInfo* FindMethod(std::string_view name, bool snapshot) {
    for (const auto& m : METHODS)
        if (m.snapshot == snapshot && name == m.name) return &m;
    return nullptr;
}

enum class QueryField : uint8_t {
    OrderByKey,
    OrderByValue,
    OrderByPriority,
    OrderByChild,
    StartAt,
    EndAt,
    EqualTo,
    LimitToFirst,
    LimitToLast
};
// The names allowed after "query." in a rule. The node keeps the enum value as its index, and
// Evaluator::QueryValue turns it into the value for the request.
constexpr std::pair<const char*, QueryField> QUERY_FIELDS[] = {
    {"orderByKey", QueryField::OrderByKey},
    {"orderByValue", QueryField::OrderByValue},
    {"orderByPriority", QueryField::OrderByPriority},
    {"orderByChild", QueryField::OrderByChild},
    {"startAt", QueryField::StartAt},
    {"endAt", QueryField::EndAt},
    {"equalTo", QueryField::EqualTo},
    {"limitToFirst", QueryField::LimitToFirst},
    {"limitToLast", QueryField::LimitToLast}};

}  // namespace

// One struct serves all operators, and op decides which fields mean something: b for Bool, num for
// Num, str for Str and Prop, index for Var, QueryMember and Call, regex for Regex. Operands are
// owned through kids, in source order.
struct RuleExpr::Node {
    enum class Op : uint8_t {
        Bool,
        Num,
        Str,
        Null,
        Auth,
        Root,
        Data,
        NewData,
        Now,
        Query,
        Var,
        Prop,         // str: the member of auth or of one of its members
        QueryMember,  // index: QueryField
        Length,
        Call,  // Call: index is the Method; kids[0] the receiver, then the arguments
        Not,
        Neg,
        Mul,
        Div,
        Mod,
        Add,
        Sub,
        Lt,
        Le,
        Gt,
        Ge,
        Eq,
        Ne,
        And,
        Or,
        Cond,
        Regex,
        Array
    };
    Op op = Op::Null;
    // What Parser knows of the result. Evaluator does not look at it and judges the actual values
    // instead.
    Ty ty = Ty::Null;
    bool b = false;
    double num = 0;
    std::string str;
    // For Var this is the position in site.levels, which is also the position of the matching key
    // in RuleEnv::here.
    uint32_t index = 0;
    // A leaf has 1, any other node one more than its tallest kid.
    size_t height = 1;
    size_t at = 0;  // offset in the source, for messages
    std::vector<Node> kids;
    // Shared so that a Node can be copied, which building kids from a braced list does, without
    // compiling the pattern again.
    std::shared_ptr<RuleRegex> regex;
};

namespace {

using Node = RuleExpr::Node;
using Op = Node::Op;

// ---- Reading the text ----

struct Token {
    // End is also the state before the first token is read, and the state that remains once the
    // text has run out.
    enum class Kind { End, Ident, Var, Num, Str, Regex, Punct };
    Kind kind = Kind::End;
    std::string text;  // name, decoded string, punctuation, regex pattern
    double num = 0;
    bool ignoreCase = false;
    size_t at = 0;
};

// Thrown by Parser::Fail and caught in RuleExpr::Parse, which hands both fields to its caller.
struct ParseError {
    std::string why;
    size_t at;
};

// Each precedence level is one method that calls the next tighter one: Conditional, Or, And,
// Equality, Relational, Additive, Multiplicative, Unary, Postfix, Primary. Each starts on the
// current token tok_ and leaves tok_ on the first token it did not use. In 1 + 2 * 3, Additive
// takes 1, sees + and asks Multiplicative for the right side, which returns 2 * 3 as one node.
class Parser {
  public:
    Parser(std::string_view text, const RuleSite& site) : s_(text), site_(site) {}

    // The first Next loads tok_, which all other methods expect to be set. The text has to be used
    // up, so "true false" fails on its second word.
    Node Run() {
        Next();
        Node n = Conditional();
        if (tok_.kind != Token::Kind::End) Fail(tok_.at, "unexpected " + Describe(tok_));
        RequireBoolean(n, "the rule's value is not a boolean");
        return n;
    }

  private:
    [[noreturn]] void Fail(size_t at, std::string why) { throw ParseError{std::move(why), at}; }

    // Numbers are named by kind only, because Next leaves their text empty.
    static std::string Describe(const Token& t) {
        switch (t.kind) {
            case Token::Kind::End:
                return "end of the expression";
            case Token::Kind::Num:
                return "number";
            case Token::Kind::Str:
                return "string";
            case Token::Kind::Regex:
                return "regular expression";
            default:
                return "'" + t.text + "'";
        }
    }

    // Tells a division from a regular expression when "/" comes up: after a name, a literal, ")"
    // or "]" it divides, and anywhere else it opens a pattern. prev_ and prevText_ describe the
    // token before the one being read.
    bool OperandEnds() const {
        return prev_ == Token::Kind::Ident || prev_ == Token::Kind::Var ||
               prev_ == Token::Kind::Num || prev_ == Token::Kind::Str ||
               prev_ == Token::Kind::Regex ||
               (prev_ == Token::Kind::Punct && (prevText_ == ")" || prevText_ == "]"));
    }

    // The old token must be saved before tok_ is reset, as OperandEnds reads it further down. At
    // the end of the text tok_ stays End however often this is called.
    void Next() {
        prev_ = tok_.kind;
        prevText_ = tok_.text;
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
        tok_ = Token{};
        tok_.at = pos_;
        if (pos_ >= s_.size()) return;
        char c = s_[pos_];
        auto identChar = [](char ch) {
            return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_' ||
                   (ch >= '0' && ch <= '9');
        };
        if (identChar(c) && !(c >= '0' && c <= '9')) {
            size_t start = pos_;
            while (pos_ < s_.size() && identChar(s_[pos_])) ++pos_;
            tok_.kind = Token::Kind::Ident;
            tok_.text = s_.substr(start, pos_ - start);
            return;
        }
        // The "$" stays part of the text, because Primary compares it with the names in
        // site_.levels as they stand.
        if (c == '$') {
            size_t start = pos_++;
            while (pos_ < s_.size() && identChar(s_[pos_])) ++pos_;
            if (pos_ == start + 1) Fail(start, "'$' without a name");
            tok_.kind = Token::Kind::Var;
            tok_.text = s_.substr(start, pos_ - start);
            return;
        }
        // A point starts a number only when a digit follows: ".5" is a number, while the point in
        // "a.b" is punctuation.
        if ((c >= '0' && c <= '9') ||
            (c == '.' && pos_ + 1 < s_.size() && s_[pos_ + 1] >= '0' && s_[pos_ + 1] <= '9')) {
            size_t start = pos_;
            // Takes digits and points freely and leaves the judgement to strtod below. "1.2.3" is
            // refused because strtod stops after 1.2, and "1e" because it stops before the e.
            while (pos_ < s_.size() && ((s_[pos_] >= '0' && s_[pos_] <= '9') || s_[pos_] == '.'))
                ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
                ++pos_;
                if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
                while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
            }
            std::string text(s_.substr(start, pos_ - start));
            char* end = nullptr;
            tok_.num = std::strtod(text.c_str(), &end);
            if (end != text.c_str() + text.size() || std::count(text.begin(), text.end(), '.') > 1)
                Fail(start, "bad number " + text);
            // Keeps "12abc" from being read as the number 12 followed by a name.
            if (pos_ < s_.size() && identChar(s_[pos_])) Fail(pos_, "bad number");
            tok_.kind = Token::Kind::Num;
            return;
        }
        if (c == '\'' || c == '"') {
            String(c);
            return;
        }
        if (c == '/' && !OperandEnds()) {
            RegexLiteral();
            return;
        }
        // Longer operators stand before their own beginnings. Were "==" tried before "===", the
        // last "=" would be left over, and a lone "=" matches nothing here.
        static constexpr const char* PUNCT[] = {"===", "!==", "==", "!=", "<=", ">=", "&&", "||",
                                                "<",   ">",   "!",  "+",  "-",  "*",  "/",  "%",
                                                "(",   ")",   "[",  "]",  ".",  ",",  "?",  ":"};
        for (const char* p : PUNCT) {
            std::string_view op(p);
            if (s_.substr(pos_, op.size()) == op) {
                tok_.kind = Token::Kind::Punct;
                tok_.text = op;
                pos_ += op.size();
                return;
            }
        }
        Fail(pos_, std::string("unexpected character '") + c + "'");
    }

    // Reads up to the matching quote and decodes the escapes; the other kind of quote is plain
    // text inside. pos_ ends just past the closing quote.
    void String(char quote) {
        size_t start = pos_++;
        std::string out;
        while (true) {
            if (pos_ >= s_.size()) Fail(start, "unterminated string");
            char c = s_[pos_++];
            if (c == quote) break;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) Fail(start, "unterminated string");
            char e = s_[pos_++];
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'v':
                    out += '\v';
                    break;
                case '0':
                    // The zero byte is kept within the string, which std::string allows, and does
                    // not end it.
                    out += '\0';
                    break;
                case 'u': {
                    long cp = Hex4(s_, pos_);
                    // pos_ is two past the backslash here, so the message points at the start of
                    // the escape.
                    if (cp < 0) Fail(pos_ - 2, "bad \\u escape");
                    pos_ += 4;
                    // A surrogate has no UTF-8 form of its own, so the replacement character takes
                    // its place.
                    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
                    engine::Utf8::Append(out, static_cast<char32_t>(cp));
                    break;
                }
                // Any other character stands for itself, which covers \\, \' and \".
                default:
                    out += e;
            }
        }
        tok_.kind = Token::Kind::Str;
        tok_.text = std::move(out);
    }

    // A "/" inside [ ] or after a backslash does not end the pattern. Characters are copied as
    // written, backslashes included, so that an offset in the pattern is also an offset in the
    // source, as the error message in Primary needs. For /[/]\/x/i the pattern is [/]\/x.
    void RegexLiteral() {
        size_t start = pos_++;
        bool inClass = false;
        std::string body;
        while (true) {
            if (pos_ >= s_.size()) Fail(start, "unterminated regular expression");
            char c = s_[pos_++];
            if (c == '\\') {
                if (pos_ >= s_.size()) Fail(start, "unterminated regular expression");
                body += c;
                body += s_[pos_++];
                continue;
            }
            if (c == '[') inClass = true;
            if (c == ']') inClass = false;
            if (c == '/' && !inClass) break;
            body += c;
        }
        bool ignoreCase = false;
        while (pos_ < s_.size() &&
               ((s_[pos_] >= 'a' && s_[pos_] <= 'z') || (s_[pos_] >= 'A' && s_[pos_] <= 'Z'))) {
            // A second i fails too, since ignoreCase is set by then.
            if (s_[pos_] != 'i' || ignoreCase)
                Fail(pos_, "only the flag i is allowed on a regular expression");
            ignoreCase = true;
            ++pos_;
        }
        tok_.kind = Token::Kind::Regex;
        tok_.text = std::move(body);
        tok_.ignoreCase = ignoreCase;
        tok_.at = start;
    }

    bool IsPunct(std::string_view p) const {
        return tok_.kind == Token::Kind::Punct && tok_.text == p;
    }
    void Expect(std::string_view p) {
        if (!IsPunct(p))
            Fail(tok_.at, "expected '" + std::string(p) + "', found " + Describe(tok_));
        Next();
    }

    // The usual way to build a node, as it derives the height and enforces MAX_HEIGHT. Code that
    // adds kids afterwards must do both itself, as Member does for Prop.
    Node Make(Op op, Ty ty, size_t at, std::vector<Node> kids = {}) {
        Node n;
        n.op = op;
        n.ty = ty;
        n.at = at;
        for (const auto& k : kids) n.height = std::max(n.height, k.height + 1);
        if (n.height > MAX_HEIGHT) Fail(at, "expression nested too deeply");
        n.kids = std::move(kids);
        return n;
    }

    // Refuses a value that can never be a boolean where one is needed.
    void RequireBoolean(const Node& n, const char* why) {
        // A ?: is judged by its branches, because its own type can be too vague: c ? true : 1 has
        // type Dyn, which could be a boolean, yet the branch 1 never is.
        if (n.op == Op::Cond) {
            RequireBoolean(n.kids[1], "a branch of ?: is not a boolean");
            RequireBoolean(n.kids[2], "a branch of ?: is not a boolean");
            return;
        }
        if (!MaybeBool(n.ty)) Fail(n.at, why);
    }
    // Auth is let through so that auth != null can be written. Used in arithmetic or ordering it
    // passes here as well, but evaluates to Error.
    void RequirePrimitive(const Node& n, const char* what) {
        if (n.ty == Ty::Snap)
            Fail(n.at, std::string("a snapshot cannot be ") + what + "; call val() on it");
        if (!Primitive(n.ty) && n.ty != Ty::Auth) Fail(n.at, std::string("this cannot be ") + what);
    }

    // Counts one level for as long as the guard lives. A pair of parentheses costs two, one in
    // Conditional and one in Unary, so 31 nested pairs reach 64 and a 32nd is refused. If the
    // constructor throws, the count is not taken back, which does not matter as the parse ends
    // there.
    struct Depth {
        Parser& p;
        explicit Depth(Parser& parser, size_t at) : p(parser) {
            if (++p.depth_ > MAX_NESTING) p.Fail(at, "expression nested too deeply");
        }
        ~Depth() { --p.depth_; }
    };

    // Both branches recurse into Conditional, so a ? b : c ? d : e groups as a ? b : (c ? d : e).
    Node Conditional() {
        Depth guard(*this, tok_.at);
        Node c = Or();
        if (!IsPunct("?")) return c;
        size_t at = tok_.at;
        Next();
        RequireBoolean(c, "the condition of ?: is not a boolean");
        Node a = Conditional();
        Expect(":");
        Node b = Conditional();
        // Snapshots, lists, patterns, auth and query cannot come out of a branch, so later code
        // never meets one through a ?:.
        for (const Node* branch : {&a, &b})
            if (!Primitive(branch->ty)) Fail(branch->at, "a branch of ?: must be a plain value");
        // Branches of different types leave the result open until evaluation, hence Dyn.
        Ty ty = a.ty == b.ty ? a.ty : Ty::Dyn;
        return Make(Op::Cond, ty, at, {std::move(c), std::move(a), std::move(b)});
    }

    // Gathers a whole chain into one node: a && b && c has three kids and is one level higher than
    // the tallest, so long chains do not use up MAX_HEIGHT. A lone operand is returned unchanged
    // and unchecked, since it may belong to something else, such as a sum.
    Node Logical(Op op, const char* text, Node (Parser::*operand)()) {
        Node first = (this->*operand)();
        if (!IsPunct(text)) return first;
        std::vector<Node> kids;
        size_t at = tok_.at;
        RequireBoolean(first, "an operand of && or || is not a boolean");
        kids.push_back(std::move(first));
        while (IsPunct(text)) {
            Next();
            Node n = (this->*operand)();
            RequireBoolean(n, "an operand of && or || is not a boolean");
            kids.push_back(std::move(n));
        }
        return Make(op, Ty::Bool, at, std::move(kids));
    }
    Node Or() { return Logical(Op::Or, "||", &Parser::And); }
    Node And() { return Logical(Op::And, "&&", &Parser::Equality); }

    Node Equality() {
        Node left = Relational();
        while (IsPunct("==") || IsPunct("!=") || IsPunct("===") || IsPunct("!==")) {
            // The first character decides: "==" and "===" both become Eq, the other two Ne. There
            // is just one kind of equality, the strict one in Evaluator.
            Op op = tok_.text[0] == '=' ? Op::Eq : Op::Ne;
            size_t at = tok_.at;
            Next();
            Node right = Relational();
            RequirePrimitive(left, "compared");
            RequirePrimitive(right, "compared");
            left = Make(op, Ty::Bool, at, {std::move(left), std::move(right)});
        }
        return left;
    }

    // Builds from the left, and each comparison yields a boolean, which may not be ordered. So a <
    // b < c is refused at load when it reaches the second <.
    Node Relational() {
        Node left = Additive();
        while (IsPunct("<") || IsPunct("<=") || IsPunct(">") || IsPunct(">=")) {
            Op op = tok_.text == "<"    ? Op::Lt
                    : tok_.text == "<=" ? Op::Le
                    : tok_.text == ">"  ? Op::Gt
                                        : Op::Ge;
            size_t at = tok_.at;
            Next();
            Node right = Additive();
            for (const Node* side : {&left, &right}) {
                RequirePrimitive(*side, "ordered");
                if (side->ty == Ty::Bool) Fail(side->at, "a boolean cannot be ordered");
            }
            left = Make(op, Ty::Bool, at, {std::move(left), std::move(right)});
        }
        return left;
    }

    Node Additive() {
        Node left = Multiplicative();
        while (IsPunct("+") || IsPunct("-")) {
            bool plus = tok_.text == "+";
            size_t at = tok_.at;
            Next();
            Node right = Multiplicative();
            RequirePrimitive(left, "used in arithmetic");
            RequirePrimitive(right, "used in arithmetic");
            // Two numbers give a number, and a string on either side gives a string: 1 + "a" is
            // Str. With anything else, such as data.val() + 1, the outcome depends on the data,
            // hence Prim.
            Ty ty = plus ? (left.ty == Ty::Num && right.ty == Ty::Num   ? Ty::Num
                            : left.ty == Ty::Str || right.ty == Ty::Str ? Ty::Str
                                                                        : Ty::Prim)
                         : Ty::Num;
            left = Make(plus ? Op::Add : Op::Sub, ty, at, {std::move(left), std::move(right)});
        }
        return left;
    }

    // The type is Num whatever the operands are, because evaluation yields either a number or
    // Error.
    Node Multiplicative() {
        Node left = Unary();
        while (IsPunct("*") || IsPunct("/") || IsPunct("%")) {
            Op op = tok_.text == "*" ? Op::Mul : tok_.text == "/" ? Op::Div : Op::Mod;
            size_t at = tok_.at;
            Next();
            Node right = Unary();
            RequirePrimitive(left, "used in arithmetic");
            RequirePrimitive(right, "used in arithmetic");
            left = Make(op, Ty::Num, at, {std::move(left), std::move(right)});
        }
        return left;
    }

    // The operand is another Unary, so !!a works, and Postfix binds tighter: -a.length negates the
    // length. A negative number is Neg over a positive literal.
    Node Unary() {
        Depth guard(*this, tok_.at);
        if (IsPunct("!") || IsPunct("-")) {
            bool negate = tok_.text == "!";
            size_t at = tok_.at;
            Next();
            Node operand = Unary();
            if (negate) {
                RequireBoolean(operand, "! needs a boolean");
                return Make(Op::Not, Ty::Bool, at, {std::move(operand)});
            }
            RequirePrimitive(operand, "negated");
            return Make(Op::Neg, Ty::Num, at, {std::move(operand)});
        }
        return Postfix();
    }

    // Follows members to the right for as long as there are any. Dot and bracket mean the same, so
    // auth["uid"] is auth.uid, and brackets also allow names that are no identifiers. Calls are
    // used up by Member, so a "(" seen here follows something that is not a method.
    Node Postfix() {
        Node n = Primary();
        while (true) {
            std::string name;
            size_t at = tok_.at;
            if (IsPunct(".")) {
                Next();
                if (tok_.kind != Token::Kind::Ident) Fail(tok_.at, "expected a name after '.'");
                name = tok_.text;
                Next();
            } else if (IsPunct("[")) {
                Next();
                if (tok_.kind != Token::Kind::Str)
                    Fail(tok_.at, "a member in brackets must be a string literal");
                name = tok_.text;
                Next();
                Expect("]");
            } else if (IsPunct("(")) {
                Fail(tok_.at, "only methods can be called");
            } else {
                return n;
            }
            n = Member(std::move(n), name, at);
        }
    }

    // Expects tok_ on "(" and leaves it after the matching ")". A comma must be followed by
    // another argument, unlike in a list, where one may trail.
    std::vector<Node> Arguments() {
        Expect("(");
        std::vector<Node> args;
        if (IsPunct(")")) {
            Next();
            return args;
        }
        while (true) {
            Depth guard(*this, tok_.at);
            args.push_back(Conditional());
            if (IsPunct(")")) break;
            Expect(",");
        }
        Next();
        return args;
    }

    // The static type of the receiver decides which names exist, so a misspelt method on a
    // snapshot or a string is refused at load. Numbers, booleans and null have no members.
    Node Member(Node receiver, const std::string& name, size_t at) {
        const bool called = IsPunct("(");
        switch (receiver.ty) {
            case Ty::Snap: {
                const MethodInfo* m = FindMethod(name, true);
                if (!m) Fail(at, "unknown snapshot method " + name);
                if (!called) Fail(at, "the snapshot method " + name + " must be called");
                return Call(std::move(receiver), *m, at);
            }
            case Ty::Str:
            case Ty::Prim:
            case Ty::Dyn:
            case Ty::Auth: {
                if (called) {
                    const MethodInfo* m = FindMethod(name, false);
                    if (!m) Fail(at, "unknown method " + name);
                    if (receiver.ty == Ty::Auth) Fail(at, "auth has no methods");
                    return Call(std::move(receiver), *m, at);
                }
                // Any name is accepted here because the members of a token are unknown at load; a
                // missing one reads as null later. That includes length, which Property works out
                // when the value turns out to be a string.
                if (receiver.ty == Ty::Dyn || receiver.ty == Ty::Auth) {
                    Node n = Make(Op::Prop, Ty::Dyn, at, {});
                    n.str = name;
                    // Make saw no kids, so the height is set and tested by hand.
                    n.height = receiver.height + 1;
                    n.kids.push_back(std::move(receiver));
                    if (n.height > MAX_HEIGHT) Fail(at, "expression nested too deeply");
                    return n;
                }
                if (name != "length") Fail(at, "unknown property " + name + " of a value");
                return Make(Op::Length, Ty::Num, at, Single(std::move(receiver)));
            }
            case Ty::Query: {
                if (called) Fail(at, "query has no methods");
                for (const auto& [field, id] : QUERY_FIELDS) {
                    if (name != field) continue;
                    // The three plain orderings are yes-or-no questions. The other fields may hold
                    // a value or null, so their type stays open.
                    bool flag = id == QueryField::OrderByKey || id == QueryField::OrderByValue ||
                                id == QueryField::OrderByPriority;
                    Node n = Make(Op::QueryMember, flag ? Ty::Bool : Ty::Prim, at, {});
                    n.index = static_cast<uint32_t>(id);
                    return n;
                }
                Fail(at, "unknown query." + name);
            }
            default:
                Fail(at, "this value has no member " + name);
        }
    }

    // Moves the node into the vector, where a braced list would copy the whole subtree.
    static std::vector<Node> Single(Node n) {
        std::vector<Node> v;
        v.push_back(std::move(n));
        return v;
    }

    // Checks the arguments at load and lays out the call as Evaluator::Call reads it: the receiver
    // in kids[0], the arguments after it.
    Node Call(Node receiver, const MethodInfo& m, size_t at) {
        std::vector<Node> args = Arguments();
        const size_t count = args.size();
        if (m.args >= 0 && count != static_cast<size_t>(m.args))
            Fail(at, std::string(m.name) + " takes " + std::to_string(m.args) + " argument" +
                         (m.args == 1 ? "" : "s"));
        if (m.method == Method::HasChildren) {
            if (count > 1) Fail(at, "hasChildren takes one list of names");
            if (count == 1) {
                // The list must be written out in the call, because a list has no value of its own
                // at evaluation; its items are read straight from this node.
                if (args[0].op != Op::Array) Fail(args[0].at, "hasChildren takes a list [ ]");
                for (const auto& e : args[0].kids)
                    if (!MaybeString(e.ty)) Fail(e.at, "hasChildren's names must be strings");
            }
        } else if (m.method == Method::Matches) {
            // A literal pattern is required, so it is compiled once at load, and kids[1].regex is
            // set whenever Evaluator reads it.
            if (args[0].op != Op::Regex) Fail(args[0].at, "matches takes a /regular expression/");
        } else {
            for (const auto& a : args) {
                // Two messages for two faults: a list or a snapshot is no plain value at all,
                // while a number is one but not a string.
                if (a.op == Op::Regex || a.op == Op::Array || !Primitive(a.ty))
                    Fail(a.at, std::string("not a valid argument of ") + m.name);
                if (!MaybeString(a.ty)) Fail(a.at, std::string(m.name) + " takes strings");
            }
        }
        std::vector<Node> kids;
        kids.push_back(std::move(receiver));
        for (auto& a : args) kids.push_back(std::move(a));
        Node n = Make(Op::Call, m.result, at, std::move(kids));
        n.index = static_cast<uint32_t>(m.method);
        return n;
    }

    Node Primary() {
        // A copy, because Next overwrites tok_ while its text and position are still needed.
        const Token t = tok_;
        switch (t.kind) {
            case Token::Kind::Num: {
                Next();
                Node n = Make(Op::Num, Ty::Num, t.at);
                n.num = t.num;
                return n;
            }
            case Token::Kind::Str: {
                Next();
                Node n = Make(Op::Str, Ty::Str, t.at);
                n.str = t.text;
                return n;
            }
            case Token::Kind::Var: {
                Next();
                // Searches from the deepest level up, so when two levels share a name the nearer
                // one is meant.
                for (size_t i = site_.levels.size(); i-- > 0;) {
                    if (site_.levels[i] == t.text) {
                        Node n = Make(Op::Var, Ty::Str, t.at);
                        n.index = static_cast<uint32_t>(i);
                        return n;
                    }
                }
                Fail(t.at, "unknown variable " + t.text);
            }
            case Token::Kind::Regex: {
                Next();
                std::string why;
                size_t at = 0;
                auto re = RuleRegex::Compile(t.text, t.ignoreCase, why, at);
                // at counts from the start of the pattern, and the 1 skips the opening slash, so
                // the message points into the source text.
                if (!re) Fail(t.at + 1 + at, "regular expression: " + why);
                Node n = Make(Op::Regex, Ty::Regex, t.at);
                n.regex = std::make_shared<RuleRegex>(std::move(*re));
                return n;
            }
            case Token::Kind::Ident:
                Next();
                return Identifier(t);
            case Token::Kind::Punct:
                if (t.text == "(") {
                    Next();
                    // Parentheses leave no node of their own; the grouping is already in the shape
                    // of the tree.
                    Node n = Conditional();
                    Expect(")");
                    return n;
                }
                if (t.text == "[") {
                    Next();
                    std::vector<Node> items;
                    while (!IsPunct("]")) {
                        Depth guard(*this, tok_.at);
                        items.push_back(Conditional());
                        if (!IsPunct("]")) Expect(",");
                    }
                    Next();
                    return Make(Op::Array, Ty::Array, t.at, std::move(items));
                }
                break;
            default:
                break;
        }
        Fail(t.at, "unexpected " + Describe(t));
    }

    // auth gets type Auth although it may turn out to be null. Names that make no sense for the
    // kind of rule are refused here: newData in a .read, query anywhere else.
    Node Identifier(const Token& t) {
        const std::string& name = t.text;
        if (name == "true" || name == "false") {
            Node n = Make(Op::Bool, Ty::Bool, t.at);
            n.b = name == "true";
            return n;
        }
        if (name == "null") return Make(Op::Null, Ty::Null, t.at);
        if (name == "auth") return Make(Op::Auth, Ty::Auth, t.at);
        if (name == "root") return Make(Op::Root, Ty::Snap, t.at);
        if (name == "data") return Make(Op::Data, Ty::Snap, t.at);
        if (name == "now") return Make(Op::Now, Ty::Num, t.at);
        if (name == "newData") {
            if (site_.read) Fail(t.at, "newData is not available in .read");
            return Make(Op::NewData, Ty::Snap, t.at);
        }
        if (name == "query") {
            if (!site_.read) Fail(t.at, "query is available in .read only");
            return Make(Op::Query, Ty::Query, t.at);
        }
        Fail(t.at, "unknown variable " + name);
    }

    // A view, read only while parsing. Nodes keep their own strings, so the finished expression
    // does not depend on the text.
    std::string_view s_;
    const RuleSite& site_;
    size_t pos_ = 0, depth_ = 0;
    Token tok_;
    Token::Kind prev_ = Token::Kind::End;
    std::string prevText_;
};

// ---- Evaluating ----

struct Val {
    // Error marks an operation that does not fit its values; Unknown means the environment lacks
    // the facts to decide. Tree is the val() of a node with children, which keeps no contents.
    enum class K : uint8_t { Error, Unknown, Null, Bool, Num, Str, Tree, Snap, Auth, Obj, Query };
    K k = K::Null;
    bool b = false;
    bool fresh = false;  // a snapshot of the new tree
    double n = 0;
    std::string s;
    // Borrowed from the request's token, so that data must outlive the value.
    const Json* obj = nullptr;
    Path path;

    static Val Error() { return Of(K::Error); }
    static Val Unknown() { return Of(K::Unknown); }
    static Val Of(K k) {
        Val v;
        v.k = k;
        return v;
    }
    static Val Boolean(bool b) {
        Val v = Of(K::Bool);
        v.b = b;
        return v;
    }
    static Val Number(double n) {
        Val v = Of(K::Num);
        v.n = n;
        return v;
    }
    static Val String(std::string s) {
        // The limit applies wherever a string value is made, including strings that come from the
        // data.
        if (s.size() > MAX_STRING_BYTES) return Error();
        Val v = Of(K::Str);
        v.s = std::move(s);
        return v;
    }
    // A missing pointer and a JSON null both become Null. All numbers become doubles, as in
    // JavaScript, so 9007199254740993 reads as 9007199254740992.
    static Val FromJson(const Json* j) {
        if (!j || j->is_null()) return Of(K::Null);
        if (j->is_boolean()) return Boolean(j->get<bool>());
        if (j->is_number()) return Number(j->get<double>());
        if (j->is_string()) return String(j->get<std::string>());
        Val v = Of(K::Obj);
        v.obj = j;
        return v;
    }
    bool Bad() const { return k == K::Error || k == K::Unknown; }
};
using K = Val::K;

// A number as JavaScript writes it, for concatenation.
std::string NumberText(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    // Catches negative zero as well, which is written without its sign.
    if (d == 0) return "0";
    char buf[40];
    // Looks for the fewest digits that read back as the same double, so 0.1 needs one. Seventeen
    // are enough for any double, so buf holds an exact form even if the loop runs to its end.
    int precision = 1;
    for (; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*e", precision - 1, d);
        if (std::strtod(buf, nullptr) == d) break;
    }
    std::string text(buf);
    bool negative = text[0] == '-';
    if (negative) text.erase(0, 1);
    size_t e = text.find('e');
    int exponent = std::atoi(text.c_str() + e + 1);
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (text[i] != '.') digits += text[i];
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // k counts the digits and n is where the decimal point falls. 1500 prints as 1.5e+03, so the
    // digits are 15, k is 2 and n is 4, and two zeros are added. For 12.5 the digits are 125 and n
    // is 2; for 0.00015 they are 15 and n is -3, so three zeros follow the point.
    const int k = static_cast<int>(digits.size()), n = exponent + 1;
    std::string out;
    if (k <= n && n <= 21) {
        out = digits + std::string(static_cast<size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out =
            digits.substr(0, static_cast<size_t>(n)) + "." + digits.substr(static_cast<size_t>(n));
    } else if (-6 < n && n <= 0) {
        out = "0." + std::string(static_cast<size_t>(-n), '0') + digits;
    } else {
        // Very large and very small numbers keep an exponent: 1e21 has n 22 and becomes "1e+21",
        // and 1.5e-7 has n -6 and becomes "1.5e-7".
        out = digits.substr(0, 1);
        if (k > 1) out += "." + digits.substr(1);
        out += (n - 1 >= 0 ? "e+" : "e-") + std::to_string(std::abs(n - 1));
    }
    return negative ? "-" + out : out;
}

// The text may name several levels: "a/b" adds two keys.
void AppendKeys(Path& path, const std::string& text) {
    if (text.empty()) {
        path.emplace_back();  // names nothing: the snapshot is empty
        return;
    }
    for (auto& key : SplitPath(text)) path.push_back(std::move(key));
}

// Walks the tree and returns a value for each node. Error and Unknown travel up through most
// operators; Logical, Conditional and Binary hold the rules for when one outweighs the other or
// can be passed over.
class Evaluator {
  public:
    explicit Evaluator(const RuleEnv& env) : env_(env) {}

    Val Eval(const Node& n) {
        switch (n.op) {
            case Op::Bool:
                return Val::Boolean(n.b);
            case Op::Num:
                return Val::Number(n.num);
            case Op::Str:
                return Val::String(n.str);
            case Op::Null:
                return Val::Of(K::Null);
            case Op::Auth:
                // Without a user id auth is null, which is what auth != null tests.
                return env_.auth.uid ? Val::Of(K::Auth) : Val::Of(K::Null);
            case Op::Root:
                return Snapshot(false, {});
            case Op::Data:
                return Snapshot(false, env_.here);
            case Op::NewData:
                return Snapshot(true, env_.here);
            case Op::Now:
                // With a partial environment the time is left open, like the data, so a result
                // other than Unknown holds at any time.
                return env_.partial ? Val::Unknown() : Val::Number(env_.now);
            case Op::Query:
                return Val::Of(K::Query);
            case Op::Var:
                // Only the first env_.known keys of the path are settled. A variable for a level
                // beyond them, or beyond the path itself, cannot be decided yet.
                if (n.index >= env_.here.size() || n.index >= env_.known) return Val::Unknown();
                return Val::String(env_.here[n.index]);
            case Op::QueryMember:
                return QueryValue(static_cast<QueryField>(n.index));
            case Op::Prop:
                return Property(Eval(n.kids[0]), n.str);
            case Op::Length: {
                Val v = Eval(n.kids[0]);
                if (v.Bad()) return v;
                if (v.k != K::Str) return Val::Error();
                // Counts as JavaScript does, in UTF-16 units: a character above U+FFFF counts as
                // 2, however many bytes it takes.
                return Val::Number(static_cast<double>(engine::Utf8::CountUtf16Units(v.s)));
            }
            case Op::Call:
                return Call(n);
            case Op::Not: {
                Val v = Eval(n.kids[0]);
                if (v.Bad()) return v;
                if (v.k != K::Bool) return Val::Error();
                return Val::Boolean(!v.b);
            }
            case Op::Neg: {
                Val v = Eval(n.kids[0]);
                if (v.Bad()) return v;
                if (v.k != K::Num) return Val::Error();
                return Val::Number(-v.n);
            }
            case Op::And:
            case Op::Or:
                return Logical(n);
            case Op::Cond:
                return Conditional(n);
            case Op::Regex:
            case Op::Array:
                return Val::Error();  // only as arguments, read there
            default:
                return Binary(n);
        }
    }

  private:
    // Only remembers the path; nothing is looked up until NodeOf is called. A snapshot may
    // therefore point at a place that does not exist.
    Val Snapshot(bool fresh, const Path& path) {
        if (env_.partial || (fresh && !env_.next)) return Val::Unknown();
        Val v = Val::Of(K::Snap);
        v.fresh = fresh;
        v.path = path;
        return v;
    }
    const Json* NodeOf(const Val& snap) const {
        return snap.fresh ? env_.next->Find(snap.path) : Find(env_.root, snap.path);
    }

    // A read without a query counts as ordered by key with no bounds or limits: orderByKey is
    // true, the other orderings are false or null, and the rest are null.
    Val QueryValue(QueryField f) const {
        const Query* q = env_.query;
        auto optional = [](const std::optional<Json>& j) {
            return j ? Val::FromJson(&*j) : Val::Of(K::Null);
        };
        auto limit = [](const std::optional<int64_t>& l) {
            return l ? Val::Number(static_cast<double>(*l)) : Val::Of(K::Null);
        };
        switch (f) {
            case QueryField::OrderByKey:
                return Val::Boolean(!q || q->order == Query::Order::Key);
            case QueryField::OrderByValue:
                return Val::Boolean(q && q->order == Query::Order::Value);
            case QueryField::OrderByPriority:
                return Val::Boolean(q && q->order == Query::Order::Priority);
            case QueryField::OrderByChild:
                return q && q->order == Query::Order::Child ? Val::String(q->childText)
                                                            : Val::Of(K::Null);
            case QueryField::StartAt:
                return q ? optional(q->startAt) : Val::Of(K::Null);
            case QueryField::EndAt:
                return q ? optional(q->endAt) : Val::Of(K::Null);
            case QueryField::EqualTo:
                return q ? optional(q->equalTo) : Val::Of(K::Null);
            case QueryField::LimitToFirst:
                return q ? limit(q->limitToFirst) : Val::Of(K::Null);
            case QueryField::LimitToLast:
                return q ? limit(q->limitToLast) : Val::Of(K::Null);
        }
        return Val::Error();
    }

    // A member of null is null, so auth.token.a.b can be written without testing each step. Only
    // length differs: on null it is an Error.
    Val Property(Val v, const std::string& name) const {
        switch (v.k) {
            case K::Error:
            case K::Unknown:
                return v;
            case K::Null:
                return name == "length" ? Val::Error() : Val::Of(K::Null);
            case K::Str:
                return name == "length" ? Val::Number(static_cast<double>(engine::Utf8::CountUtf16Units(v.s)))
                                        : Val::Of(K::Null);
            case K::Auth:
                // The id can be read directly because Eval yields K::Auth only when there is one.
                if (name == "uid") return Val::String(*env_.auth.uid);
                if (name == "provider") return Val::String(env_.auth.provider);
                if (name == "token") {
                    Val t = Val::Of(K::Obj);
                    t.obj = &env_.auth.token;
                    return t;
                }
                return Val::Of(K::Null);
            case K::Obj: {
                if (!v.obj->is_object()) return Val::Of(K::Null);
                auto it = v.obj->find(name);
                return it == v.obj->end() ? Val::Of(K::Null) : Val::FromJson(&*it);
            }
            default:
                return Val::Of(K::Null);
        }
    }

    // Goes from left to right and stops at the first operand that settles the result. An Unknown
    // does not stop it, because a later operand may still decide.
    Val Logical(const Node& n) {
        const bool isAnd = n.op == Op::And;
        bool unknown = false;
        for (const auto& kid : n.kids) {
            Val v = Eval(kid);
            if (v.k == K::Unknown) {
                unknown = true;
                continue;
            }
            // A non-boolean makes && fail whatever came before, as it could not be true either
            // way. For || an earlier Unknown might have been true and ended the evaluation there,
            // so the result stays Unknown.
            if (v.k != K::Bool) return isAnd || !unknown ? Val::Error() : Val::Unknown();
            if (v.b != isAnd) {
                // && meets false: false whatever came before; || meets true: true unless an
                // unknown before it could have failed
                if (isAnd) return Val::Boolean(false);
                return unknown ? Val::Unknown() : Val::Boolean(true);
            }
        }
        return unknown ? Val::Unknown() : Val::Boolean(isAnd);
    }

    Val Conditional(const Node& n) {
        Val c = Eval(n.kids[0]);
        if (c.k == K::Error) return c;
        if (c.k == K::Unknown) {
            // With the condition open, both branches are tried: if neither could be true the
            // answer is false for certain, otherwise it stays open.
            Val a = Eval(n.kids[1]), b = Eval(n.kids[2]);
            auto fails = [](const Val& v) { return v.k == K::Error || (v.k == K::Bool && !v.b); };
            return fails(a) && fails(b) ? Val::Boolean(false) : Val::Unknown();
        }
        if (c.k != K::Bool) return Val::Error();
        return Eval(n.kids[c.b ? 1 : 2]);
    }

    // Nothing is converted: 1 and "1" are different. NaN is not equal to itself, and members of a
    // token that are objects or lists are equal only when they are the same JSON node.
    static bool StrictEqual(const Val& a, const Val& b) {
        if (a.k != b.k) return false;
        switch (a.k) {
            case K::Null:
                return true;
            case K::Bool:
                return a.b == b.b;
            case K::Num:
                return a.n == b.n;
            case K::Str:
                return a.s == b.s;
            case K::Auth:
                return true;
            case K::Obj:
                return a.obj == b.obj;
            default:
                return false;  // a node with children equals nothing
        }
    }

    // Both sides are evaluated before the operator is looked at. An Error on either side outweighs
    // an Unknown on the other, because the operation would fail whatever the unknown value was.
    Val Binary(const Node& n) {
        Val a = Eval(n.kids[0]);
        if (a.k == K::Error) return a;
        Val b = Eval(n.kids[1]);
        if (b.k == K::Error) return b;
        if (a.k == K::Unknown || b.k == K::Unknown) return Val::Unknown();
        switch (n.op) {
            case Op::Eq:
                return Val::Boolean(StrictEqual(a, b));
            case Op::Ne:
                return Val::Boolean(!StrictEqual(a, b));
            case Op::Lt:
            case Op::Le:
            case Op::Gt:
            case Op::Ge: {
                int order = 0;
                if (a.k == K::Num && b.k == K::Num) {
                    // NaN is neither less than, equal to nor greater than anything, so all four
                    // orderings are false.
                    if (std::isnan(a.n) || std::isnan(b.n)) return Val::Boolean(false);
                    order = a.n < b.n ? -1 : a.n > b.n ? 1 : 0;
                } else if (a.k == K::Str && b.k == K::Str) {
                    // Compares bytes, which for UTF-8 gives the order of the code points and not
                    // that of any language.
                    order = a.s.compare(b.s);
                } else {
                    // A number and a string, or null and anything, cannot be ordered; neither side
                    // is converted.
                    return Val::Error();
                }
                bool r = n.op == Op::Lt   ? order < 0
                         : n.op == Op::Le ? order <= 0
                         : n.op == Op::Gt ? order > 0
                                          : order >= 0;
                return Val::Boolean(r);
            }
            case Op::Add:
                if (a.k == K::Num && b.k == K::Num) return Val::Number(a.n + b.n);
                // A number next to a string is written out first: 1 + "a" gives "1a". Null and
                // booleans are not converted and end in Error.
                if ((a.k == K::Str || a.k == K::Num) && (b.k == K::Str || b.k == K::Num)) {
                    std::string left = a.k == K::Str ? std::move(a.s) : NumberText(a.n);
                    const std::string right = b.k == K::Str ? b.s : NumberText(b.n);
                    // Tested before the strings are joined, so one beyond the limit is never
                    // built.
                    if (left.size() + right.size() > MAX_STRING_BYTES) return Val::Error();
                    return Val::String(left + right);
                }
                return Val::Error();
            default:
                break;
        }
        if (a.k != K::Num || b.k != K::Num) return Val::Error();
        switch (n.op) {
            case Op::Sub:
                return Val::Number(a.n - b.n);
            case Op::Mul:
                return Val::Number(a.n * b.n);
            case Op::Div:
                // A zero divisor gives NaN, whose sign and size are undefined, so each later
                // ordering against it is false.
                return Val::Number(b.n == 0 ? std::nan("") : a.n / b.n);
            case Op::Mod:
                // The result takes the sign of the dividend, as in JavaScript: -7 % 3 is -1.
                return Val::Number(b.n == 0 ? std::nan("") : std::fmod(a.n, b.n));
            default:
                return Val::Error();
        }
    }

    // Settles failures in a fixed order: an Error in the receiver, then one in an argument, then
    // anything Unknown, and last an argument that is not a string. The methods below can therefore
    // count on string arguments.
    Val Call(const Node& n) {
        Val self = Eval(n.kids[0]);
        const Method m = static_cast<Method>(n.index);
        // arguments are evaluated before the call, as JavaScript does
        std::vector<Val> args;
        bool unknown = self.k == K::Unknown;
        if (m == Method::HasChildren && n.kids.size() == 2) {
            const auto& items = n.kids[1].kids;
            if (items.empty()) return self.k == K::Error ? self : Val::Error();
            // The list node itself has no value, so its items are evaluated one by one and become
            // the arguments.
            for (const auto& item : items) args.push_back(Eval(item));
        } else if (m != Method::Matches) {
            for (size_t i = 1; i < n.kids.size(); ++i) args.push_back(Eval(n.kids[i]));
        }
        if (self.k == K::Error) return self;
        for (const auto& a : args) {
            if (a.k == K::Error) return a;
            if (a.k == K::Unknown) unknown = true;
        }
        if (unknown) return Val::Unknown();
        for (const auto& a : args)
            if (a.k != K::Str) return Val::Error();
        if (self.k == K::Snap) return SnapshotCall(std::move(self), m, args);
        if (self.k != K::Str) return Val::Error();
        const std::string& s = self.s;
        switch (m) {
            case Method::Contains:
                return Val::Boolean(s.find(args[0].s) != std::string::npos);
            case Method::BeginsWith:
                return Val::Boolean(s.compare(0, args[0].s.size(), args[0].s) == 0 &&
                                    s.size() >= args[0].s.size());
            case Method::EndsWith:
                return Val::Boolean(
                    s.size() >= args[0].s.size() &&
                    s.compare(s.size() - args[0].s.size(), args[0].s.size(), args[0].s) == 0);
            case Method::Replace: {
                const std::string &from = args[0].s, &to = args[1].s;
                // An empty search text would match at each position without moving on, and the
                // loop below would not end.
                if (from.empty()) return self;
                std::string out;
                size_t start = 0;
                // Replaces every occurrence from left to right and goes on after the matched text,
                // so inserted text is not searched again: replacing "aa" by "b" in "aaa" gives
                // "ba".
                for (size_t at; (at = s.find(from, start)) != std::string::npos;
                     start = at + from.size()) {
                    out.append(s, start, at - start).append(to);
                    if (out.size() > MAX_STRING_BYTES) return Val::Error();
                }
                out.append(s, start);
                return Val::String(std::move(out));
            }
            case Method::ToLower:
            case Method::ToUpper: {
                // Changes ASCII letters only; 32 is the distance between the two cases. Bytes of
                // longer UTF-8 characters stay as they are.
                std::string out = s;
                for (char& c : out) {
                    if (m == Method::ToLower && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
                    if (m == Method::ToUpper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
                }
                return Val::String(std::move(out));
            }
            case Method::Matches:
                return Val::Boolean(n.kids[1].regex->Matches(s));
            default:
                return Val::Error();
        }
    }

    // child and parent only alter the path, so they work on places that do not exist. The other
    // methods look the node up and treat a missing one as having no value.
    Val SnapshotCall(Val self, Method m, const std::vector<Val>& args) {
        switch (m) {
            case Method::Child:
                AppendKeys(self.path, args[0].s);
                return self;
            case Method::Parent:
                // There is nothing above the root, so this fails instead of staying in place.
                if (self.path.empty()) return Val::Error();
                self.path.pop_back();
                return self;
            case Method::HasChild:
                AppendKeys(self.path, args[0].s);
                return Val::Boolean(NodeOf(self) != nullptr);
            default:
                break;
        }
        const Json* node = NodeOf(self);
        switch (m) {
            case Method::Val:
                // A node with children gives a Tree, which equals nothing, so data.val() != null
                // holds for it. A leaf gives its plain value and a missing node gives null.
                return node && node->is_object() ? Val::Of(K::Tree) : Val::FromJson(node);
            case Method::Exists:
                return Val::Boolean(node != nullptr);
            case Method::HasChildren: {
                if (!node || !node->is_object()) return Val::Boolean(false);
                if (args.empty()) return Val::Boolean(!node->empty());
                // Each name must exist, and a name may be a path such as "a/b", looked up from
                // this node.
                for (const auto& name : args) {
                    Path child;
                    AppendKeys(child, name.s);
                    if (!Find(*node, child)) return Val::Boolean(false);
                }
                return Val::Boolean(true);
            }
            case Method::IsNumber:
                return Val::Boolean(node && node->is_number());
            case Method::IsString:
                return Val::Boolean(node && node->is_string());
            case Method::IsBoolean:
                return Val::Boolean(node && node->is_boolean());
            case Method::GetPriority:
                return Val::Of(K::Null);  // priorities are not kept
            default:
                return Val::Error();
        }
    }

    const RuleEnv& env_;
};

}  // namespace

// Defined here, where Node is complete, so that root_ can destroy it.
RuleExpr::~RuleExpr() = default;

// Gives null on a fault, with why and at filled in; on success both are left alone. Only
// ParseError is caught, so something like running out of memory passes on to the caller.
std::unique_ptr<RuleExpr> RuleExpr::Parse(std::string_view text, const RuleSite& site,
                                          std::string& why, size_t& at) {
    try {
        Parser parser(text, site);
        std::unique_ptr<RuleExpr> expr(new RuleExpr());
        expr->root_ = std::make_unique<Node>(parser.Run());
        return expr;
    } catch (const ParseError& e) {
        why = e.why;
        at = std::min(e.at, text.size());
    }
    return nullptr;
}

// An Error and any value that is not a boolean count as False, so a rule that fails refuses.
// Unknown is reported separately, for callers that ask before all the facts are there.
RuleExpr::Result RuleExpr::Evaluate(const RuleEnv& env) const {
    Evaluator evaluator(env);
    Val v = evaluator.Eval(*root_);
    if (v.k == K::Unknown) return Result::Unknown;
    return v.k == K::Bool && v.b ? Result::True : Result::False;
}

// ---- The tree after a write ----

WriteView::WriteView(const Json& old, const std::vector<Write>& writes) : old_(old) {
    // The view points into writes and refers to old, so both must stay alive and unchanged as long
    // as it is used. No write may lie above another: Find looks at only one candidate above a path
    // and would miss a higher one.
    sorted_.reserve(writes.size());
    for (const auto& w : writes) sorted_.push_back(&w);
    std::sort(sorted_.begin(), sorted_.end(),
              [](const Write* a, const Write* b) { return a->path < b->path; });
}

const Json* WriteView::Find(const Path& path) const {
    auto byPath = [](const Write* w, const Path& p) { return w->path < p; };
    // A write at path or above it holds the whole answer: the last write not after path.
    auto after = std::upper_bound(sorted_.begin(), sorted_.end(), path,
                                  [](const Path& p, const Write* w) { return p < w->path; });
    if (after != sorted_.begin()) {
        // With writes at a/b and c, a lookup of a/b/x finds a/b as the last write not after it.
        // The rest of the path, x, is then followed inside the value of that write, and the old
        // tree is not asked.
        const Write* w = *(after - 1);
        if (IsPrefix(w->path, path)) {
            const Json* node = &w->value;
            for (size_t i = w->path.size(); i < path.size() && node; ++i) {
                auto it = node->is_object() ? node->find(path[i]) : node->end();
                node = it == node->end() ? nullptr : &*it;
            }
            // A null in a write means the place is empty afterwards, so it is reported as missing.
            return node && !node->is_null() ? node : nullptr;
        }
    }
    // Writes at path itself were answered above, so what this finds lies strictly below it. If
    // there is none, the old tree still holds the answer.
    auto below = std::lower_bound(sorted_.begin(), sorted_.end(), path, byPath);
    if (below == sorted_.end() || !IsPrefix(path, (*below)->path))
        return dbserver::Find(old_, path);
    // Merging copies a subtree, so each result is kept and repeated lookups of the same path reuse
    // it. Find therefore changes the view although it is const, and threads sharing one would need
    // a lock.
    auto cached = merged_.find(path);
    if (cached == merged_.end()) {
        const Json* base = dbserver::Find(old_, path);
        Json copy = base ? *base : Json();
        // Puts each write below path into the copy, by the part of its path that remains. With
        // {x:1,y:2} stored at a, and writes a/x = 5 and a/z = 3, a reads as {x:5,y:2,z:3}.
        for (auto it = below; it != sorted_.end() && IsPrefix(path, (*it)->path); ++it) {
            Path rest((*it)->path.begin() + static_cast<std::ptrdiff_t>(path.size()),
                      (*it)->path.end());
            Assign(copy, rest, (*it)->value);
        }
        cached = merged_.emplace(path, std::move(copy)).first;
    }
    // A merge that leaves nothing counts as missing, the same as in the other two cases.
    return cached->second.is_null() ? nullptr : &cached->second;
}

}  // namespace dbserver
