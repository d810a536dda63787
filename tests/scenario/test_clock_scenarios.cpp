#include <gtest/gtest.h>

#include "scenario/GameProcess.h"

// The start-up waits for the dependency check itself, not for a while: its answer is in before the
// first command on every run, however busy the machine.
TEST(StartupClock, TheDependencyCheckIsAnsweredBeforeTheFirstCommand) {
    for (int run = 0; run < 3; ++run) {
        ScenarioDir data;
        GameProcess game(data.str());
        const auto answer = game.Send("scene");
        EXPECT_EQ(answer["scene"], "HomeScene") << run;
        EXPECT_NE(game.Stderr().find("Enabling data collection."), std::string::npos) << run;
        EXPECT_EQ(game.Finish(), 0) << run;
    }
}
