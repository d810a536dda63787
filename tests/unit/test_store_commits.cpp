// The store meets the frame loop: a placement through the real board game reaches the disk in one
// commit, diamonds of its clear included.
#include <gtest/gtest.h>

#include "board/CellModel.h"
#include "core/DataManager.h"
#include "unit/BoardDriver.h"

using BoardRules::Board;

namespace {
// Drags the piece of `slot` onto [x, y] and runs a second of frames from the release on; returns
// how many commits the store made meanwhile.
int CommitsOfADrop(TestWorld& w, BoardDriver& d, int slot, int x, int y) {
    Block* piece = d.Piece(slot);
    if (!piece) return -1;
    const engine::Vec3 target = BoardDriver::TouchFor(*piece, x, y);
    auto& input = w.engine->GetInput();
    auto& camera = w.engine->GetCamera();
    input.QueuePointer({engine::PointerPhase::Down, camera.WorldToScreen(piece->originCenterBlockPos)});
    w.Frames(1);
    input.QueuePointer({engine::PointerPhase::Move, camera.WorldToScreen(target)});
    w.Frames(6);
    const int before = w.store.CommitCount();
    input.QueuePointer({engine::PointerPhase::Up, camera.WorldToScreen(target)});
    w.Frames(60);
    return w.store.CommitCount() - before;
}
}  // namespace

TEST(StoreCommits, APlacementReachesTheStoreInOneCommit) {
    struct Case {
        const char* what;
        int slot, x, y;
        int diamonds;  // collected by the clear
    };
    const Case cases[] = {
        {"a plain placement", 2, 4, 2, 0},
        {"a placement that clears a row holding two diamonds", 0, 0, 6, 2},
    };
    for (const Case& c : cases) {
        TestWorld w;
        BoardDriver d{w, 11};
        Board b = BoardRules::EmptyBoard();
        for (int x = 1; x < 9; ++x) b[x][6] = 0;
        GameGrainfit::CellGrid carried{};
        carried[3][6].diamond = true;
        d.Setup(b, {0, 0, Config::TYPE_BLOCK_X}, true, carried);  // every piece's first cell carries a diamond
        w.Frames(2);
        const int coin = DataManager::GetCoin();
        EXPECT_EQ(CommitsOfADrop(w, d, c.slot, c.x, c.y), 1) << c.what;

        engine::SettingsStore disk;
        ASSERT_TRUE(disk.Open(w.dir.File("settings.db"))) << c.what;
        EXPECT_EQ(BoardRules::FromSaveText(disk.GetString("savegamegrainfit", "")), d.Game().Board()) << c.what;
        EXPECT_GT(d.Game().Score(), 0) << c.what;
        EXPECT_EQ(disk.GetInt("currentScoregrainfit", -1), d.Game().Score()) << c.what;
        EXPECT_EQ(disk.GetInt("coin", 100), coin + c.diamonds) << c.what;
    }
}

TEST(StoreCommits, TheClearsDiamondsAreStoredWithTheClearedBoardBeforeTheAnimationEnds) {
    TestWorld w;
    BoardDriver d{w, 11};
    Board b = BoardRules::EmptyBoard();
    for (int x = 1; x < 9; ++x) b[x][6] = 0;
    d.Setup(b, {0, -1, -1}, true);
    const int coin = DataManager::GetCoin();
    d.Drop(0, 0, 6, 3);  // the row shrinks for another half second
    engine::SettingsStore disk;
    ASSERT_TRUE(disk.Open(w.dir.File("settings.db")));
    const std::string saved = disk.GetString("savegamegrainfit", "");
    EXPECT_EQ(BoardRules::FromSaveText(saved), BoardRules::EmptyBoard()) << "the row is already cleared on disk";
    EXPECT_EQ(disk.GetInt("coin", -1), coin + 1) << "and the piece's diamond is already paid";
    w.Frames(40);
    EXPECT_EQ(DataManager::GetCoin(), coin + 1) << "paid once, not again when the animation ends";
}
