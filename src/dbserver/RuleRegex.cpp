/*
 * Compiles a subset of regular expressions into a small instruction program and runs it over text
 * without backtracking. Compile decodes the pattern for RegexCompiler, whose recursive descent
 * methods share the cursor pos_ and the first recorded error_ while they build a Node tree; Emit
 * then writes that tree into program_ and classes_ of the RuleRegex. Matches keeps the set of
 * instructions alive at one text position and advances them together, so work grows with text
 * length times program size. Leading ^ and trailing $ are not instructions but two flags that
 * Matches consults.
 */
#include "dbserver/RuleRegex.h"

#include <algorithm>
#include <memory>

#include "dbserver/Utf8.h"

namespace dbserver {

namespace {

// Matches may visit each instruction once per character, so this also bounds its work per
// character. Without it (a{100}){100} would spell out 10,000 instructions.
constexpr size_t MAX_PROGRAM = 4000;  // instructions after counted repeats are spelled out
// Alternation, Sequence and Atom recurse once per open group, and Emit recurses over the resulting
// tree, so this bounds stack depth.
constexpr size_t MAX_GROUPS = 32;     // groups inside groups
constexpr uint32_t MAX_COUNT = 1000;  // the n and m of {n,m}
constexpr char32_t LAST_CODE_POINT = 0x10FFFF;

using Ranges = std::vector<RuleRegex::Range>;

// Which fields count depends on kind: c for Char, ranges and negated for Class, min and max for
// Repeat. Repeat has exactly one kid; Concat and Alt keep theirs in pattern order.
struct Node {
    enum class Kind { Char, Any, Class, Concat, Alt, Repeat };
    // Concat is the default because Sequence fills in a fresh Node without setting its kind.
    Kind kind = Kind::Concat;
    char32_t c = 0;
    Ranges ranges;
    bool negated = false;
    uint32_t min = 0, max = 0;  // for Repeat; max UINT32_MAX: no bound
    std::vector<std::unique_ptr<Node>> kids;
};

// Returns the gaps between the ranges. Sorting by lo lets one pass find them: next is the lowest
// code point not yet covered. For the digits it yields 0 to '/' and ':' to LAST_CODE_POINT.
Ranges Complement(Ranges in) {
    std::sort(in.begin(), in.end(), [](auto& a, auto& b) { return a.lo < b.lo; });
    Ranges out;
    char32_t next = 0;
    for (const auto& r : in) {
        if (r.lo > next) out.push_back({next, r.lo - 1});
        // Moves next forward only, so a range lying inside an earlier one cannot reopen what is
        // already covered.
        if (r.hi >= next) next = r.hi + 1;
        if (next > LAST_CODE_POINT) return out;
    }
    out.push_back({next, LAST_CODE_POINT});
    return out;
}

Ranges Digits() {
    return {{'0', '9'}};
}
Ranges WordChars() {
    return {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
}
Ranges Spaces() {
    // '\t' to '\r' are consecutive codes, so the first range also takes in \n, \v and \f.
    return {{'\t', '\r'},     {' ', ' '},       {0xA0, 0xA0},     {0x1680, 0x1680},
            {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F},
            {0x3000, 0x3000}, {0xFEFF, 0xFEFF}};
}

// Folds ASCII letters only; other characters come back unchanged, so ignoring case has no effect
// on letters such as é.
char32_t Lower(char32_t c) {
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}
char32_t Upper(char32_t c) {
    return c >= 'a' && c <= 'z' ? c - 32 : c;
}

bool InRanges(const Ranges& ranges, char32_t c) {
    for (const auto& r : ranges)
        if (c >= r.lo && c <= r.hi) return true;
    return false;
}

}  // namespace

// Reads the pattern into a tree, then spells the tree out as a program for the matcher.
class RegexCompiler {
  public:
    RegexCompiler(std::u32string pattern, RuleRegex& out) : p_(std::move(pattern)), out_(out) {}

