// The regular expressions a rule's matches() takes: a small subset, matched in time linear in
// the text whatever the pattern, so no stored value can stall a write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbserver {

class RuleRegex {
  public:
    // Compiles pattern (the text between the slashes) with flag i or none; nullopt with why
    // (and the offset in pattern where it went wrong) when it is outside the subset.
    static std::optional<RuleRegex> Compile(std::string_view pattern, bool ignoreCase,
                                            std::string& why, size_t& at);
    // True when the pattern matches somewhere in text (the whole of it when anchored).
    bool Matches(std::string_view text) const;

    struct Range {
        char32_t lo, hi;
    };
    struct Inst {
        enum class Op : uint8_t { Char, Any, Class, Split, Jump, Match };
        Op op = Op::Match;
        bool negated = false;   // for Class
        char32_t c = 0;         // for Char
        uint32_t x = 0, y = 0;  // targets of Split (x preferred) and Jump (x)
        uint32_t ranges = 0;    // for Class: index into classes_
    };

  private:
    RuleRegex() = default;
    friend class RegexCompiler;

    std::vector<Inst> program_;
    std::vector<std::vector<Range>> classes_;
    bool anchoredStart_ = false, anchoredEnd_ = false, ignoreCase_ = false;
};


}  // namespace dbserver
