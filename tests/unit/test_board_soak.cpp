/*
 * Lets a seeded bot play whole games through the board driver and compares the board with the
 * rules, the save data and the drawn cells after each drop. The order within a move matters:
 * coins, score and expected diamonds are read before the drop, because the drop changes what they
 * are read from. A game stops when the bot finds no move or reaches the placement limit, and in
 * the first case the game over panel has to appear as well.
 */
#include <gtest/gtest.h>

#include "board/CellModel.h"
#include "board/PieceColours.h"
#include "core/DataManager.h"
#include "unit/BoardDriver.h"

namespace {
// The diamonds a move will collect: those on cells it clears, the piece's own included.
int DiamondsCollectedBy(const GameGrainfit& g, const Block& piece, int x, int y) {
    BoardRules::Board after = g.Board();
    // Any filled value will do for finding lines. The indices are not checked here, so the piece
    // must already fit at (x, y).
    for (int i = 0; i < piece.w; ++i)
        for (int j = 0; j < piece.h; ++j)
            if ((*piece.array)[i][j]) after[x + i][y + j] = 0;
    int diamonds = 0;
    for (const auto& [cx, cy] : BoardRules::ClearedCells(BoardRules::FindLines(after))) {
        if (cx == x && cy == y) {
            diamonds += piece.HasDiamond();
            continue;
        }
        // Read from the board before the move: cells the piece is about to fill are still -1 there
        // and add nothing.
        if (g.Board()[cx][cy] >= 0 && g.CellsOnBoard()[cx][cy].diamond) ++diamonds;
    }
    return diamonds;
}
}  // namespace

// Whole games played by a bot through real input, checking what must hold after every placement.
TEST(BoardSoak, SeededBotGamesKeepTheBoardInvariants) {
    constexpr int GAMES = 12, MAX_PLACEMENTS = 120;
    int placementsSeen = 0, gamesOver = 0;
    for (int seed = 1; seed <= GAMES; ++seed) {
        TestWorld w;
        BoardDriver d(w, static_cast<std::uint64_t>(seed));
        GameGrainfit& g = d.Game();
        for (int n = 0; n < MAX_PLACEMENTS; ++n) {
            const auto move = ChooseMove(g);
            if (!move) break;
            const Block* piece = d.Piece(move->slot);
            ASSERT_NE(piece, nullptr);
            const int coinBefore = DataManager::GetCoin();
            const int scoreBefore = g.Score();
            const int expected = coinBefore + DiamondsCollectedBy(g, *piece, move->x, move->y);
            const int pieceScore = Config::getScoreWithType(piece->type);
            d.Drop(move->slot, move->x, move->y);
            ++placementsSeen;
            ASSERT_TRUE(BoardRules::FindLines(g.Board()).Count() == 0) << "seed " << seed << " move " << n;
            ASSERT_EQ(BoardRules::FromSaveText(DataManager::GetGame()), g.Board()) << "seed " << seed;
            // Each placed cell's colour is saved with it.
            const PieceColours::Grid saved = PieceColours::FromSaveText(DataManager::GetGame(), g.Board());
            for (int x = 0; x < 9; ++x)
                for (int y = 0; y < 9; ++y)
                    if (g.Board()[x][y] != BoardRules::EMPTY) {
                        ASSERT_EQ(saved[x][y], g.CellsOnBoard()[x][y].colour) << "seed " << seed;
                    }
            ASSERT_EQ(DataManager::GetCoin(), expected) << "seed " << seed << " move " << n;
            // At least, not exactly: cleared lines may add to the piece's own score.
            ASSERT_GE(g.Score() - scoreBefore, pieceScore) << "seed " << seed;
            ASSERT_EQ(DataManager::GetCurrentScore(), g.Score());
            for (int x = 0; x < 9; ++x)
                for (int y = 0; y < 9; ++y)
                    ASSERT_EQ(d.Cell(x, y).gameObject().ActiveSelf(), g.Board()[x][y] != -1)
                        << "drawn cell [" << x << "," << y << "] disagrees with the board, seed " << seed;
        }
        // A game cut off at the placement limit may still have moves, and then skips this.
        if (!ChooseMove(g)) {
            const int coin = DataManager::GetCoin();
            d.Frames(200);
            ASSERT_NE(w.engine->Find("GameOverPanel"), nullptr) << "seed " << seed;
            EXPECT_EQ(DataManager::GetCoin(), coin + 10) << "the once-per-visit bonus";
            EXPECT_EQ(DataManager::GetGame(), "");
            ++gamesOver;
        }
    }
    // Guards against a bot that stops early and leaves the checks above with little to check: 12
    // games must give more than 120 placements.
    EXPECT_GT(placementsSeen, GAMES * 10);
    EXPECT_GT(gamesOver, 0);
}