    // Strips the anchors first, because Atom refuses ^ and $ wherever it meets them, then parses
    // and emits. On failure why and at are set; pos_ indexes the decoded pattern, so at counts
    // code points, not bytes.
    bool Run(std::string& why, size_t& at) {
        size_t end = p_.size();
        if (pos_ < end && p_[pos_] == '^') {
            out_.anchoredStart_ = true;
            ++pos_;
        }
        if (end > pos_ && p_[end - 1] == '$' && !Escaped(end - 1)) {
            out_.anchoredEnd_ = true;
            --end;
        }
        end_ = end;
        // Alternation would reject the nothing that is left as an empty alternative, so the
        // program is a lone Match. With just one of the anchors it matches every text.
        if (pos_ == end_ && (out_.anchoredStart_ || out_.anchoredEnd_)) {  // /^$/: the empty text
            Push({RuleRegex::Inst::Op::Match});
            return true;
        }
        auto tree = Alternation(0);
        // Sequence stops only at the end, at | or at ), and Alternation consumes each |, so what
        // is left over here starts with a ) that no group opened.
        if (tree && pos_ != end_) Fail(p_[pos_] == ')' ? "unmatched )" : "unexpected character");
        if (!tree || !error_.empty()) {
            why = error_.empty() ? "not a regular expression" : error_;
            at = pos_;
            return false;
        }
        Emit(*tree);
        Push({RuleRegex::Inst::Op::Match});
        // Emit stops early once the limit is passed and leaves jump targets unset, so such a
        // program must be refused here and never run.
        if (out_.program_.size() > MAX_PROGRAM) {
            why = "regular expression too large";
            at = 0;
            return false;
        }
        return true;
    }

  private:
    using NodePtr = std::unique_ptr<Node>;

    // True when the character at i is escaped by an odd run of backslashes before it.
    bool Escaped(size_t i) const {
        // Counts the backslashes just before i. One before a final $ makes it a literal dollar;
        // two are an escaped backslash, and the $ stays an anchor.
        size_t n = 0;
        while (i > n && p_[i - 1 - n] == '\\') ++n;
        return n % 2 == 1;
    }
    // Keeps the first message only, and returns nullptr so that callers can return it directly and
    // unwind. pos_ is left where parsing stopped, which Run reports.
    NodePtr Fail(std::string why) {
        if (error_.empty()) error_ = std::move(why);
        return nullptr;
    }
    bool AtEnd() const { return pos_ >= end_; }

    // Parses sequences separated by |, up to the end or a ) that it leaves for the caller. An
    // empty sequence is an error, so (), a| and |a are all refused.
    NodePtr Alternation(size_t depth) {
        if (depth > MAX_GROUPS) return Fail("groups nested too deeply");
        auto alt = std::make_unique<Node>();
        alt->kind = Node::Kind::Alt;
        while (true) {
            auto seq = Sequence(depth);
            if (!seq) return nullptr;
            if (seq->kids.empty()) return Fail("empty alternative");
            alt->kids.push_back(std::move(seq));
            if (AtEnd() || p_[pos_] != '|') break;
            ++pos_;
        }
        // A single alternative needs no Alt node; its sequence stands in for it.
        if (alt->kids.size() == 1) return std::move(alt->kids.front());
        return alt;
    }

    NodePtr Sequence(size_t depth) {
        auto seq = std::make_unique<Node>();
        while (!AtEnd() && p_[pos_] != '|' && p_[pos_] != ')') {
            auto atom = Atom(depth);
            if (!atom) return nullptr;
            atom = Quantified(std::move(atom));
            if (!atom) return nullptr;
            seq->kids.push_back(std::move(atom));
        }
        return seq;
    }

    // Reads decimal digits into n; false when there are none or the value passes MAX_COUNT.
    // Checking after each digit keeps n at 1000 or less before the next multiplication, so it
    // cannot overflow however many digits follow.
    bool Number(uint32_t& n) {
        size_t start = pos_;
        n = 0;
        while (!AtEnd() && p_[pos_] >= '0' && p_[pos_] <= '9') {
            n = n * 10 + (p_[pos_] - '0');
            if (n > MAX_COUNT) return false;
            ++pos_;
        }
        return pos_ > start;
    }

    // Wraps atom in a Repeat when a quantifier follows, else hands it back unchanged. {3} gives
    // min 3 and max 3, {3,} has no upper bound, {3,5} gives 3 and 5; {,5} and {5,3} are errors.
    NodePtr Quantified(NodePtr atom) {
        if (AtEnd()) return atom;
        uint32_t min = 0, max = 0;
        switch (p_[pos_]) {
            case '*':
                min = 0, max = UINT32_MAX;
                break;
            case '+':
                min = 1, max = UINT32_MAX;
                break;
            case '?':
                min = 0, max = 1;
                break;
            case '{': {
                ++pos_;
                if (!Number(min)) return Fail("bad {n,m} count");
                max = min;
                if (!AtEnd() && p_[pos_] == ',') {
                    ++pos_;
                    max = UINT32_MAX;
                    if (!AtEnd() && p_[pos_] != '}' && (!Number(max) || max < min))
                        return Fail("bad {n,m} count");
                }
                if (AtEnd() || p_[pos_] != '}') return Fail("bad {n,m} count");
                break;
            }
            default:
                return atom;
        }
        ++pos_;
        // A second quantifier is refused rather than read as a literal or as the lazy form; (a+)?
        // is still accepted, because the group is parsed as one atom.
        if (!AtEnd() && (p_[pos_] == '?' || p_[pos_] == '*' || p_[pos_] == '+' || p_[pos_] == '{'))
            return Fail("lazy or doubled quantifiers are not supported");
        auto rep = std::make_unique<Node>();
        rep->kind = Node::Kind::Repeat;
        rep->min = min;
        rep->max = max;
        rep->kids.push_back(std::move(atom));
        return rep;
    }

