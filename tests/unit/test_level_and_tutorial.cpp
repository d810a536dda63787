/*
 * Plays level games and the tutorial through BoardDriver and checks what they leave behind: board
 * values, coins, stored unlocks, analytics events and panels. LevelResources is built first
 * because TestWorld takes its root, and the driver then starts a game in that world. Several level
 * tests next call RowShortOfOne and drop a single block on [8, y], so that one known row clears.
 * The board holds a level cell's number minus one, with -1 for an empty cell, while the text on
 * the cell shows the number itself.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "board/CellModel.h"
#include "board/Tutorial.h"
#include "board_screens/WinLayer.h"
#include "core/GameLimits.h"
#include "core/DataManager.h"
#include "core/VantroExecute.h"
#include "localisation/LanguageManager.h"
#include "platform/render/Renderable.h"
#include "unit/BoardDriver.h"

using BoardRules::Board;
using VantroGame::MODE_PLAY;
using VantroGame::VantroExecute;
namespace fs = std::filesystem;

namespace {
// The game's own resources, with level files of the test's making.
struct LevelResources {
    // The shared folders are linked, but "level" is a real directory with just the given files, so
    // a level left out of the map has no file. An empty text still creates its file, which keeps
    // "empty" and "missing" apart.
    explicit LevelResources(std::map<std::string, std::string> levels) {
        for (const char* sub : {"language", "sprites", "sounds", "music"})
            fs::create_directory_symlink(fs::path(GRAINFIT_RESOURCES) / sub, dir.Path() / sub);
        fs::create_directories(dir.Path() / "level");
        for (const auto& [name, text] : levels) std::ofstream(dir.Path() / "level" / (name + ".txt")) << text;
    }
    std::string Root() const { return dir.Path().string(); }
    TempDir dir;
};

// Numbers run row by row from y = 0, so index = 9 * y + x: 9 is [0, 1] and 40 is [4, 4]. The
// separator comes before each number but the first, as a leading space would shift the board by
// one cell.
std::string ZerosWith(int index, int value) {
    std::string text;
    for (int k = 0; k < 81; ++k) text += (k ? " " : "") + std::to_string(k == index ? value : 0);
    return text;
}

bool Played(TestWorld& w, const std::string& name) {
    const auto e = w.audio.TakeRecentEffects();
    return std::find(e.begin(), e.end(), name) != e.end();
}

// Fills row `y` but for [8, y] around what is there, the level's numbers kept, with single blocks
// waiting in the slots `singles` marks.
void RowShortOfOne(BoardDriver& d, int y, std::array<bool, 3> singles = {true, false, false}) {
    Board b = d.Game().Board();
    for (int x = 0; x < 8; ++x)
        if (b[x][y] == -1) b[x][y] = 0;
    std::array<int, 3> types{};
    for (int slot = 0; slot < 3; ++slot) types[slot] = singles[slot] ? 0 : -1;
    // A board value of 0 stands for a plain block as well as for a cell showing 1, so the current
    // cells are passed along to keep the level's numbers.
    d.Setup(b, types, false, d.Game().CellsOnBoard());
}
}  // namespace

// The 2 at index 9 lies at [0, 1] and is stored as 1. The first clear lowers it to 0, which still
// fills the cell; the second empties it to -1 and wins. Each hit pays one diamond, two in all.
TEST(LevelMode, ANumberedCellNeedsTwoClearsAndEachHitPaysADiamond) {
    LevelResources res({{"level1", ZerosWith(9, 2)}});
    TestWorld w(res.Root());
    BoardDriver d(w, 3, MODE_PLAY::level, true, 1);
    GameGrainfit& g = d.Game();
    EXPECT_EQ(g.Board()[0][1], 1);
    EXPECT_EQ(g.HitsLeft(), 2);
    EXPECT_EQ(d.Cell(0, 1).textNumber->text, "2");
    EXPECT_EQ(d.Cell(0, 1).spriteCell->color, CellModel::ColorForNumber(2));
    const int coin = DataManager::GetCoin();

    RowShortOfOne(d, 1);
    d.Drop(0, 8, 1);
    EXPECT_EQ(g.Board()[0][1], 0) << "it now shows 1";
    EXPECT_EQ(d.Cell(0, 1).textNumber->text, "1");
    EXPECT_EQ(g.HitsLeft(), 1);
    EXPECT_EQ(DataManager::GetCoin(), coin + 1);
    EXPECT_EQ(w.engine->Find("LevelCompletePanel"), nullptr);

    // Empties the recorded events, so that the exact comparison below sees just what the second
    // clear sends.
    w.analytics.TakeRecent();
    RowShortOfOne(d, 1);
    d.Drop(0, 8, 1);
    EXPECT_EQ(g.HitsLeft(), 0);
    EXPECT_EQ(g.Board()[0][1], -1);
    EXPECT_EQ(DataManager::GetCoin(), coin + 2);
    EXPECT_TRUE(Played(w, "win"));
    EXPECT_EQ(w.analytics.TakeRecent(), std::vector<std::string>{"levelwin1"});
    ASSERT_NE(w.engine->Find("LevelCompletePanel"), nullptr);
    EXPECT_EQ(DataManager::GetLevelUnlock(), 2);
    EXPECT_EQ(VantroExecute::Instance().LevelUnLock, 2);
    EXPECT_EQ(DataManager::GetGame(), "") << "level games are never saved";
}

// One clear lowers the count from 3 to 2, so a reset that kept the running count would read 2
// instead of 3. The board value and the text have to return to the file's state too.
TEST(LevelMode, ReplayAfterAGameOverRestoresTheFilesSum) {
    LevelResources res({{"level3", ZerosWith(40, 3)}});
    TestWorld w(res.Root());
    BoardDriver d(w, 3, MODE_PLAY::level, true, 3);
    RowShortOfOne(d, 4);
    d.Drop(0, 8, 4);
    ASSERT_EQ(d.Game().HitsLeft(), 2);
    d.Game().ResetGame();
    EXPECT_EQ(d.Game().HitsLeft(), 3);
    EXPECT_EQ(d.Game().Board()[4][4], 2);
    EXPECT_EQ(d.Cell(4, 4).textNumber->text, "3");
}

// Level 45 moves on to 46. From 46, the last one, the number stays and a dialog opens instead.
TEST(LevelMode, NextLevelGoesOnUntilTheLastOne) {
    struct Case {
        int level;
        int after;
        bool dialog;
    };
    for (const Case c : {Case{45, 46, false}, Case{46, 46, true}}) {
        std::map<std::string, std::string> files{{"level" + std::to_string(c.level), ZerosWith(0, 1)}};
        LevelResources res(files);
        TestWorld w(res.Root());
        BoardDriver d(w, 3, MODE_PLAY::level, true, c.level);
        d.Game().ShowWin();
        w.Frames(2);
        ASSERT_TRUE(d.Tap("NextLevelButton"));
        w.Frames(1);
        EXPECT_EQ(VantroExecute::Instance().Level, c.after) << c.level;
        EXPECT_EQ(w.dialog->Current() != nullptr, c.dialog) << c.level;
        if (c.dialog) {
            EXPECT_EQ(w.dialog->Current()->title, "Grainfit");
        }
    }
}

// HitsLeft must equal the sum of the numbers read. Runs of non-digits separate items, and one at
// the very start leaves an empty first item: in "x y 2 z" the 2 is the second item and lands on
// [1, 0] as 1. The short file gives 3 + 0 + 2 = 5 hits, with its 2 on [2, 0].
TEST(LevelMode, BadLevelFilesNeverCrashOrHang) {
    struct Case {
        const char* what;
        std::optional<std::string> text;  // none: no file at all
        int levelNumber;
        int x, y, value;
    };
    std::string full;
    for (int k = 0; k < 81; ++k) full += (k ? " " : "") + std::string("1");
    const Case cases[] = {
        {"missing file", std::nullopt, 0, 0, 0, -1},
        {"empty file", std::string(""), 0, 0, 0, -1},
        {"short file", std::string("3 0 2"), 5, 2, 0, 1},
        {"junk items", std::string("x y 2 z"), 2, 1, 0, 1},
        {"leading space shifts the board", " " + ZerosWith(0, 4), 4, 1, 0, 3},
        {"no free cell", full, 81, 4, 4, 0},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> files;
        if (c.text) files["level2"] = *c.text;
        LevelResources res(files);
        TestWorld w(res.Root());
        BoardDriver d(w, 3, MODE_PLAY::level, true, 2);
        EXPECT_EQ(d.Game().HitsLeft(), c.levelNumber) << c.what;
        EXPECT_EQ(d.Game().Board()[c.x][c.y], c.value) << c.what;
        if (c.levelNumber == 81) {
            d.Frames(120);
            EXPECT_NE(w.engine->Find("GameOverPanel"), nullptr) << c.what << ": no queue can be built, the game ends";
        }
    }
}

// With no numbered cell the count of hits left is 0 from the start, so a win decided by that count
// alone would come with the first move.
TEST(LevelMode, ALevelWithNothingToHitIsLoggedAndNeverWon) {
    struct Case {
        const char* what;
        std::optional<std::string> text;  // none: no file at all
        const char* logged;
    };
    const Case cases[] = {
        {"missing file", std::nullopt, "level/level47 is missing or empty"},
        {"empty file", std::string(""), "level/level47 is missing or empty"},
        {"only zeros", ZerosWith(0, 0), "level/level47 has no numbered cell"},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> files;
        if (c.text) files["level47"] = *c.text;
        LevelResources res(files);
        TestWorld w(res.Root());
        w.store.SetInt("level_unlock", 46);
        // Has to exist before the driver, because the message is logged while the driver starts
        // the game.
        LogCapture log;
        BoardDriver d(w, 3, MODE_PLAY::level, true, 47);
        EXPECT_TRUE(log.Contains(c.logged)) << c.what;
        // Four moves are one more than a full queue of three, so new pieces must have been dealt
        // along the way.
        for (int i = 0; i < 4; ++i) {
            const auto move = ChooseMove(d.Game());
            ASSERT_TRUE(move) << c.what;
            d.Drop(move->slot, move->x, move->y);
        }
        EXPECT_EQ(w.engine->Find("LevelCompletePanel"), nullptr) << c.what;
        EXPECT_FALSE(d.Game().Queue().empty()) << c.what << ": the board plays on";
        EXPECT_EQ(DataManager::GetLevelUnlock(), 46) << c.what;
    }
}

// A win adds one to the unlock already held, not to the level played, and the result is capped at
// 46: winning level 3 with 9 unlocked gives 10, and a held 47 comes back to 46.
TEST(LevelMode, WinningUnlocksOneMoreUpToTheLastLevel) {
    struct Case {
        int level, unlocked, after;
    };
    // The stored 47 is what earlier versions left behind after winning the last level.
    for (const Case c : {Case{3, 9, 10}, Case{45, 45, 46}, Case{46, 46, 46}, Case{46, 47, 46}}) {
        LevelResources res(std::map<std::string, std::string>{{"level" + std::to_string(c.level), ZerosWith(9, 1)}});
        TestWorld w(res.Root());
        BoardDriver d(w, 3, MODE_PLAY::level, true, c.level);
        VantroExecute::Instance().LevelUnLock = c.unlocked;
        RowShortOfOne(d, 1);
        d.Drop(0, 8, 1);
        ASSERT_NE(w.engine->Find("LevelCompletePanel"), nullptr) << c.level;
        EXPECT_EQ(VantroExecute::Instance().LevelUnLock, c.after) << c.level << "/" << c.unlocked;
        EXPECT_EQ(DataManager::GetLevelUnlock(), c.after) << c.level << "/" << c.unlocked;
    }
    // The last level is named by two constants, which have to be changed together.
    EXPECT_EQ(WinLayer::LAST_LEVEL, VantroGame::LAST_LEVEL);
}

// Showing 2, [0, 1] still holds 0 after the first hit and counts as filled, so the drop on [0, 8]
// completes column 0. Showing 1, it is empty by then, and column 0 needs the third drop on [0, 1]
// before it clears.
TEST(LevelMode, ACellInTwoRunningClearsIsHitOnlyWhileItStillShowsANumber) {
    struct Case {
        int shows;
        std::vector<std::array<int, 2>> drops;  // 1 x 1 pieces, all within the first clear's animation
        int paid;
    };
    // Row 1 clears first; then column 0 clears through the same cell. Showing 2, the cell is hit
    // twice; showing 1, it is gone after the first hit, and the piece dropped there is no hit.
    const Case cases[] = {{2, {{8, 1}, {0, 8}}, 2}, {1, {{8, 1}, {0, 8}, {0, 1}}, 1}};
    for (const Case& c : cases) {
        LevelResources res(std::map<std::string, std::string>{{"level1", ZerosWith(9, c.shows)}});
        TestWorld w(res.Root());
        BoardDriver d(w, 3, MODE_PLAY::level, true, 1);
        GameGrainfit& g = d.Game();
        Board b = g.Board();
        for (int x = 1; x < 8; ++x) b[x][1] = 0;
        // [0, 1] is skipped to keep the value from the level file, and [0, 8] stays open for the
        // second drop.
        for (int y = 0; y < 8; ++y)
            if (y != 1) b[0][y] = 0;
        GameGrainfit::CellGrid carried{};
        carried[0][1].number = c.shows;
        d.Setup(b, {0, 0, 0}, false, carried);
        const int coin = DataManager::GetCoin();
        w.analytics.TakeRecent();
        d.Drop(0, c.drops[0][0], c.drops[0][1], 3);
        EXPECT_EQ(DataManager::GetCoin(), coin + 1) << c.shows << ": the first hit is paid with the cleared board";
        for (std::size_t i = 1; i < c.drops.size(); ++i) d.Drop(static_cast<int>(i), c.drops[i][0], c.drops[i][1], 3);
        EXPECT_EQ(DataManager::GetCoin(), coin + c.paid) << c.shows;
        // Lets the clears run out: a hit paid again at the end of an animation would show in the
        // next check.
        w.Frames(60);
        EXPECT_EQ(DataManager::GetCoin(), coin + c.paid) << c.shows;
        EXPECT_EQ(g.HitsLeft(), 0) << c.shows;
        EXPECT_NE(w.engine->Find("LevelCompletePanel"), nullptr) << c.shows;
        EXPECT_EQ(w.analytics.TakeRecent(), std::vector<std::string>{"levelwin1"}) << c.shows << ": won once";
        EXPECT_EQ(DataManager::GetLevelUnlock(), 2) << c.shows;
    }
}

// Steps 1 and 2 mark a line, turned by 0 and 90 degrees, and step 3 marks a square. Each offers
// one single block in the middle slot. Afterwards either mode must start afresh, with three
// pieces, score 0 and the tutorial flag stored as 0.
TEST(TutorialTest, FreshInstallPlaysThreeStepsThenTheChosenGame) {
    for (MODE_PLAY mode : {MODE_PLAY::grainfit, MODE_PLAY::level}) {
        TestWorld w;
        BoardDriver d(w, 3, mode, false, 1);
        GameGrainfit& g = d.Game();
        for (int step = 1; step <= 3; ++step) {
            d.Frames(15);
            ASSERT_TRUE(g.InTutorial()) << step;
            EXPECT_EQ(g.TutorialStep(), step);
            ASSERT_EQ(g.Queue().size(), 1u);
            EXPECT_EQ(g.Queue()[0]->type, 0);
            EXPECT_EQ(g.Queue()[0]->queueBlockIndex, 1);
            engine::GameObject* hand = w.engine->Find("TutorialHand");
            ASSERT_NE(hand, nullptr) << "the hand shows once the piece has slid in";
            const bool square = step == 3;
            EXPECT_EQ(w.engine->Find("TutorialSquareMarker") != nullptr, square) << step;
            if (!square) {
                engine::GameObject* line = w.engine->Find("TutorialLineMarker");
                ASSERT_NE(line, nullptr) << step;
                EXPECT_FLOAT_EQ(line->LocalEuler().z, step == 2 ? 90.0f : 0.0f);
            }
            const int scoreBefore = g.Score();
            d.Drop(1, 4, 4);  // the target cell completes the step's line or square
            if (step < 3) {  // the last step hands over to a fresh game at 0
                EXPECT_GT(g.Score() - scoreBefore, 10) << "step " << step << " clears something";
            }
        }
        d.Frames(10);
        EXPECT_FALSE(g.InTutorial());
        EXPECT_EQ(w.store.GetInt("run_tutorial", -1), 0);
        EXPECT_EQ(DataManager::GetGame(), "");
        EXPECT_EQ(g.Queue().size(), 3u);
        EXPECT_EQ(g.Score(), 0);
        EXPECT_EQ(w.engine->Find("TutorialHand"), nullptr);
        EXPECT_NE(w.engine->Find("TopPanel"), nullptr);
    }
}

// [0, 8] lies away from the target [4, 4], so nothing clears, yet the step moves from 1 to 2.
TEST(TutorialTest, AStepEndsOnAnyPlacementEvenWithoutAClear) {
    TestWorld w;
    BoardDriver d(w, 3, MODE_PLAY::grainfit, false, 1);
    d.Frames(15);
    d.Drop(1, 0, 8);
    EXPECT_EQ(d.Game().TutorialStep(), 2);
    EXPECT_TRUE(d.Game().InTutorial());
}

// The empty map leaves the level directory without files. The step then starts with every cell at
// -1, and a placement must still end it, or the player would be stuck there.
TEST(TutorialTest, AMissingTutorialBoardGivesAnEmptyStep) {
    LevelResources res(std::map<std::string, std::string>{});
    TestWorld w(res.Root());
    BoardDriver d(w, 3, MODE_PLAY::grainfit, false, 1);
    d.Frames(15);
    for (const auto& column : d.Game().Board())
        for (int v : column) EXPECT_EQ(v, -1);
    d.Drop(1, 4, 4);
    EXPECT_EQ(d.Game().TutorialStep(), 2);
}

// The clear frees the cell in the board at once, but its animation still runs on the same
// CellModel when the second block lands. Its end must neither hide the new block nor bring the
// number back, and the hit already made must still win.
TEST(LevelMode, ABlockDroppedOnAFreedLevelCellDuringItsClearStaysDrawnAndTheHitCounts) {
    LevelResources res({{"level7", ZerosWith(9 * 2 + 3, 1) }});  // a 1 at [3, 2]
    TestWorld w(res.Root());
    BoardDriver d(w, 3, MODE_PLAY::level, true, 7);
    GameGrainfit& g = d.Game();
    ASSERT_EQ(g.HitsLeft(), 1);
    // Row 2 short of [8, 2]; two single blocks wait.
    RowShortOfOne(d, 2, {true, true, false});
    const int coin = DataManager::GetCoin();
    d.Drop(0, 8, 2, 2);   // clears row 2: the level cell at [3, 2] is free in the board at once
    ASSERT_EQ(g.Board()[3][2], -1);
    d.Drop(1, 3, 2);      // a block lands there before the clear has ended
    CellModel& cell = d.Cell(3, 2);
    EXPECT_EQ(g.Board()[3][2], 0);
    EXPECT_TRUE(cell.gameObject().ActiveSelf());
    EXPECT_EQ(cell.spriteCell->spriteName, "brick");
    EXPECT_FALSE(cell.textNumber->gameObject().ActiveSelf());
    // Tells the plain block from a level cell showing 1, since both have the board value 0.
    EXPECT_EQ(cell.number, 0);
    EXPECT_EQ(DataManager::GetCoin(), coin + 1);
    EXPECT_NE(w.engine->Find("LevelCompletePanel"), nullptr) << "the only hit was made: the level is won";
}

// The hand moves in a loop that would not end by itself. Stopping it must remove that loop alone:
// the half-second tween on another object still has to finish and call back, after which no tween
// is left.
TEST(TutorialTest, StoppingTheHandLeavesOtherTweensRunning) {
    TestWorld w;
    BoardDriver d(w, 3, MODE_PLAY::grainfit, false, 1);
    d.Frames(15);
    Tutorial* t = w.engine->FindObjectOfType<Tutorial>();
    ASSERT_NE(t, nullptr);
    engine::GameObject& other = w.engine->CreateObject("other");
    bool otherDone = false;
    w.engine->Tweens().MoveX(other, 1, 0.5).OnComplete([&] { otherDone = true; });
    t->StopTutorial();
    d.Frames(60);
    EXPECT_TRUE(otherDone) << "the hand's stop is not everybody's stop";
    EXPECT_FLOAT_EQ(other.Position().x, 1);
    EXPECT_EQ(w.engine->Tweens().Count(), 0u) << "the hand's loop is gone";
}

// The label must change when the clear begins, not when it ends, so it is read frame by frame.
// From 2 hits, the first clear shows 1 and brings no card; the second shows 0 for at least 20
// frames before the card opens.
TEST(LevelMode, HitsLeftCountsDownAsItsClearBeginsAndReadsZeroBeforeTheWinCard) {
    LevelResources res({{"level1", ZerosWith(9, 2)}});
    TestWorld w(res.Root());
    BoardDriver d(w, 3, MODE_PLAY::level, true, 1);
    // Kept from the start: the win card hides the HUD it sits in.
    const engine::GameObject* label = w.engine->Find("HitsLeftLabel");
    ASSERT_NE(label, nullptr);
    auto hitsShown = [label] { return label->GetComponent<engine::Text>()->text; };
    auto reads = [](int n) {
        return LanguageManager::WithNumber(n)(LanguageManager::Instance().GetData("txtHitsLeft"));
    };
    ASSERT_EQ(hitsShown(), reads(2));
    struct Step {
        int shows;  // from the clear's first frames on
        bool wins;
    };
    for (const Step& step : {Step{1, false}, Step{0, true}}) {
        RowShortOfOne(d, 1);
        d.Drop(0, 8, 1, 0);
        d.Frames(2);
        // Guards the loop above its own checks: a card that opened at once would end it before the
        // label was ever compared.
        int framesShown = 0;
        for (int frame = 0; frame < 40 && !w.engine->Find("LevelCompletePanel"); ++frame) {
            EXPECT_EQ(hitsShown(), reads(step.shows)) << "frame " << frame << " of the clear";
            ++framesShown;
            d.Frames(1);
        }
        EXPECT_EQ(w.engine->Find("LevelCompletePanel") != nullptr, step.wins) << step.shows;
        EXPECT_GE(framesShown, 20) << step.shows << ": the count was there to be seen";
        EXPECT_EQ(hitsShown(), reads(step.shows)) << "the game's count, once the clear ended, agrees";
        d.Frames(20);
    }
}

// The names are listed in their order of appearance. From the card's first frame the left star
// must be larger than 0.2, and each later item may grow only once the one before it is above 0.
// After 60 frames all four have full size.
TEST(LevelMode, TheWinCardOpensWithItsFirstStarAndTheOthersFollowInTurn) {
    LevelResources res({{"level1", ZerosWith(9, 1)}});
    TestWorld w(res.Root());
    BoardDriver d(w, 3, MODE_PLAY::level, true, 1);
    RowShortOfOne(d, 1);
    d.Drop(0, 8, 1, 0);
    // Single frames make sure the checks start with the card's very first frame, where an empty
    // row of stars would show.
    for (int frame = 0; frame < 60 && !w.engine->Find("LevelCompletePanel"); ++frame) d.Frames(1);
    ASSERT_NE(w.engine->Find("LevelCompletePanel"), nullptr);
    const char* names[] = {"WinStarLeft", "WinStarMiddle", "WinStarRight", "WinReward"};
    for (int frame = 0; frame < 60; ++frame) {
        float scales[4];
        for (int i = 0; i < 4; ++i) scales[i] = w.engine->Find(names[i])->LocalScale().x;
        EXPECT_GT(scales[0], 0.2f) << "frame " << frame << ": never an empty row of stars";
        for (int i = 1; i < 4; ++i)
            EXPECT_TRUE(scales[i] == 0 || scales[i - 1] > 0) << names[i] << " before the one ahead, frame " << frame;
        d.Frames(1);
    }
    for (const char* name : names) EXPECT_FLOAT_EQ(w.engine->Find(name)->LocalScale().x, 1) << name;
}
