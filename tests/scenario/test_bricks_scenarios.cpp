/*
 * Plays the falling-brick game by sending text commands to a GameProcess and checking its JSON
 * replies, its store, its event list and its log. Step commands move the game on between actions,
 * so a test decides how much play passes before it looks again. For whole games a small player
 * does the work: Choose rates the landings of the current brick with Evaluate, PlayBrick turns the
 * plan into key taps, and PlayToTheEnd repeats this until gameState is 2. Each test declares its
 * data directory before the process, so the directory outlives the game that uses it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scenario/GameProcess.h"

using nlohmann::json;

namespace {
using Dir = ScenarioDir;

std::vector<std::string> ClassicArgs(int seed) {
    return {"--seed", std::to_string(seed), "--mode", "classic", "--scene", "ClassicScene"};
}

// A greedy player: for the current brick it tries every turn and column on the well of the state,
// keeps the landing that clears most and leaves the stack lowest with the fewest holes, and plays it
// with keys.
struct Plan {
    int turns = 0, left = 0;  // the leftmost column the brick should take
};

using Grid = std::vector<std::vector<int>>;  // [x][y], -1 empty

// The grid comes in by value, so the trial brick vanishes with the copy and Choose can go on with
// its own. The cells must lie inside the grid. Full rows are counted but not taken out, so they
// still add to the height. Four cells flat on an empty floor, away from the walls, give height 4
// and two bumps of 1: -0.51 * 4 - 0.18 * 2 = -2.40.
double Evaluate(Grid grid, const std::vector<std::pair<int, int>>& cells) {
    for (auto [x, y] : cells) grid[x][y] = 0;
    const int rows = static_cast<int>(grid[0].size());
    int cleared = 0, holes = 0, height = 0, bumps = 0, last = -1;
    for (int y = 0; y < rows; ++y) {
        bool full = true;
        for (int x = 0; x < 10; ++x) full = full && grid[x][y] >= 0;
        cleared += full;
    }
    for (int x = 0; x < 10; ++x) {
        int top = rows - 1;
        while (top >= 0 && grid[x][top] < 0) --top;
        height += top + 1;
        // A hole is an empty cell below the highest filled one of its column. In an empty column
        // top is -1, so the loop does not run.
        for (int y = 0; y < top; ++y) holes += grid[x][y] < 0;
        // The first column has no neighbour on its left, so last is still -1 and no bump is
        // counted against the wall.
        if (last >= 0) bumps += std::abs(top + 1 - last);
        last = top + 1;
    }
    return 0.76 * cleared - 0.51 * height - 0.36 * holes - 0.18 * bumps;
}

// Tries straight drops only: turn first, then choose the column, then fall. It needs a state with
// a brick, and the turns it counts start from the way the brick lies now.
Plan Choose(const json& state) {
    const int type = state["brick"]["type"];
    const int px = state["brick"]["pivot"][0], py = state["brick"]["pivot"][1];
    Grid grid = state["well"].get<Grid>();
    std::vector<std::pair<int, int>> offsets;
    for (const auto& c : state["brick"]["cells"]) {
        // Empties the brick's own cells in the copy, so that a well which already shows the
        // falling brick does not make it collide with itself.
        grid[c[0]][c[1]] = -1;
        offsets.push_back({c[0].get<int>() - px, c[1].get<int>() - py});
    }
    const int rows = static_cast<int>(grid[0].size());
    // If no landing fits, this plan stays as it is: no turn, leftmost column.
    Plan best;
    double bestScore = -1e9;
    for (int turns = 0; turns < 4; ++turns) {
        int minX = 99, maxX = -99, minY = 99;
        for (auto [x, y] : offsets) minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y);
        // The limit keeps the right edge in the well. A brick three columns wide has maxX - minX =
        // 2, so left runs from 0 to 7.
        for (int left = 0; left + (maxX - minX) < 10; ++left) {
            auto fits = [&](int base) {
                for (auto [x, y] : offsets) {
                    const int cx = left + x - minX, cy = base + y - minY;
                    // Cells above the top row count as free and cells below row 0 do not. The row
                    // test comes first, so the grid is never read past its top.
                    if (cy < 0 || (cy < rows && grid[cx][cy] >= 0)) return false;
                }
                return true;
            };
            // Starts the lowest cell four rows under the top, where a brick four cells tall just
            // fits: rows - 4 + 3 = rows - 1. A column blocked already at this height is skipped,
            // otherwise the brick sinks until the next row down does not fit.
            int base = rows - 4;
            if (!fits(base)) continue;
            while (fits(base - 1)) --base;
            std::vector<std::pair<int, int>> landed;
            bool inside = true;
            for (auto [x, y] : offsets) {
                landed.push_back({left + x - minX, base + y - minY});
                inside = inside && base + y - minY < rows;
            }
            if (!inside) continue;
            const double score = Evaluate(grid, landed);
            // Only a strictly better score replaces the plan, so among equals the one with fewer
            // turns wins, then the one further left.
            if (score > bestScore) bestScore = score, best = {turns, left};
        }
        for (auto& [x, y] : offsets) {  // a clockwise turn, as the game turns
            // Types from 5 up turn about a point half a cell off the pivot, which keeps a two by
            // two square in place: (0,0) goes to (0,1), (1,1), (1,0) and back to (0,0). The others
            // turn about the pivot itself, so (1,0) goes to (0,-1). Both new values are worked out
            // before x is overwritten.
            const int nx = y, ny = type >= 5 ? 1 - x : -x;
            x = nx, y = ny;
        }
    }
    return best;
}

void Tap(GameProcess& g, const std::string& key) {
    // The release follows with no step between, so each call is a single press and not a hold.
    g.Send("key down " + key);
    g.Send("key up " + key);
}

// Needs a brick that can still be moved, which PlayToTheEnd checks first.
void PlayBrick(GameProcess& g, const json& state) {
    const Plan plan = Choose(state);
    for (int t = 0; t < plan.turns; ++t) Tap(g, "up");
    int minX = 99;
    // Reads the state again because a turn can change the brick's leftmost column. Both loops
    // below count from this column, so at most one of them runs: from 4 to a planned 1 takes three
    // taps left and none right.
    const json turned = g.Send("state")["state"];
    for (const auto& c : turned["brick"]["cells"]) minX = std::min(minX, c[0].get<int>());
    for (int s = minX; s > plan.left; --s) Tap(g, "left");
    for (int s = minX; s < plan.left; ++s) Tap(g, "right");
    Tap(g, "space");
    g.Send("step 1.3");
}

// Plays the game with keys until it ends, the first `greedyBricks` well, then each dropped where it
// spawns; returns the final state.
json PlayToTheEnd(GameProcess& g, int greedyBricks = 0) {
    int played = 0;
    // The cap ends the loop even if the game never does. The callers check gameState themselves,
    // so such a game fails there.
    for (int i = 0; i < 1000; ++i) {
        const json state = g.Send("state")["state"];
        if (state["gameState"] == 2) return state;
        // Between bricks there is nothing to steer, so it waits a little and asks again. These
        // rounds do not touch played, so greedyBricks counts real bricks only.
        if (state["brick"].is_null() || !state["brick"]["movable"]) {
            g.Send("step 0.2");
        } else if (played++ < greedyBricks) {
            PlayBrick(g, state);
        } else {
            Tap(g, "space");
            g.Send("step 1.3");
        }
    }
    return g.Send("state")["state"];
}

json State(GameProcess& g) { return g.Send("state")["state"]; }
}  // namespace

TEST(BricksScenario, AKeyboardGameEndsStoresItsBestAndReplaysTheSameWithTheSameSeed) {
    // Two different start values, so the comparison at the end cannot pass on scores that were
    // never filled in.
    int scores[2] = {-1, -2};
    for (int run = 0; run < 2; ++run) {
        // Each run gets its own directory, so the best score stored by the first cannot reach the
        // second.
        Dir data;
        GameProcess g(data.str(), ClassicArgs(5));
        EXPECT_EQ(g.Send("scene")["scene"], "ClassicScene");
        EXPECT_EQ(g.Send("sounds")["music"], json::array({"m_game_bg"}));
        // Thirty well-placed bricks earn a score, and the rest pile up where they spawn so that
        // the game ends soon.
        const json end = PlayToTheEnd(g, 30);
        ASSERT_EQ(end["gameState"], 2);
        scores[run] = end["totalScore"];
        EXPECT_GE(end["topRow"].get<int>(), 20);
        g.Send("step 0.5");
        EXPECT_EQ(g.Send("store")["store"]["bestscoreclassic"], scores[run]);
        EXPECT_EQ(g.Send("events")["events"], json::array({"GAME_OVER"}));
        EXPECT_EQ(g.Send("text FinalScoreLabel")["text"], g.Send("text ScoreLabel")["text"]);
        EXPECT_EQ(g.Send("key down escape")["ok"], true);
        EXPECT_EQ(State(g)["gameState"], 2) << "Escape after the end does nothing";
        g.Finish();
    }
    EXPECT_EQ(scores[0], scores[1]);
    EXPECT_GT(scores[0], 0) << "the pattern clears some rows";
}

TEST(BricksScenario, PauseHoldsTheBrickAndContinueResumesIt) {
    Dir data;
    GameProcess g(data.str(), ClassicArgs(2));
    g.Send("step 0.3");
    EXPECT_EQ(g.Send("tap PauseButton")["clicked"], true);
    const json paused = State(g);
    EXPECT_EQ(paused["gameState"], 1);
    g.Send("step 3");
    EXPECT_EQ(State(g)["brick"], paused["brick"]) << "the brick stands still";
    g.Send("key down up");
    EXPECT_EQ(State(g)["brick"], paused["brick"]) << "no turn behind the panel";
    g.Send("key up up");
    EXPECT_EQ(g.Send("tap ContinueButton")["clicked"], true);
    const json resumed = State(g);
    EXPECT_EQ(resumed["gameState"], 0);
    EXPECT_LT(resumed["brick"]["pivot"][1], paused["brick"]["pivot"][1]) << "moved on the first frame after";
    g.Send("step 0.3");  // the card shrinks out
    EXPECT_EQ(g.Send("tap ContinueButton")["ok"], false) << "the panel has gone";

    // The same pause by keyboard. The key is released in between, so the second Escape is a new
    // press.
    g.Send("key down escape");
    g.Send("key up escape");
    EXPECT_EQ(State(g)["gameState"], 1);
    g.Send("key down escape");
    EXPECT_EQ(State(g)["gameState"], 1) << "Escape during a pause does nothing";
    g.Send("key up escape");
    g.Send("tap ContinueButton");

    g.Send("focus lost");
    EXPECT_EQ(State(g)["gameState"], 1);
    g.Send("focus gained");
    EXPECT_EQ(State(g)["gameState"], 1) << "the panel waits for the player";
    EXPECT_EQ(g.Send("tap NewGameButton")["clicked"], true);
    g.Send("step 0.1");
    const json fresh = State(g);
    EXPECT_EQ(fresh["gameState"], 0);
    EXPECT_EQ(fresh["totalScore"], 0);
    g.Finish();
}

TEST(BricksScenario, ThePadSteersPausesAndWorksThePanel) {
    Dir data;
    GameProcess g(data.str(), ClassicArgs(3));
    g.Send("step 0.2");
    const int x = State(g)["brick"]["pivot"][0];
    g.Send("pad down left");
    g.Send("step 0.28");  // the first step at once, the second after 0.2 s
    g.Send("pad up left");
    EXPECT_EQ(State(g)["brick"]["pivot"][0], x - 2);
    g.Send("pad down start");
    g.Send("pad up start");
    EXPECT_EQ(State(g)["gameState"], 1);
    g.Send("pad down a");  // the focus starts on Continue
    g.Send("pad up a");
    EXPECT_EQ(State(g)["gameState"], 0);
    g.Send("pad unplug");
    EXPECT_EQ(State(g)["gameState"], 1) << "an unplugged pad pauses like a lost focus";
    g.Send("key down enter");
    EXPECT_EQ(State(g)["gameState"], 0);
    g.Finish();
}

TEST(BricksScenario, TheVideoPaysTwentyEachTimeAndReplayLogsItsEvent) {
    Dir data;
    GameProcess g(data.str(), ClassicArgs(4));
    g.Send("store set coin 100");
    ASSERT_EQ(PlayToTheEnd(g)["gameState"], 2);
    g.Send("step 0.5");
    // Reading the events empties the list, so the check after the replay sees only what came
    // later.
    g.Send("events");
    // From the 100 stored above, two watched videos give 120 and then 140, so the reward can be
    // earned more than once.
    for (int coins : {120, 140}) {
        EXPECT_EQ(g.Send("tap RewardButton")["clicked"], true);
        g.Send("step 6");
        g.Send("tap VideoCloseButton");
        g.Send("step 1");  // the next video loads meanwhile
        EXPECT_EQ(g.Send("store")["store"]["coin"], coins);
        EXPECT_EQ(g.Send("text OverDiamondLabel")["text"], std::to_string(coins));
    }
    g.Send("tap RewardButton");
    g.Send("step 1");
    g.Send("tap VideoCloseButton");  // closed early: nothing
    g.Send("step 1");
    EXPECT_EQ(g.Send("store")["store"]["coin"], 140);

    EXPECT_EQ(g.Send("tap OverRateButton")["clicked"], true);
    g.Send("step 0.3");  // the card grows in before it takes a tap
    EXPECT_EQ(g.Send("tap RateCloseButton")["clicked"], true);
    EXPECT_EQ(State(g)["gameState"], 2) << "rating after the end does not bring the game back";
    g.Send("step 0.3");  // the rating card shrinks out, then the card under it is back

    EXPECT_EQ(g.Send("tap ReplayButton")["clicked"], true);
    g.Send("step 0.2");
    EXPECT_EQ(g.Send("events")["events"], json::array({"OVER_REPLAY"}));
    const json fresh = State(g);
    EXPECT_EQ(fresh["gameState"], 0);
    EXPECT_EQ(fresh["topRow"], 0);
    g.Finish();
}

TEST(BricksScenario, TheRatingPanelStopsTimeAndFiveStarsOpenTheStorePage) {
    Dir data;
    GameProcess g(data.str(), ClassicArgs(6));
    g.Send("step 0.3");
    EXPECT_EQ(g.Send("tap RateButton")["clicked"], true);
    g.Send("step 0.3");  // the card grows in before it takes a tap
    const json rating = State(g);
    EXPECT_EQ(rating["gameState"], 1);
    EXPECT_EQ(g.Send("tap SendButton")["clicked"], false) << "no star chosen yet";
    // Four stars first and then two: the last choice must count, or the store page would open on
    // Send.
    g.Send("tap StarButton4");
    g.Send("tap StarButton2");
    g.Send("step 2");
    EXPECT_EQ(State(g)["brick"], rating["brick"]);
    EXPECT_EQ(g.Send("tap SendButton")["clicked"], true);  // two stars: only closes
    EXPECT_EQ(State(g)["gameState"], 0);
    EXPECT_EQ(g.Stderr().find("market://details?id="), std::string::npos);

    g.Send("tap PauseButton");
    g.Send("step 0.3");  // the card grows in before it takes a tap
    // Opened from the pause panel this time, so closing the rating must lead back to the pause and
    // not into play.
    g.Send("tap PauseRateButton");
    g.Send("step 0.3");  // the card grows in before it takes a tap
    g.Send("tap StarButton5");
    g.Send("tap SendButton");
    EXPECT_EQ(State(g)["gameState"], 1) << "back to the pause panel";
    EXPECT_NE(g.Stderr().find("market://details?id=com.grainfit.blockpuzzle"), std::string::npos);
    g.Send("step 0.3");  // the rating card shrinks out, then the pause card is back
    EXPECT_EQ(g.Send("tap ContinueButton")["clicked"], true);
    g.Send("tap RateButton");
    g.Send("step 0.3");  // the card grows in before it takes a tap
    g.Send("tap RateCloseButton");
    EXPECT_EQ(State(g)["gameState"], 0);
    g.Finish();
}

TEST(BricksScenario, AGarbageBestScoreShowsAsZeroWithALogLine) {
    Dir data;
    GameProcess g(data.str(), {"--seed", "1"});  // reached without --mode: it still plays classic
    // Text where a number belongs. The scene is loaded after this, so it starts with the bad value
    // in the store.
    g.Send("store set bestscoreclassic \"many\"");
    g.Send("load ClassicScene");
    EXPECT_EQ(g.Send("text BestScoreLabel")["text"], "0");
    EXPECT_NE(g.Stderr().find("is not a number"), std::string::npos);
    ASSERT_EQ(PlayToTheEnd(g)["gameState"], 2);
    const json store = g.Send("store")["store"];
    EXPECT_EQ(store["bestscoreclassic"], State(g)["totalScore"]);
    EXPECT_EQ(store["bestscoregrainfit"], 0);
    g.Finish();
}

TEST(BricksScenario, OnScreenControlsActWhileHeldAndOnThePress) {
    Dir data;
    GameProcess g(data.str(), ClassicArgs(7));
    g.Send("step 0.2");
    json left;
    const json objects = g.Send("objects")["objects"];
    for (const auto& o : objects)
        if (o["name"] == "LeftButton") left = o;
    ASSERT_FALSE(left.is_null());
    // The rect holds x, y, width and height, so adding half the size gives the button's centre.
    const float x = left["rect"][0].get<float>() + left["rect"][2].get<float>() / 2;
    const float y = left["rect"][1].get<float>() + left["rect"][3].get<float>() / 2;
    const int start = State(g)["brick"]["pivot"][0];
    g.Send("pointer down " + std::to_string(x) + " " + std::to_string(y));
    g.Send("step 0.28");  // at once, then 0.2 s later
    g.Send("pointer up " + std::to_string(x) + " " + std::to_string(y));
    // More time after the release shows that the brick stops moving sideways once the button is
    // let go.
    g.Send("step 0.3");
    EXPECT_EQ(State(g)["brick"]["pivot"][0], start - 2);
    // Reading the sounds empties the list, so the effects below come from the two taps that
    // follow.
    g.Send("sounds");
    g.Send("tap RotateButton");
    g.Send("tap DropButton");
    const json effects = g.Send("sounds")["effects"];
    EXPECT_NE(std::find(effects.begin(), effects.end(), "s_change"), effects.end()) << effects.dump();
    EXPECT_NE(std::find(effects.begin(), effects.end(), "s_fast_down"), effects.end()) << effects.dump();
    g.Finish();
}
