/*
 * Plays whole board-screen games in the real binary and checks them through console answers:
 * state, stored values, texts, sounds and screen objects. Each run gets a fresh data folder and
 * mostly a fixed seed, so the pieces it is dealt are repeatable. The usual course is to write the
 * store, load the scene, step the clock, act, step again and then ask. Time moves by the step
 * commands, so an expectation depends on the seconds stepped before it. Tests about what survives
 * a run start a second process on the same folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "scenario/BoardMoves.h"
#include "scenario/GameProcess.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
using Dir = ScenarioDir;
}  // namespace

TEST(BoardScenario, SavedGameIsOfferedAndContinuesWithItsScore) {
    Dir data;
    GameProcess g(data.path.string(), {"--seed", "2"});
    StartWithSavedGame(g, DeadEndBoard(), 120, 100);
    EXPECT_EQ(g.Send("text ContinueLabel")["text"], "Continue");
    EXPECT_EQ(g.Send("tap ContinueButton")["clicked"], true);
    g.Send("step 1");
    const json state = g.Send("state")["state"];
    EXPECT_EQ(state["score"], 120);
    // [0, 8] is one of the dead-end board's three holes and [0, 0] one of its blocked cells, so
    // together they show that the stored text was read in the right order.
    EXPECT_EQ(state["boardData"][0][8], -1);
    EXPECT_EQ(state["boardData"][0][0], 100);
    for (const auto& piece : state["queue"]) EXPECT_EQ(piece["type"], 0) << "only single blocks fit the holes";
    // "ok" is false when nothing of that name can be tapped.
    EXPECT_EQ(g.Send("tap ContinueButton")["ok"], false) << "the welcome panel has gone";
    g.Finish();
}

// Fills the three holes of the dead-end board with the three waiting singles, so the next pieces
// have nowhere to go. The coins then follow the rewards: 30 at the start, 40 with the bonus, 50
// after a video watched to its end, and still 50 after one closed early.
TEST(BoardScenario, NoMovesEndsTheGameAndTheVideoPaysTheRewardOnlyWhenWatched) {
    Dir data;
    GameProcess g(data.path.string(), {"--seed", "2"});
    StartWithSavedGame(g, DeadEndBoard(), 120, 30);
    g.Send("tap ContinueButton");
    g.Send("step 1");
    // This answer is thrown away; the exact count below relies on the next one holding only what
    // has played since.
    g.Send("sounds");
    DragSingle(g, 0, 0, 8);
    DragSingle(g, 1, 4, 0);
    DragSingle(g, 2, 8, 4);
    const json sounds = g.Send("sounds");
    const auto& effects = sounds["effects"];
    EXPECT_EQ(std::count(effects.begin(), effects.end(), "lay_object"), 3);
    EXPECT_NE(std::find(effects.begin(), effects.end(), "game_over"), effects.end()) << sounds.dump();
    // 120 from the saved game plus three single cells at 10 each.
    EXPECT_EQ(g.Send("state")["state"]["score"], 150) << "ten a cell";

    g.Send("step 3");
    EXPECT_EQ(g.Send("text RewardLabel")["text"], "+10");
    EXPECT_EQ(g.Send("text FinalScoreLabel")["text"], "150");
    json store = g.Send("store")["store"];
    EXPECT_EQ(store["coin"], 40) << "the once-per-visit bonus";
    // A finished game must not be offered again by the welcome panel, so its board and score are
    // gone from the store.
    EXPECT_EQ(store["savegamegrainfit"], "");
    EXPECT_EQ(store["currentScoregrainfit"], 0);
    EXPECT_EQ(g.Send("events")["events"], json::array({"GAME_OVER"}));

    EXPECT_EQ(g.Send("tap RewardButton")["clicked"], true);
    g.Send("step 6");  // the whole video
    g.Send("tap VideoCloseButton");
    g.Send("step 0.5");
    EXPECT_EQ(g.Send("store")["store"]["coin"], 50);

    g.Send("tap RewardButton");
    // One second is well short of the six stepped above, so this close comes before the reward is
    // earned.
    g.Send("step 1");
    g.Send("tap VideoCloseButton");  // closed early
    g.Send("step 0.5");
    EXPECT_EQ(g.Send("store")["store"]["coin"], 50);

    EXPECT_EQ(g.Send("tap ReplayButton")["clicked"], true);
    g.Send("step 1");
    const json state = g.Send("state")["state"];
    EXPECT_EQ(state["score"], 0);
    // [4, 4] is blocked on the dead-end board, so a free cell here proves that the old board was
    // not carried over.
    EXPECT_EQ(state["boardData"][4][4], -1) << "a fresh board";
    EXPECT_EQ(state["queue"].size(), 3u);
    // GAME_OVER is not repeated: the answer holds just the events since the last time they were
    // asked for.
    EXPECT_EQ(g.Send("events")["events"], json::array({"OVER_REPLAY"}));
    g.Finish();
}

// With 30 coins the first change is affordable and leaves 10, while the second costs 40 and is
// not. The refusal shows as the absence of a confirmation dialog.
TEST(BoardScenario, QueueChangeCostsTwentyThenForty) {
    Dir data;
    GameProcess g(data.path.string(), {"--seed", "4"});
    g.Send("store set run_tutorial 0");
    g.Send("store set coin 30");
    g.Send("load GrainfitScene");
    g.Send("step 0.5");
    EXPECT_EQ(g.Send("text PriceLabel")["text"], "20");
    g.Send("tap ChangeButton");
    const json dialog = g.Send("dialog")["dialog"];
    EXPECT_EQ(dialog["title"], "Grainfit");
    EXPECT_EQ(dialog["buttons"], json::array({"ok", "cancel"}));
    // The change is paid for only once the dialog is answered, hence the store is read after this
    // and a step.
    g.Send("dialog ok");
    g.Send("step 0.5");
    EXPECT_EQ(g.Send("store")["store"]["coin"], 10);
    EXPECT_EQ(g.Send("text PriceLabel")["text"], "40");
    EXPECT_EQ(g.Send("state")["state"]["numberChangeBlock"], 1);
    g.Send("tap ChangeButton");
    EXPECT_TRUE(g.Send("dialog")["dialog"].is_null());
    g.Finish();
}

TEST(BoardScenario, DamagedSavedGamesLoadAsEmptyCellsAndPlayOn) {
    // Lists that are too short, words and empty entries, and numbers that are not cell values,
    // such as 57, -9 and 3.5.
    const char* texts[] = {"0,0,0", "junk,0,-1,x,,,", "57,-9,3.5,100", "-1,-1"};
    for (const char* text : texts) {
        Dir data;
        GameProcess g(data.path.string(), {"--seed", "2"});
        StartWithSavedGame(g, text, 10, 100);
        g.Send("tap ContinueButton");
        g.Send("step 1");
        const json state = g.Send("state")["state"];
        // Stops here if the board screen did not come up, since the lookups below need an object.
        ASSERT_TRUE(state.is_object()) << text;
        EXPECT_EQ(state["queue"].size(), 3u) << text;
        // No text reaches the last of the 81 cells, so this one shows what a missing entry
        // becomes: a free cell.
        EXPECT_EQ(state["boardData"][8][8], -1) << text;
        for (const auto& column : state["boardData"])
            for (int v : column) EXPECT_TRUE(v == -1 || v == 0 || v == 100) << text;
        g.Finish();
    }
}

// Nothing is stored before the load, so the game sees a first start. Each of the three tutorial
// steps offers one piece in the middle slot, and dropping it at [4, 4] must bring the next step;
// the third drop leads to a normal game.
TEST(BoardScenario, FreshInstallRunsTheTutorialThenANormalGame) {
    Dir data;
    GameProcess g(data.path.string(), {"--seed", "6"});
    g.Send("load GrainfitScene");
    g.Send("step 0.5");
    for (int step = 1; step <= 3; ++step) {
        const json state = g.Send("state")["state"];
        ASSERT_EQ(state["isTutorial"], true) << step;
        EXPECT_EQ(state["tutorialIndex"], step);
        // An assertion rather than an expectation, because indexing an empty queue below would be
        // undefined.
        ASSERT_EQ(state["queue"].size(), 1u);
        EXPECT_EQ(state["queue"][0]["slot"], 1);
        EXPECT_EQ(g.Send("tap TutorialHand")["ok"], false) << "the hand is a picture, not a button";
        DragSingle(g, 1, 4, 4);
        g.Send("step 0.3");
    }
    const json state = g.Send("state")["state"];
    EXPECT_EQ(state["isTutorial"], false);
    EXPECT_EQ(state["queue"].size(), 3u);
    // The tutorial's drops must not count towards the first real game.
    EXPECT_EQ(state["score"], 0);
    const json store = g.Send("store")["store"];
    // The same value other tests store by hand to skip the tutorial, so the next start goes
    // straight to a game.
    EXPECT_EQ(store["run_tutorial"], 0);
    EXPECT_EQ(store["savegamegrainfit"], "");
    g.Finish();
}

TEST(BoardScenario, LevelModeFromTheCommandLineShowsTheLevelsNumbers) {
    Dir data;
    GameProcess g(data.path.string(), {"--seed", "3", "--mode", "level"});
    g.Send("store set run_tutorial 0");
    g.Send("load GrainfitScene");
    g.Send("step 0.5");
    const json state = g.Send("state")["state"];
    EXPECT_EQ(state["modeGame"], "level");
    EXPECT_EQ(state["Level"], 1);
    EXPECT_GT(state["levelNumber"], 0);
    EXPECT_EQ(g.Send("text LevelLabel")["text"], "Lv: 1");
    // The label is absent altogether, not merely empty.
    EXPECT_EQ(g.Send("text BestScoreLabel")["ok"], false) << "the best score is not shown in level mode";
    g.Finish();
}

TEST(BoardScenario, TheSameSeedAndScriptReplayTheSameGame) {
    auto play = [](const char* seed) {
        // A new folder for each call, so nothing stored by one run can make the next one differ.
        Dir data;
        GameProcess g(data.path.string(), {"--seed", seed});
        g.Send("store set run_tutorial 0");
        g.Send("load GrainfitScene");
        g.Send("step 0.5");
        std::string transcript;
        for (int i = 0; i < 3; ++i) {
            // Drop the middle piece on the board's centre, whatever it is; a miss flies back.
            g.Send("world down 0 -4.68");
            // DropPoint's sum for cell [4, 4], but with the piece's half size reduced by 0.95 to
            // 0.323: x = 0.02 - 0.323 + 0.34 = 0.037 and y = -4.68 + 5.357 / 1.3 = -0.5592.
            g.Send("world move 0.037 -0.5592");
            g.Send("step 0.1");
            g.Send("world up 0.037 -0.5592");
            g.Send("step 0.7");
            // The full state and the sounds are compared as text, so any difference in either, at
            // any of the three moves, fails the test.
            transcript += g.Send("state").dump() + g.Send("sounds").dump() + "\n";
        }
        g.Finish();
        return transcript;
    };
    const std::string first = play("9");
    EXPECT_EQ(first, play("9"));
    // Without a seed that plays differently, the equality above would also hold for a game that
    // ignored its seed.
    EXPECT_NE(first, play("10"));
}

// Clears a row with a piece that carries a diamond, kills the game while the animation runs, and
// reads the store from a new process. SIGKILL leaves no chance to save on the way out, so whatever
// is found must have been written when the piece was placed.
TEST(BoardScenario, KilledDuringAClearKeepsTheClearsDiamondAndItsClearedBoard) {
    // The dead-end board, but row 0 lacks only [4][0] and nothing else can clear; only single
    // blocks fit, so every waiting piece is a 1 x 1.
    int b[9][9];
    for (auto& col : b)
        for (int& v : col) v = 0;
    for (int x = 0; x < 9; ++x) b[x][(3 * (x % 3) + x / 3) % 9] = 100;
    // [0, 0] was the only blocked cell of row 0 and also of its square. Filling it makes the row
    // clearable, and the hole at [1, 1] below keeps the square from being full.
    b[0][0] = 0;
    b[0][8] = b[4][0] = b[8][4] = b[1][1] = -1;
    std::string board;
    for (int k = 0; k < 81; ++k) board += (k ? "," : "") + std::to_string(b[k / 9][k % 9]);

    // A seed whose queue holds a piece with a diamond.
    for (int seed = 1; seed <= 20; ++seed) {
        Dir data;
        int slot = -1;
        {
            GameProcess g(data.path.string(), {"--seed", std::to_string(seed)});
            StartWithSavedGame(g, board, 50, 100);
            g.Send("tap ContinueButton");
            g.Send("step 1");
            const json queue = g.Send("state")["state"]["queue"];
            for (const auto& piece : queue)
                if (piece["diamond"] == true) slot = piece["slot"].get<int>();
            // Finish ends this run, and the next seed starts over with its own folder.
            if (slot < 0) {
                g.Finish();
                continue;
            }
            // The finger position for [4, 0], with the same 0.95 size as in the replay test: about
            // (0.037, -2.713).
            const float cx = -2.78f + 0.7f * 4, cy = -1.8f, half = 0.68f * 0.95f * 0.5f;
            const float tx = cx - half + 0.34f, ty = -4.68f + (cy - half + 4.68f) / 1.3f;
            const std::string at = std::to_string(tx) + " " + std::to_string(ty);
            g.Send("world down " + std::to_string((slot - 1) * 2) + " -4.68");
            g.Send("world move " + at);
            g.Send("step 0.1");
            g.Send("world up " + at);
            g.Send("step 0.1");  // placed and cleared; the clear's animation runs for 0.4 s more
            EXPECT_EQ(g.Send("state")["state"]["boardData"][4][0], -1) << "row 0 is cleared";
            EXPECT_EQ(g.Send("text DiamondLabel")["text"], "100") << "shown when the animation ends";
            g.Kill();
        }
        // The first process has been reaped by now, so the two never use the folder at the same
        // time. No scene is loaded, so the values are those on disk and not the outcome of a
        // resumed game.
        GameProcess after(data.path.string(), {"--seed", std::to_string(seed)});
        const json store = after.Send("store")["store"];
        EXPECT_EQ(store["coin"], 101) << "the diamond survived the kill";
        const std::string saved = store["savegamegrainfit"];
        // The text starts with cell [0, 0], which was 0 before the clear; a board saved too early
        // would start with "0,".
        EXPECT_EQ(saved.substr(0, 2), "-1") << "the saved board is the cleared one: " << saved;
        // 50 from the saved game, 10 for the placed cell and 10 for the row make 70.
        EXPECT_EQ(store["currentScoregrainfit"], 70) << "the piece's 10 and the row's 10";
        after.Finish();
        return;
    }
    FAIL() << "no seed gave a piece with a diamond";
}

// The first process only writes the value and exits normally; the second must bring 47 back to 46,
// both as the level played and as the highest one unlocked.
TEST(BoardScenario, AStoredUnlockPastTheLastLevelPlaysTheLastLevel) {
    Dir data;
    {
        GameProcess first(data.path.string());
        first.Send("store set run_tutorial 0");
        first.Send("store set level_unlock 47");  // what winning level 46 once stored
        first.Finish();
    }
    GameProcess g(data.path.string(), {"--seed", "3", "--mode", "level"});
    g.Send("load GrainfitScene");
    g.Send("step 0.5");
    const json state = g.Send("state")["state"];
    EXPECT_EQ(state["Level"], 46);
    EXPECT_EQ(state["LevelUnLock"], 46);
    EXPECT_GT(state["levelNumber"], 0) << "level 46's numbers, not an empty board";
    EXPECT_EQ(g.Send("text LevelLabel")["text"], "Lv: 46");
    g.Finish();
}

// Clears a column at either side of the screen, where a label centred on the cleared cells could
// stick out, and checks the label's rectangle on every frame of its rise against a 720 x 1280
// screen.
TEST(BoardScenario, TheFloatingScoreOfAClearAtTheScreensEdgeStaysWholeOnScreen) {
    struct Case {
        const char* what;
        int x, y;       // where the single block goes
        float centreX;  // screen x of the middle of the cleared cells
    };
    // The dead-end board with the blocked cells of columns 0 and 8 taken out (and a hole added in
    // each of the two squares that would then be full): [8, 4] clears the last column alone, [0, 8]
    // the first column with the top row.
    const Case cases[] = {{"the last column", 8, 4, 642}, {"the first column and the top row", 0, 8, 230}};
    for (const Case& c : cases) {
        std::string board = DeadEndBoard();
        std::vector<std::string> cells;
        std::stringstream in(board);
        for (std::string v; std::getline(in, v, ',');) cells.push_back(v);
        // The saved text runs column by column: [8, 8] is entry 80.
        const auto at = [](int x, int y) { return static_cast<std::size_t>(x * 9 + y); };
        // These were the blocked cells of columns 0 and 8 and of the bottom and top rows. With
        // them filled, [8, 4] is the last gap of column 8, and [0, 8] the last gap of both column
        // 0 and the top row.
        cells[at(0, 0)] = cells[at(8, 8)] = "0";
        cells[at(1, 1)] = cells[at(7, 7)] = "-1";
        board.clear();
        for (const std::string& v : cells) board += (board.empty() ? "" : ",") + v;

        Dir data;
        GameProcess g(data.path.string(), {"--seed", "2"});
        StartWithSavedGame(g, board, 120, 30);
        g.Send("tap ContinueButton");
        g.Send("step 1");
        // No time is stepped after the release, so the loop below sees the label from its first
        // frame.
        DragSingle(g, 0, c.x, c.y, 0);
        int seen = 0;
        // 66 frames of 1/60 s cover 1.1 seconds.
        for (int frame = 0; frame < 66; ++frame) {
            g.Send("step 0.0166667");
            const json objects = g.Send("objects");
            for (const json& o : objects["objects"]) {
                if (o["name"] != "AddScoreText") continue;
                ++seen;
                // The rectangle is x, y, width and height in screen pixels, so the right edge may
                // reach 696.5 and the bottom edge 1256.5.
                const float x = o["rect"][0], y = o["rect"][1], w = o["rect"][2], h = o["rect"][3];
                EXPECT_GE(x, 23.5f) << c.what << " frame " << frame;
                EXPECT_GE(y, 23.5f) << c.what << " frame " << frame;
                EXPECT_LE(x + w, 720 - 23.5f) << c.what << " frame " << frame;
                EXPECT_LE(y + h, 1280 - 23.5f) << c.what << " frame " << frame;
                // Kept near its clear: moved in no more than it takes.
                EXPECT_LT(std::fabs(x + w / 2 - c.centreX), 105.0f) << c.what << " frame " << frame;
            }
        }
        // The bounds above are checked only when the label exists; this count keeps the test from
        // passing with no label at all.
        EXPECT_GT(seen, 40) << c.what << ": the floating score was followed through its rise";
        // Looks at a cell of the cleared column other than the one just filled: [8, 0] in the
        // first case, [0, 4] in the second. Both were filled before.
        EXPECT_EQ(g.Send("state")["state"]["boardData"][c.x][c.y == 4 ? 0 : 4], -1) << c.what << ": the column cleared";
        g.Finish();
    }
}

// The result card: "New best!" keeps a margin under the card's top edge, the reward reads "+10",
// and the piece that did not fit is gone from under the card until the next game brings its own.
TEST(BoardScenario, TheResultCardStandsAloneWithItsLabelsInsideIt) {
    // The dead end with its last hole filled: the third single has nowhere to go.
    std::vector<std::string> cells;
    std::stringstream all(DeadEndBoard());
    for (std::string c; std::getline(all, c, ',');) cells.push_back(c);
    // Entry 76 is [8, 4], which leaves two holes for three singles.
    cells[8 * 9 + 4] = "0";
    std::string board;
    for (const std::string& c : cells) board += (board.empty() ? "" : ",") + c;
    for (const char* language : {"EN", "DE", "JA"}) {
        Dir data;
        GameProcess g(data.path.string(), {"--seed", "2", "--language", language});
        StartWithSavedGame(g, board, 120, 30);
        g.Send("tap ContinueButton");
        g.Send("step 1");
        DragSingle(g, 0, 0, 8);
        DragSingle(g, 1, 4, 0);
        // One piece must be left over, or the check for cells under the card would have nothing to
        // find.
        ASSERT_EQ(g.Send("state")["state"]["queue"].size(), 1u) << language;
        g.Send("step 4");
        EXPECT_EQ(g.Send("text RewardLabel")["text"], "+10") << language;
        // Both stay null if the object is not on screen, which the assertion after the loop
        // catches before they are indexed.
        json card, best;
        int pieceCells = 0;
        const json shown = g.Send("objects");
        for (const auto& o : shown["objects"]) {
            if (o["name"] == "ResultBoard") card = o["rect"];
            if (o["name"] == "ResultNewBestLabel") best = o["rect"];
            if (o["name"] == "Cell") ++pieceCells;
        }
        ASSERT_TRUE(card.is_array() && best.is_array()) << language;
        // Entry 1 of a rectangle is its top edge, and y grows downwards, so the label starts at
        // least 32 pixels below the card's top.
        EXPECT_GE(best[1].get<double>() - card[1].get<double>(), 32)
            << language << ": room above \"New best!\"";
        EXPECT_EQ(pieceCells, 0) << language << ": no piece left lying under the card";
        g.Send("tap ReplayButton");
        g.Send("step 1");
        pieceCells = 0;
        const json next = g.Send("objects");
        for (const auto& o : next["objects"])
            if (o["name"] == "Cell") ++pieceCells;
        // The same count must rise again with new pieces, which shows that the zero above was not
        // due to looking for a wrong name.
        EXPECT_GT(pieceCells, 0) << language << ": the new game's pieces show";
        g.Finish();
    }
}
