// The game at 30 and 144 frames per second ends where it ends at 60: everything that moves or
// waits does so by game time, never by a count of frames.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "board/Tutorial.h"
#include "core/DataManager.h"
#include "unit/BoardDriver.h"

using BoardRules::Board;

namespace {
constexpr double RATES[] = {30, 144};

// Board, queue, score, diamonds, store values and which panels show. Where a moving thing stands
// between two events is left out: a 30 fps frame may start or end a move up to 1/30 s later.
std::string Snapshot(TestWorld& w, const BoardDriver& d) {
    nlohmann::ordered_json j;
    j["game"] = d.Game().AutomationState();
    j["diamonds"] = DataManager::GetCoin();
    for (const auto& [key, value] : w.store.All())
        std::visit([&, k = key](const auto& v) { j["store"][k] = v; }, value);
    for (const char* panel : {"GameOverPanel", "TopPanel", "TutorialHand"})
        j["shown"][panel] = w.engine->Find(panel) != nullptr;
    return j.dump(2);
}

// Bot moves from the seeded queue, a clear collecting a diamond, a drop on a full cell that sends
// the piece back, then a board where nothing fits: the game ends and the result board shows.
std::string PlayStandardGame(double fps) {
    TestWorld w;
    w.SetFrameRate(fps);
    BoardDriver d(w, 21);
    for (int i = 0; i < 9; ++i) {
        const auto move = ChooseMove(d.Game());
        if (!move) break;
        d.Drop(move->slot, move->x, move->y, 23);  // odd waits: inputs fall between frames too
    }
    Board lines = BoardRules::EmptyBoard();
    for (int x = 1; x < 9; ++x) lines[x][0] = BoardRules::OCCUPIED;
    for (int y = 1; y < 9; ++y) lines[0][y] = BoardRules::OCCUPIED;
    d.Setup(lines, {Config::TYPE_BLOCK_O_VUONG_1X1, Config::TYPE_BLOCK_O_VUONG_2X2, -1}, true);
    d.Drop(1, 4, 0);   // on full cells: back to the queue
    d.Drop(0, 0, 0);   // a row and a column, and the piece's diamond
    d.Drop(1, 4, 4, 7);  // dropped while the clear still runs
    d.Frames(50);
    Board full;
    for (auto& column : full) column.fill(BoardRules::OCCUPIED);
    for (int x = 0; x < 9; ++x) full[x][(3 * (x % 3) + x / 3) % 9] = BoardRules::BLOCKED;
    full[0][8] = full[4][0] = full[8][4] = BoardRules::EMPTY;
    d.Setup(full, {Config::TYPE_BLOCK_O_VUONG_1X1, Config::TYPE_BLOCK_5_O_NGANG, -1});
    d.Drop(0, 4, 0);
    d.Frames(211);
    return Snapshot(w, d);
}

// Two tutorial steps, and the third waiting.
std::string PlayTutorial(double fps) {
    TestWorld w;
    w.SetFrameRate(fps);
    BoardDriver d(w, 3, VantroGame::MODE_PLAY::grainfit, false, 1);
    d.Frames(15);
    d.Drop(1, 4, 4);
    d.Frames(15);
    d.Drop(1, 4, 4);
    d.Frames(67);
    return Snapshot(w, d);
}
}  // namespace

TEST(FrameRate, TheBoardGameEndsInTheSameStateAtThirtyAndAHundredFortyFourAsAtSixty) {
    const std::string at60 = PlayStandardGame(60);
    ASSERT_NE(at60.find("\"GameOverPanel\": true"), std::string::npos) << "the script reaches a game over";
    for (double fps : RATES) EXPECT_EQ(PlayStandardGame(fps), at60) << fps << " fps";
}

TEST(FrameRate, TheTutorialEndsInTheSameStateAtAnyFrameRate) {
    const std::string at60 = PlayTutorial(60);
    ASSERT_NE(at60.find("\"tutorialIndex\": 3"), std::string::npos) << "the script plays two steps";
    for (double fps : RATES) EXPECT_EQ(PlayTutorial(fps), at60) << fps << " fps";
}

// Sampled every sixth of a second, which 30, 60 and 144 frames per second all land on.
TEST(FrameRate, TheTutorialHandTiltsByGameTime) {
    struct Anchor {
        double seconds;
        float degrees;
    };
    const Anchor anchors[] = {
        {1.0 / 6, 20}, {0.5, 0}, {2.0, 0}, {3.5, 0}, {23.0 / 6, 10}, {4.0, 30},
    };
    for (double fps : {30.0, 60.0, 144.0}) {
        engine::Engine e;
        auto& tilt = e.CreateObject("hand").AddComponent<TutorialAnimation>();
        const int perSample = static_cast<int>(fps) / 6;
        double t = 0;
        for (const Anchor& a : anchors) {
            while (t + 1e-9 < a.seconds) {
                for (int i = 0; i < perSample; ++i) e.Frame(1.0 / fps);
                t += 1.0 / 6;
            }
            EXPECT_NEAR(tilt.Tilt(), a.degrees, 1e-3) << fps << " fps at " << a.seconds << " s";
            EXPECT_NEAR(tilt.gameObject().LocalEuler().x, a.degrees, 1e-3) << fps << " fps at " << a.seconds << " s";
        }
    }
}
