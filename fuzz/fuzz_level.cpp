// A level file: numbered cells stay within what a cell can show, and the hits add up.
#include "FuzzSupport.h"
#include "board/BoardRules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = AsText(data, size);
    const BoardRules::Level level = BoardRules::ParseLevel(text);
    int hits = 0;
    for (const auto& col : level.board)
        for (int v : col) {
            FUZZ_CHECK(v >= BoardRules::EMPTY && v < BoardRules::BLOCKED);
            if (v >= 0) hits += v + 1;
        }
    FUZZ_CHECK(hits == level.levelNumber);
    FUZZ_CHECK(level.items == BoardRules::SplitAtNonDigits(text).size());
    return 0;
}