    // One escape after a backslash, as a set of characters; false when not supported.
    bool Escape(char32_t e, Ranges& set, bool& negated) {
        negated = false;
        switch (e) {
            case 'd':
                set = Digits();
                return true;
            case 'D':
                set = Digits(), negated = true;
                return true;
            case 'w':
                set = WordChars();
                return true;
            case 'W':
                set = WordChars(), negated = true;
                return true;
            case 's':
                set = Spaces();
                return true;
            case 'S':
                set = Spaces(), negated = true;
                return true;
            case 'n':
                set = {{'\n', '\n'}};
                return true;
            case 't':
                set = {{'\t', '\t'}};
                return true;
            case 'r':
                set = {{'\r', '\r'}};
                return true;
            case 'f':
                set = {{'\f', '\f'}};
                return true;
            case 'v':
                set = {{'\v', '\v'}};
                return true;
            default:
                break;
        }
        bool letterOrDigit =
            (e >= 'a' && e <= 'z') || (e >= 'A' && e <= 'Z') || (e >= '0' && e <= '9');
        if (letterOrDigit) return false;  // \b, \1, \u... are outside the subset
        // Any other character stands for itself, so \. is a plain dot and \] can appear inside
        // brackets.
        set = {{e, e}};
        return true;
    }

    // Parses one unit that a quantifier can apply to. Sequence calls it only when a character is
    // left and that character is neither | nor ), so reading p_[pos_] needs no check.
    NodePtr Atom(size_t depth) {
        char32_t c = p_[pos_];
        auto node = std::make_unique<Node>();
        switch (c) {
            case '(': {
                ++pos_;
                if (!AtEnd() && p_[pos_] == '?') return Fail("(? groups are not supported");
                // Groups only set precedence: the inner tree is returned as it is and nothing is
                // captured, as Matches answers just yes or no.
                auto inner = Alternation(depth + 1);
                if (!inner) return nullptr;
                if (AtEnd() || p_[pos_] != ')') return Fail("missing )");
                ++pos_;
                return inner;
            }
            case '.':
                ++pos_;
                node->kind = Node::Kind::Any;
                return node;
            case '[':
                return Bracket();
            case '\\': {
                if (pos_ + 1 >= end_) return Fail("\\ at the end");
                bool negated = false;
                if (!Escape(p_[pos_ + 1], node->ranges, negated)) return Fail("unsupported escape");
                pos_ += 2;
                node->kind = Node::Kind::Class;
                node->negated = negated;
                return node;
            }
            case '^':
                return Fail("^ is allowed only at the start");
            case '$':
                return Fail("$ is allowed only at the end");
            case '*':
            case '+':
            case '?':
            case '{':
            case '}':
            case ']':
                return Fail("nothing to repeat or a stray bracket");
            default:
                ++pos_;
                node->kind = Node::Kind::Char;
                node->c = c;
                return node;
        }
    }

