// Splits text into lines where its script allows a break (Unicode line breaking, with Korean words
// kept whole and no line starting with a small kana), and evens out texts that take two lines.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::LineBreak {

// The width of one line of text, in whatever unit the caller lays out in.
using Measure = std::function<int(std::string_view line)>;

// Byte offsets in UTF-8 `paragraph` where a new line may begin, ascending, never 0 or the end.
std::vector<std::size_t> Opportunities(std::string_view paragraph);
// The lines of `text` ('\n' ends one), each at most `maxWidth` wide unless a single unbreakable
// piece is wider; 0 or less keeps each paragraph whole. Bad UTF-8 reads as U+FFFD.
std::vector<std::string> Wrap(std::string_view text, int maxWidth, const Measure& width);

}  // namespace engine::LineBreak
