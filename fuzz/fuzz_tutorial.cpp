// A tutorial board file: every cell is empty, filled, a level cell or blocked.
#include "FuzzSupport.h"
#include "board/BoardRules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const BoardRules::Board b = BoardRules::ParseTutorial(AsText(data, size));
    for (const auto& col : b)
        for (int v : col) FUZZ_CHECK(v >= BoardRules::EMPTY && v <= BoardRules::BLOCKED);
    BoardRules::Lines lines = BoardRules::FindLines(b);
    BoardRules::Board cleared = b;
    BoardRules::Clear(cleared, lines, true);
    return 0;
}