    // Parses a [ ] set into one Class node, gathering ranges in the order written; they may
    // overlap, since InRanges tests each in turn.
    NodePtr Bracket() {
        ++pos_;  // [
        auto node = std::make_unique<Node>();
        node->kind = Node::Kind::Class;
        if (!AtEnd() && p_[pos_] == '^') {
            node->negated = true;
            ++pos_;
        }
        Ranges& set = node->ranges;
        bool first = true;
        while (true) {
            if (AtEnd()) return Fail("missing ]");
            char32_t c = p_[pos_];
            if (c == ']' && first) return Fail("empty [ ]");
            if (c == ']') break;
            first = false;
            char32_t lo = c;
            bool single = true;
            if (c == '\\') {
                if (pos_ + 1 >= end_) return Fail("missing ]");
                Ranges escaped;
                bool negated = false;
                char32_t e = p_[pos_ + 1];
                // Inside brackets \b is the backspace character; outside them Escape refuses it.
                if (e == 'b')
                    escaped = {{'\b', '\b'}};
                else if (!Escape(e, escaped, negated))
                    return Fail("unsupported escape");
                pos_ += 2;
                // A Class has one negated flag for the whole set, so a negated escape beside other
                // members, as in [\D5], must be turned into plain ranges first.
                if (negated) escaped = Complement(escaped);
                // An escape for several characters, such as \d, cannot start a range. It joins the
                // set at once, and a - after it is read as an ordinary member on the next turn.
                if (escaped.size() != 1 || escaped[0].lo != escaped[0].hi) {
                    set.insert(set.end(), escaped.begin(), escaped.end());
                    continue;
                }
                lo = escaped[0].lo;
            } else {
                ++pos_;
            }
            // A - makes a range only when something other than ] follows, so in [a-] it is a
            // literal, as it is in [-a], where it is read as lo.
            if (pos_ + 1 < end_ && p_[pos_] == '-' && p_[pos_ + 1] != ']') {
                ++pos_;
                char32_t hi = p_[pos_];
                if (hi == '\\') {
                    if (pos_ + 1 >= end_) return Fail("missing ]");
                    Ranges escaped;
                    bool negated = false;
                    if (!Escape(p_[pos_ + 1], escaped, negated) || negated || escaped.size() != 1 ||
                        escaped[0].lo != escaped[0].hi)
                        return Fail("bad range in [ ]");
                    hi = escaped[0].lo;
                    pos_ += 2;
                } else {
                    ++pos_;
                }
                if (hi < lo) return Fail("range out of order in [ ]");
                set.push_back({lo, hi});
                single = false;
            }
            if (single) set.push_back({lo, lo});
        }
        ++pos_;  // ]
        return node;
    }

    uint32_t Push(RuleRegex::Inst inst) {
        out_.program_.push_back(inst);
        return static_cast<uint32_t>(out_.program_.size() - 1);
    }
    uint32_t Here() const { return static_cast<uint32_t>(out_.program_.size()); }
    bool Full() const { return out_.program_.size() > MAX_PROGRAM; }

    // Appends the instructions for n at the end of the program; a matched instruction falls
    // through to the next one. Branch targets are indexes, and are filled in by index after the
    // inner Emit, because program_ may reallocate as it grows.
    void Emit(const Node& n) {
        using Op = RuleRegex::Inst::Op;
        if (Full()) return;
        switch (n.kind) {
            case Node::Kind::Char: {
                RuleRegex::Inst i{Op::Char};
                // Folded once here, so Matches has to fold only the text's character. Class ranges
                // stay as written and are tested in both cases instead.
                i.c = out_.ignoreCase_ ? Lower(n.c) : n.c;
                Push(i);
                return;
            }
            case Node::Kind::Any:
                Push({Op::Any});
                return;
            case Node::Kind::Class: {
                RuleRegex::Inst i{Op::Class};
                i.negated = n.negated;
                i.ranges = static_cast<uint32_t>(out_.classes_.size());
                out_.classes_.push_back(n.ranges);
                Push(i);
                return;
            }
            case Node::Kind::Concat:
                for (const auto& k : n.kids) Emit(*k);
                return;
            // Each alternative but the last gets a Split before it and a Jump past the end after
            // it. a|b becomes 0 Split to 1 or 3, 1 a, 2 Jump to 4, 3 b, with 4 the next free slot.
            case Node::Kind::Alt: {
                std::vector<uint32_t> jumps;
                for (size_t k = 0; k < n.kids.size(); ++k) {
                    if (k + 1 < n.kids.size()) {
                        uint32_t split = Push({Op::Split});
                        out_.program_[split].x = Here();
                        Emit(*n.kids[k]);
                        jumps.push_back(Push({Op::Jump}));
                        if (Full()) return;
                        out_.program_[split].y = Here();
                    } else {
                        Emit(*n.kids[k]);
                    }
                }
                if (Full()) return;
                for (uint32_t j : jumps) out_.program_[j].x = Here();
                return;
            }
            case Node::Kind::Repeat: {
                // The required copies come first, without any Split. a{2,4} becomes a, a, Split,
                // a, Split, a, where either Split may leave for the end.
                for (uint32_t k = 0; k < n.min && !Full(); ++k) Emit(*n.kids[0]);
                if (n.max == UINT32_MAX) {
                    // The unbounded part is a loop: a* becomes 0 Split to 1 or 3, 1 a, 2 Jump to
                    // 0. a+ puts one more a in front of it.
                    uint32_t split = Push({Op::Split});
                    out_.program_[split].x = Here();
                    Emit(*n.kids[0]);
                    uint32_t jump = Push({Op::Jump});
                    if (Full()) return;
                    out_.program_[jump].x = split;
                    out_.program_[split].y = Here();
                    return;
                }
                std::vector<uint32_t> splits;
                for (uint32_t k = n.min; k < n.max && !Full(); ++k) {
                    uint32_t split = Push({Op::Split});
                    out_.program_[split].x = Here();
                    splits.push_back(split);
                    Emit(*n.kids[0]);
                }
                if (Full()) return;
                for (uint32_t s : splits) out_.program_[s].y = Here();
                return;
            }
        }
    }

