// The saved game text as the store hands it back: any bytes load as a standard board.
#include "FuzzSupport.h"
#include "board/BoardRules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const BoardRules::Board b = BoardRules::FromSaveText(AsText(data, size));
    for (const auto& col : b)
        for (int v : col) FUZZ_CHECK(v == BoardRules::EMPTY || v == BoardRules::OCCUPIED || v == BoardRules::BLOCKED);
    FUZZ_CHECK(BoardRules::FromSaveText(BoardRules::ToSaveText(b)) == b);
    return 0;
}
