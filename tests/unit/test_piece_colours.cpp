/*
 * Follows a piece's colour from its shape to the board, the save text and the screen. PieceColours
 * turns a shape type into a colour index, and an index into a tint and a mark; the first two tests
 * check that and the save text directly. The fixture's tests play a game through BoardDriver:
 * Setup deals pieces, Drop places them, ContinueGame loads the saved game, and Frames lets it run
 * before the cells are read back. The colour-blind setting is reached through DataManager, outside
 * the fixture, so it is put back after each test.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "board/CellModel.h"
#include "board/PieceColours.h"
#include "core/DataManager.h"
#include "platform/render/Renderable.h"
#include "unit/BoardDriver.h"

using BoardRules::Board;

TEST(PieceColours, EachShapeFamilyWearsItsOwnColour) {
    struct Case {
        int type, colour;
    };
    // The last two rows lie just outside the valid types, 0 to TOTAL_BLOCK - 1, on either side,
    // and must get the default colour.
    const Case cases[] = {
        {Config::TYPE_BLOCK_O_VUONG_1X1, 1}, {Config::TYPE_BLOCK_2_O_DOC, 2},
        {Config::TYPE_BLOCK_3_O_NGANG, 2},   {Config::TYPE_BLOCK_4_O_DOC, 3},
        {Config::TYPE_BLOCK_5_O_NGANG, 3},   {Config::TYPE_BLOCK_O_VUONG_2X2, 4},
        {Config::TYPE_BLOCK_O_VUONG_3X1, 4}, {Config::TYPE_BLOCK_O_VUONG_1x3, 4},
        {Config::TYPE_BLOCK_2_2_RU, 5},      {Config::TYPE_BLOCK_3_3_LD, 5},
        {Config::TYPE_BLOCK_4_1_DOC, 6},     {Config::TYPE_BLOCK_2_2_NGANG, 6},
        {Config::TYPE_BLOCK_U_2_3, 7},       {Config::TYPE_BLOCK_X, 7},
        {Config::TYPE_BLOCK_Z_NGANG, 7},     {Config::TOTAL_BLOCK, PieceColours::DEFAULT},
        {-1, PieceColours::DEFAULT},
    };
    for (const Case& c : cases) EXPECT_EQ(PieceColours::OfType(c.type), c.colour) << c.type;
    // Every shape is coloured, and in both palettes no two colours share a tint or a mark.
    for (int t = 0; t < Config::TOTAL_BLOCK; ++t)
        EXPECT_NE(PieceColours::OfType(t), PieceColours::DEFAULT) << t;
    // Starting b at a + 1 compares each pair once and never a colour with itself.
    for (bool safe : {false, true})
        for (int a = 0; a < PieceColours::COUNT; ++a)
            for (int b = a + 1; b < PieceColours::COUNT; ++b) {
                EXPECT_NE(PieceColours::Tint(a, safe), PieceColours::Tint(b, safe))
                    << a << " " << b;
                // Marks are C strings, so the texts are compared, not the pointers.
                EXPECT_STRNE(PieceColours::Mark(a), PieceColours::Mark(b)) << a << " " << b;
            }
}

TEST(PieceColours, SavedColoursReadBackAndBadOnesFallBackToTheDefault) {
    Board b = BoardRules::EmptyBoard();
    b[2][3] = BoardRules::OCCUPIED;
    b[8][8] = BoardRules::OCCUPIED;
    PieceColours::Grid colours{};
    colours[2][3] = 5;
    colours[8][8] = 7;
    colours[0][0] = 3;  // a free cell keeps no colour
    const std::string text = PieceColours::ToSaveText(b, colours);
    // A reader that knows only the board still reads it.
    EXPECT_EQ(BoardRules::FromSaveText(text), b);
    // The 3 set on the free cell (0,0) is left out here: it must not survive the trip through the
    // text.
    PieceColours::Grid expected{};
    expected[2][3] = 5;
    expected[8][8] = 7;
    EXPECT_EQ(PieceColours::FromSaveText(text, b), expected);

    // The board part on its own, to which the cases below append damaged colour lists.
    const std::string board = BoardRules::ToSaveText(b);
    // 80 entries of ",0" and one more from the case make 81, one for each cell of the 9 by 9
    // board. The odd entry therefore belongs to cell (8,8).
    std::string tail;  // colours for every cell but the last, which each case writes
    for (int k = 0; k < 80; ++k) tail += ",0";
    const std::string cases[] = {
        board,                          // saved before colours existed
        board + tail + ",8",            // out of range
        board + tail + ",-1",           // negative
        board + tail + ",7x",           // trailing junk
        board + tail + ",99999999999",  // overflows an int
        board + tail + ",",             // empty
        board + ",\xff\xfe",            // not even text
        board + tail,                   // cut short
    };
    for (const std::string& c : cases) {
        EXPECT_EQ(BoardRules::FromSaveText(c), b);
        // Cell (8,8) is occupied, so a default here comes from the damaged text and not from the
        // cell being free. The board before it must still read back whole.
        EXPECT_EQ(PieceColours::FromSaveText(c, b)[8][8], PieceColours::DEFAULT)
            << c.substr(board.size());
    }
}

namespace {
class PieceColourGame : public ::testing::Test {
  protected:
    // Runs while w is still alive, since the fixture's members are destroyed after TearDown.
    void TearDown() override { DataManager::SetColourBlind(false); }
    static engine::Color Drawn(const CellModel& c) { return c.spriteCell->color; }
    // A cell may have no mark object at all; one that exists but is inactive counts as unmarked
    // too.
    static bool Marked(const CellModel& c) { return c.mark && c.mark->gameObject().ActiveSelf(); }
    TestWorld w;
    // Declared after w because it is built from it: members are initialised in this order and
    // destroyed in reverse.
    BoardDriver d{w, 11};
};
}  // namespace

TEST_F(PieceColourGame, APlacedPieceKeepsItsColourThroughSaveAndReload) {
    d.Setup(BoardRules::EmptyBoard(), {Config::TYPE_BLOCK_X, Config::TYPE_BLOCK_2_O_DOC, -1});
    const int x = PieceColours::OfType(Config::TYPE_BLOCK_X);
    const int bar = PieceColours::OfType(Config::TYPE_BLOCK_2_O_DOC);
    EXPECT_EQ(Drawn(*d.Piece(0)->listCellModel[1]), PieceColours::Tint(x, false));
    d.Drop(0, 3, 3);
    d.Drop(1, 7, 0);
    // Run once after the drops and once after the reload, so both states meet the same conditions.
    // The cells read are not those named in the drops: (4,4) is one step from (3,3) on both axes
    // and (7,1) is one step from (7,0).
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(d.Game().CellsOnBoard()[4][4].colour, x);
        EXPECT_EQ(d.Game().CellsOnBoard()[7][1].colour, bar);
        EXPECT_EQ(d.Game().CellsOnBoard()[0][0].colour, PieceColours::DEFAULT);
        EXPECT_EQ(Drawn(d.Cell(4, 4)), PieceColours::Tint(x, false));
        EXPECT_EQ(Drawn(d.Cell(7, 1)), PieceColours::Tint(bar, false));
        EXPECT_FALSE(Marked(d.Cell(4, 4)));
    };
    check("placed");
    // A copy taken before the reload, to compare with what ContinueGame brings back.
    const Board board = d.Game().Board();
    d.Game().ContinueGame();
    d.Frames(20);
    EXPECT_EQ(d.Game().Board(), board);
    check("reloaded");
}

TEST_F(PieceColourGame, ASaveWithoutColoursLoadsInTheDefaultColour) {
    Board b = BoardRules::EmptyBoard();
    b[1][1] = BoardRules::OCCUPIED;
    b[5][2] = BoardRules::OCCUPIED;
    // Saves the board text alone, without the colours that PieceColours::ToSaveText would add.
    DataManager::SaveGame(BoardRules::ToSaveText(b));
    d.Game().ContinueGame();
    d.Frames(20);
    EXPECT_EQ(d.Game().Board(), b);
    for (const auto& [x, y] : {std::array{1, 1}, std::array{5, 2}}) {
        EXPECT_EQ(d.Game().CellsOnBoard()[x][y].colour, PieceColours::DEFAULT);
        // The default colour is drawn with a white tint.
        EXPECT_EQ(Drawn(d.Cell(x, y)), engine::Color::White());
        EXPECT_TRUE(d.Cell(x, y).gameObject().ActiveSelf());
    }
    // Cleared cells go back to the default, so a later piece there is not shown in an old colour.
    b = BoardRules::EmptyBoard();
    // Cells (1,0) to (8,0) are filled, so the single cell dropped at (0,0) completes the line of
    // nine and clears it.
    for (int x = 1; x < 9; ++x) b[x][0] = BoardRules::OCCUPIED;
    d.Setup(b, {Config::TYPE_BLOCK_O_VUONG_1X1, -1, -1});
    d.Drop(0, 0, 0);
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(d.Game().CellsOnBoard()[x][0].colour, PieceColours::DEFAULT) << x;
}

TEST_F(PieceColourGame, TheColourBlindPaletteChangesEveryDrawnCellAndMarksIt) {
    const std::array types{Config::TYPE_BLOCK_O_VUONG_1X1, Config::TYPE_BLOCK_2_O_DOC,
                           Config::TYPE_BLOCK_4_O_DOC};
    d.Setup(BoardRules::EmptyBoard(), types);
    d.Drop(0, 0, 8);
    d.Drop(1, 2, 0);
    d.Drop(2, 5, 0);
    // Six shape families need two deals of three. The second deal starts from the board and the
    // cell colours of the first, so the earlier pieces keep theirs.
    d.Setup(d.Game().Board(),
            {Config::TYPE_BLOCK_O_VUONG_2X2, Config::TYPE_BLOCK_2_2_RU, Config::TYPE_BLOCK_X},
            false, d.Game().CellsOnBoard());
    d.Drop(0, 0, 0);
    d.Drop(1, 0, 3);
    d.Drop(2, 5, 5);
    const Board board = d.Game().Board();
    // Tints under the normal palette, keyed by cell. They have to be taken before the setting
    // changes, as the reload redraws the same cells.
    std::map<std::array<int, 2>, engine::Color> before;
    for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 9; ++y)
            if (board[x][y] != BoardRules::EMPTY) {
                before[{x, y}] = Drawn(d.Cell(x, y));
                EXPECT_FALSE(Marked(d.Cell(x, y)));
            }
    // Guards the loop over before: with few or no cells drawn it would pass without proving much.
    ASSERT_GE(before.size(), 15u);

    DataManager::SetColourBlind(true);
    d.Game().ContinueGame();
    d.Frames(20);
    // The cells must match first, or the tints would be compared between different boards.
    ASSERT_EQ(d.Game().Board(), board);
    std::set<std::string> marks;
    for (const auto& [at, colour] : before) {
        const CellModel& c = d.Cell(at[0], at[1]);
        EXPECT_NE(Drawn(c), colour) << at[0] << "," << at[1];
        EXPECT_EQ(Drawn(c), PieceColours::Tint(c.colour, true));
        ASSERT_TRUE(Marked(c)) << at[0] << "," << at[1];
        EXPECT_EQ(c.mark->spriteName, PieceColours::Mark(c.colour));
        marks.insert(c.mark->spriteName);
    }
    EXPECT_EQ(marks.size(), 6u);  // six shape families on the board, six marks
    // Pieces still waiting to be placed carry marks too. Their cell lists can hold null entries,
    // which are skipped.
    for (const Block* piece : d.Game().Queue())
        for (const CellModel* c : piece->listCellModel)
            if (c) {
                EXPECT_TRUE(Marked(*c));
            }
}