    std::u32string p_;
    RuleRegex& out_;
    size_t pos_ = 0, end_ = 0;
    std::string error_;
};

// Compiles pattern, or returns nullopt with why and at set. The compiler writes into regex through
// a reference, so ignoreCase_ must be set before Run, as Emit reads it.
std::optional<RuleRegex> RuleRegex::Compile(std::string_view pattern, bool ignoreCase,
                                            std::string& why, size_t& at) {
    RuleRegex regex;
    regex.ignoreCase_ = ignoreCase;
    RegexCompiler compiler(engine::Utf8::Decode(pattern), regex);
    if (pattern.empty()) {
        why = "empty regular expression";
        at = 0;
        return std::nullopt;
    }
    if (!compiler.Run(why, at)) return std::nullopt;
    return regex;
}

// Tells whether the pattern matches anywhere in text, within the anchors. current holds the
// instructions waiting to read s[i], next those waiting for s[i + 1].
bool RuleRegex::Matches(std::string_view text) const {
    const std::u32string s = engine::Utf8::Decode(text);
    const size_t n = s.size(), size = program_.size();
    std::vector<uint32_t> current, next, stack;
    // The last position at which each instruction was added; SIZE_MAX means never. One array
    // serves both lists because all adds for position i are done before the first for i + 1.
    std::vector<size_t> mark(size, SIZE_MAX);
    current.reserve(size);
    next.reserve(size);
    // Adds pc and everything reachable from it without reading, once per position.
    auto add = [&](std::vector<uint32_t>& list, uint32_t pc, size_t position) {
        stack.push_back(pc);
        while (!stack.empty()) {
            uint32_t at = stack.back();
            stack.pop_back();
            // Besides dropping duplicates, this ends loops that read nothing, as in (a*)*, where
            // Split and Jump lead back to each other.
            if (mark[at] == position) continue;
            mark[at] = position;
            const Inst& inst = program_[at];
            if (inst.op == Inst::Op::Jump) {
                stack.push_back(inst.x);
            } else if (inst.op == Inst::Op::Split) {
                stack.push_back(inst.y);
                stack.push_back(inst.x);
            } else {
                list.push_back(at);
            }
        }
    };
    auto accepts = [&](const Inst& inst, char32_t c) {
        switch (inst.op) {
            case Inst::Op::Char:
                return (ignoreCase_ ? Lower(c) : c) == inst.c;
            case Inst::Op::Any:
                return c != '\n' && c != '\r' && c != 0x2028 && c != 0x2029;
            case Inst::Op::Class: {
                const auto& set = classes_[inst.ranges];
                bool in = InRanges(set, c) ||
                          (ignoreCase_ && (InRanges(set, Lower(c)) || InRanges(set, Upper(c))));
                // Negation is applied after all case variants are tried, so with ignoreCase_ [^a]
                // refuses both a and A.
                return in != inst.negated;
            }
            default:
                return false;
        }
    };
    // Runs one step past the last character, so that a Match reached by reading it is still seen.
    for (size_t i = 0; i <= n; ++i) {
        // Without ^ a new attempt starts at every position, alongside those already under way.
        if (i == 0 || !anchoredStart_) add(current, 0, i);
        // Only a pattern with ^ gets here: otherwise the add above has just put in at least one
        // instruction.
        if (current.empty()) return false;
        for (uint32_t pc : current) {
            const Inst& inst = program_[pc];
            if (inst.op == Inst::Op::Match) {
                // With $ a Match before the end of the text is dropped, while longer attempts in
                // the list go on.
                if (!anchoredEnd_ || i == n) return true;
                continue;
            }
            // pc + 1 is always a valid index, because every program ends in Match, which never
            // reaches this line.
            if (i < n && accepts(inst, s[i])) add(next, pc + 1, i + 1);
        }
        current.swap(next);
        next.clear();
    }
    return false;
}

}  // namespace dbserver
