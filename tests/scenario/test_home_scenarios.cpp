// The home screen and its panels, played through the real binary as a player would.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "scenario/GameProcess.h"

namespace {
using Dir = ScenarioDir;
using Json = nlohmann::json;

// The three empty settings would otherwise take precedence over LANG, so clearing them lets LANG
// decide whatever the desktop of the machine running the tests says.
const std::vector<std::string> ENGLISH = {"LANG=en_US.UTF-8",
                                          "LC_ALL=", "LC_MESSAGES=", "LANGUAGE="};

// Tells what is on the screen right now. As a set it holds each name once, so count gives 1 for
// shown and 0 for not shown, even if several objects share a name.
std::set<std::string> ObjectNames(GameProcess& game) {
    std::set<std::string> names;
    const Json all = game.Send("objects");
    for (const auto& o : all["objects"]) names.insert(o["name"].get<std::string>());
    return names;
}

// Gives x, y, width and height of the first object with this name, or null when there is none.
// Check is_array before indexing where the object may be absent.
Json RectOf(GameProcess& game, const std::string& name) {
    const Json all = game.Send("objects");
    for (const auto& o : all["objects"])
        if (o["name"] == name) return o["rect"];
    return nullptr;
}

std::string Text(GameProcess& game, const std::string& name) {
    // A reply without a text gives "?", so a missing label shows up as a failed comparison and not
    // as an exception.
    return game.Send("text " + name).value("text", "?");
}

// A language file as the game ships it (comments allowed).
Json LanguageFile(const std::string& name) {
    std::ifstream in(std::string(GRAINFIT_RESOURCES) + "/language/" + name + ".json");
    std::stringstream text;
    text << in.rdbuf();
    // Exceptions stay on, so a missing or broken file, which reads as empty or invalid text, stops
    // the test here and does not pass as a language without words.
    return Json::parse(text.str(), nullptr, true, true);
}

// A text with the video's reward where it says "{0}".
std::string WithReward(std::string text) {
    // Replaces the first "{0}" only, and a text without one comes back unchanged. "Get {0} more"
    // would become "Get 20 more". The amount is written out here, so it has to change together
    // with the game's reward.
    if (const auto at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, "20");
    return text;
}

// Taps the video item of an open shop and answers its question.
void AnswerVideoQuestion(GameProcess& game, const char* answer) {
    // A failed ASSERT leaves only this helper, and the calling test carries on after it. The texts
    // are compared with the English file, so the game has to be running in English.
    ASSERT_EQ(game.Send("tap ShopVideoButton")["clicked"], true);
    const Json d = game.Send("dialog")["dialog"];
    ASSERT_TRUE(d.is_object());
    const Json english = LanguageFile("EN");
    EXPECT_EQ(d["title"], english["txtMessage"]);
    EXPECT_EQ(d["text"], WithReward(english["txtShopVideoQuestion"])) << "the reward is the game's";
    EXPECT_EQ(d["buttons"], Json::array({"ok", "cancel"}));
    // With an empty answer this only asks for the dialog again and leaves the question open, which
    // the Escape test relies on.
    game.Send(std::string("dialog ") + answer);
}
}  // namespace

TEST(HomeScreen, EachBoardModeButtonLoadsTheBoardInItsMode) {
    const struct {
        const char* button;
        const char* mode;
    } rows[] = {{"PlayButton", "grainfit"}, {"LevelButton", "level"}};
    for (const auto& r : rows) {
        // A new directory and process for each button, so nothing stored by one row can affect the
        // next.
        Dir data;
        GameProcess game(data.str());
        game.Send("store set run_tutorial 0");
        ASSERT_EQ(game.Send(std::string("tap ") + r.button)["clicked"], true) << r.button;
        game.Send("step 0.1");
        EXPECT_EQ(game.Send("scene")["scene"], "GrainfitScene") << r.button;
        // Both buttons lead to the same scene, so only the mode shows which of them was really
        // pressed.
        EXPECT_EQ(game.Send("state")["state"]["modeGame"], r.mode) << r.button;
        EXPECT_EQ(game.Send("tap HomeButton")["clicked"], true);
        game.Send("step 0.1");
        EXPECT_EQ(game.Send("scene")["scene"], "HomeScene") << "the board's home button comes back";
    }
}

TEST(HomeScreen, TheClassicButtonStartsTheFallingBrickGame) {
    Dir data;
    GameProcess game(data.str());
    // Finds out whether this build knows the classic scene, because the expected result of the tap
    // depends on it. A successful load leaves the home screen, so the next line goes back before
    // the button is tapped.
    const bool registered = game.Send("load ClassicScene")["ok"] == true;
    if (registered) game.Send("load HomeScene");
    ASSERT_EQ(game.Send("tap ClassicButton")["clicked"], true);
    game.Send("step 0.1");
    if (registered) {
        EXPECT_EQ(game.Send("scene")["scene"], "ClassicScene");
    } else {
        EXPECT_EQ(game.Send("scene")["scene"], "HomeScene") << "an unknown scene changes nothing";
        // The button has set the mode even though the scene could not be opened, which proves that
        // the tap did arrive.
        EXPECT_EQ(game.Send("state")["state"]["modeGame"], "classic");
    }
}

TEST(HomeScreen, TheLevelButtonPlaysTheHighestUnlockedLevel) {
    Dir data;
    GameProcess game(data.str());
    game.Send("store set run_tutorial 0");
    game.Send("store set level_unlock 7");
    // Loads the screen again so that its label is built from the level just stored.
    game.Send("load HomeScene");
    EXPECT_EQ(Text(game, "LevelNumberLabel"), "7");
    // Unlocked while the app runs (a level won): the button still plays the highest one.
    game.Send("store set level_unlock 9");
    game.Send("tap LevelButton");
    game.Send("step 0.1");
    const Json state = game.Send("state")["state"];
    EXPECT_EQ(state["modeGame"], "level");
    // The screen was not loaded again after the 9 was stored, so a button that remembered the 7
    // from its label would fail here.
    EXPECT_EQ(state["Level"], 9);
}

TEST(HomeScreen, TheSoundSwitchTappedTwiceReturnsToWhereItStarted) {
    Dir data;
    GameProcess game(data.str());
    // Returns whether the on icon and the off icon are shown, in that order. Checking the pair
    // also catches both being visible at once, or neither.
    auto faces = [&game] {
        const auto names = ObjectNames(game);
        return std::make_pair(names.count("SoundOnIcon") == 1, names.count("SoundOffIcon") == 1);
    };
    EXPECT_EQ(faces(), std::make_pair(true, false));
    game.Send("tap SoundButton");
    EXPECT_EQ(game.Send("store")["store"]["sound"], 0);
    EXPECT_EQ(faces(), std::make_pair(false, true));
    game.Send("tap SoundButton");
    EXPECT_EQ(game.Send("store")["store"]["sound"], 1);
    EXPECT_EQ(faces(), std::make_pair(true, false));
    // Reading the sounds empties the list, so the next answer holds only the effects of a single
    // tap.
    game.Send("sounds");
    game.Send("tap SoundButton");
    EXPECT_EQ(game.Send("sounds")["effects"], Json::array({"click"}))
        << "the click before the switch goes off";
    game.Send("tap SoundButton");
    EXPECT_EQ(game.Send("sounds")["effects"], Json::array()) << "sound was off when pressed";
}

TEST(HomeScreen, MusicOffAtStartStartsNoMusicAndTheSwitchStartsIt) {
    Dir data;
    // All the runs in this test share one data directory. The first shows that music plays by
    // default, the second only stores the setting, and the third must find it when it starts.
    EXPECT_EQ(RunScript(data.str(), {"sounds"})[0]["music"], Json::array({"background"}));
    RunScript(data.str(), {"store set music 0"});
    GameProcess game(data.str());
    EXPECT_EQ(game.Send("sounds")["music"], Json::array());
    const auto names = ObjectNames(game);
    EXPECT_EQ(names.count("MusicOffIcon"), 1u);
    EXPECT_EQ(names.count("MusicOnIcon"), 0u);
    game.Send("tap MusicButton");
    EXPECT_EQ(game.Send("sounds")["music"], Json::array({"background"}));
    EXPECT_EQ(game.Send("store")["store"]["music"], 1);
    game.Send("tap MusicButton");
    EXPECT_EQ(game.Send("sounds")["music"], Json::array());
}

TEST(HomeScreen, TheDiamondCountIsGrouped) {
    Dir data;
    GameProcess game(data.str());
    EXPECT_EQ(Text(game, "DiamondLabel"), "100");
    // Changed while the screen is up: it counts up to the new balance.
    game.Send("store set coin 12345");
    game.Send("step 1");
    EXPECT_EQ(Text(game, "DiamondLabel"), "12,345");
    // The other way to the same label: after a reload it shows the stored balance at once, so no
    // step is needed for counting up.
    game.Send("store set coin 1234567");
    game.Send("load HomeScene");
    EXPECT_EQ(Text(game, "DiamondLabel"), "1,234,567");
}

TEST(Shop, CancellingTheVideoQuestionChangesNothing) {
    Dir data;
    GameProcess game(data.str());
    game.Send("step 1");
    ASSERT_EQ(game.Send("tap ShopButton")["clicked"], true);
    game.Send("step 0.2");
    EXPECT_EQ(game.Send("state")["state"]["panel"], "ShopPanel");
    AnswerVideoQuestion(game, "cancel");
    game.Send("step 1");
    // Checked after a full second, so a video that started late in spite of the cancel would be
    // noticed as well.
    EXPECT_EQ(ObjectNames(game).count("VideoOverlay"), 0u);
    EXPECT_EQ(game.Send("store")["store"]["coin"], 100);
    EXPECT_EQ(game.Send("tap ShopCloseButton")["clicked"], true);
    game.Send("step 0.2");
    EXPECT_EQ(game.Send("state")["state"]["panel"], nullptr);
}

TEST(Shop, AWatchedVideoAddsTwentyAndAClosedOneNothing) {
    Dir data;
    GameProcess game(data.str());
    // Makes the video two seconds long. The 2.5 seconds below then run past its end, while the 0.2
    // seconds of the second attempt stop well before it.
    game.Send("store set video_stand_in_seconds 2");
    game.Send("step 1");
    game.Send("tap ShopButton");
    game.Send("step 0.2");
    AnswerVideoQuestion(game, "ok");
    EXPECT_EQ(ObjectNames(game).count("ShopLoading"), 1u) << "spins while the video comes";
    game.Send("step 0.2");
    ASSERT_EQ(ObjectNames(game).count("VideoOverlay"), 1u);
    game.Send("step 2.5");
    // Drops the clicks made so far, so the effects read below must be the reward sound alone.
    game.Send("sounds");
    game.Send("tap VideoCloseButton");
    game.Send("step 1");
    // The starting balance of 100 plus the reward of 20. It is read after closing and one more
    // second, not at the moment the video ends.
    EXPECT_EQ(game.Send("store")["store"]["coin"], 120);
    EXPECT_EQ(game.Send("sounds")["effects"], Json::array({"claim_reward"}));
    EXPECT_EQ(Text(game, "DiamondLabel"), "120");
    EXPECT_EQ(ObjectNames(game).count("ShopLoading"), 0u);

    game.Send("step 1");
    AnswerVideoQuestion(game, "ok");
    game.Send("step 0.2");
    ASSERT_EQ(ObjectNames(game).count("VideoOverlay"), 1u);
    game.Send("tap VideoCloseButton");
    game.Send("step 1");
    EXPECT_EQ(game.Send("store")["store"]["coin"], 120) << "closed before the end";
}

TEST(Shop, WithNoVideoTheMessageSaysSoAndTheSpinnerStops) {
    Dir data;
    GameProcess game(data.str());
    // Leaves the game with no video to show. The scene is loaded again afterwards so that the shop
    // works from the changed setting.
    game.Send("store set video_stand_in_fill 0");
    game.Send("load HomeScene");
    game.Send("step 1");
    game.Send("tap ShopButton");
    game.Send("step 0.2");
    AnswerVideoQuestion(game, "ok");
    game.Send("step 0.1");
    // The dialog open at this point is the message and no longer the question, and its text is
    // compared with the shipped file.
    EXPECT_EQ(game.Send("dialog")["dialog"]["text"], LanguageFile("EN")["txtNoVideo"]);
    EXPECT_EQ(ObjectNames(game).count("ShopLoading"), 0u);
    game.Send("dialog ok");
    EXPECT_EQ(game.Send("store")["store"]["coin"], 100);
}

TEST(Settings, TheLanguageChoiceAppliesAtOnceAndSurvivesARestart) {
    Dir data;
    {
        GameProcess game(data.str(), {}, ENGLISH);
        EXPECT_EQ(game.Send("language")["language"], "EN");
        game.Send("tap SettingsButton");
        game.Send("step 0.6");
        EXPECT_EQ(Text(game, "SettingsTitle"), "Settings");
        EXPECT_EQ(Text(game, "LanguageNameLabel"), "English");
        game.Send("tap LanguageNextButton");
        // Everything checked from here on changes with no restart and no step between: the panel's
        // title, the language name and the button on the home screen behind it.
        EXPECT_EQ(game.Send("language")["language"], "DE");
        EXPECT_EQ(Text(game, "SettingsTitle"), "Einstellungen");
        EXPECT_EQ(Text(game, "LanguageNameLabel"), "Deutsch");
        EXPECT_EQ(Text(game, "PlayButtonLabel"), "Knobeln");
        EXPECT_EQ(game.Send("store")["store"]["language"], "DE");
        EXPECT_EQ(game.Finish(), 0);
    }
    {
        GameProcess game(data.str(), {}, ENGLISH);
        EXPECT_EQ(game.Send("language")["language"], "DE") << "the choice wins over the desktop's";
        EXPECT_EQ(Text(game, "PlayButtonLabel"), "Knobeln");
        game.Send("tap SettingsButton");
        game.Send("step 0.6");
        // Starting from DE, the first tap goes back to EN and the second goes past the beginning
        // of the list to its last entry, CN.
        game.Send("tap LanguagePrevButton");
        game.Send("tap LanguagePrevButton");
        EXPECT_EQ(game.Send("language")["language"], "CN") << "the choice wraps around";
        EXPECT_EQ(game.Finish(), 0);
    }
    // Three sources disagree here: the store says DE, the desktop says English and the command
    // line says FR. Together with the restart above this fixes the order: command line, then
    // store, then desktop.
    GameProcess named(data.str(), {"--language", "FR"}, ENGLISH);
    EXPECT_EQ(named.Send("language")["language"], "FR") << "a language on the command line wins";
}

TEST(Settings, AStoredLanguageThatIsNotOursFallsBackOnTheDesktopsWithALogLine) {
    Dir data;
    // The escaped quotes make the stored value a JSON string. The process has finished before the
    // next run reads the directory.
    RunScript(data.str(), {"store set language \"XX\""});
    std::string log;
    // The desktop is Spanish and not English, so falling back on it cannot be confused with simply
    // starting in English. The game's own code for Spanish is SP. The log of this run is written
    // to the string passed last.
    const auto a = RunScript(data.str(), {"language"},
                             {"LANG=es_ES.UTF-8", "LC_ALL=", "LC_MESSAGES=", "LANGUAGE="}, &log);
    EXPECT_EQ(a[0]["language"], "SP");
    EXPECT_NE(log.find("Stored language \"XX\" is not one of ours"), std::string::npos) << log;
}

// Each switch is followed to two places, the stored number and the On or Off shown beside it,
// because one could change without the other.
TEST(Settings, SwitchesAndFullScreenAreStoredAndShown) {
    Dir data;
    GameProcess game(data.str(), {}, ENGLISH);
    game.Send("tap SettingsButton");
    game.Send("step 0.6");
    EXPECT_EQ(game.Send("state")["state"]["panel"], "SettingsPanel");
    EXPECT_EQ(Text(game, "SettingsFullScreenButtonState"), "Off");
    game.Send("tap SettingsFullScreenButton");
    EXPECT_EQ(game.Send("store")["store"]["full_screen"], 1);
    EXPECT_EQ(Text(game, "SettingsFullScreenButtonState"), "On");
    // The key changes the same setting from outside the panel, and the open panel has to follow
    // without being opened again.
    game.Send("key down f11");
    game.Send("key up f11");
    EXPECT_EQ(game.Send("store")["store"]["full_screen"], 0) << "F11 toggles it back";
    EXPECT_EQ(Text(game, "SettingsFullScreenButtonState"), "Off");
    EXPECT_EQ(Text(game, "SettingsColourBlindButtonState"), "Off");
    game.Send("tap SettingsColourBlindButton");
    EXPECT_EQ(game.Send("store")["store"]["colour_blind"], 1);
    EXPECT_EQ(Text(game, "SettingsColourBlindButtonState"), "On");
    game.Send("tap SettingsColourBlindButton");
    EXPECT_EQ(game.Send("store")["store"]["colour_blind"], 0);
    EXPECT_EQ(Text(game, "SettingsColourBlindButtonState"), "Off");
    game.Send("tap SettingsMusicButton");
    EXPECT_EQ(game.Send("store")["store"]["music"], 0);
    EXPECT_EQ(Text(game, "SettingsMusicButtonState"), "Off");
    // Turning the switch off stops the music already playing and does not only keep the next piece
    // from starting.
    EXPECT_EQ(game.Send("sounds")["music"], Json::array());
    game.Send("tap SettingsCloseButton");
    game.Send("step 0.6");
    EXPECT_EQ(ObjectNames(game).count("MusicOffIcon"), 1u) << "the home switch shows the same";
}

TEST(Keyboard, EscapeClosesTheTopmostPanelThenAsksBeforeQuitting) {
    Dir data;
    GameProcess game(data.str(), {}, ENGLISH);
    // Press and release together, so that every call is a fresh press of the key.
    auto escape = [&game] {
        game.Send("key down escape");
        game.Send("key up escape");
    };
    game.Send("step 1");
    game.Send("tap ShopButton");
    game.Send("step 0.2");
    // Two layers are now open, the question above the shop. The first Escape may close only the
    // question, so the panel is checked again before the second one.
    AnswerVideoQuestion(game, "");  // leaves the question open
    escape();
    EXPECT_EQ(game.Send("dialog")["dialog"], nullptr) << "the question is topmost";
    EXPECT_EQ(game.Send("state")["state"]["panel"], "ShopPanel");
    escape();
    game.Send("step 0.2");
    EXPECT_EQ(game.Send("state")["state"]["panel"], nullptr);
    game.Send("tap SettingsButton");
    game.Send("step 0.6");
    escape();
    game.Send("step 0.6");
    EXPECT_EQ(game.Send("state")["state"]["panel"], nullptr);
    // The state no longer names a panel, and the panel's object must be gone from the screen too.
    EXPECT_EQ(ObjectNames(game).count("SettingsPanel"), 0u);

    game.Send("tap PlayButton");
    game.Send("step 0.1");
    ASSERT_EQ(game.Send("scene")["scene"], "GrainfitScene");
    escape();
    game.Send("step 0.1");
    EXPECT_EQ(game.Send("scene")["scene"], "HomeScene") << "back one screen";

    escape();
    const Json d = game.Send("dialog")["dialog"];
    ASSERT_TRUE(d.is_object());
    EXPECT_EQ(d["text"], "Do you want to quit the game?");
    game.Send("dialog cancel");
    EXPECT_EQ(game.Send("scene")["scene"], "HomeScene");
    escape();
    // Answering yes ends the game, so no reply is waited for. Finish then collects the exit
    // status, and 0 means an orderly end.
    game.SendNoWait("key down enter");
    EXPECT_EQ(game.Finish(), 0) << "Enter answers yes and the game ends";
}

TEST(Keyboard, ArrowsMoveTheFocusAndEnterPresses) {
    Dir data;
    GameProcess game(data.str());
    game.Send("store set run_tutorial 0");
    EXPECT_EQ(ObjectNames(game).count("FocusRing"), 0u) << "no ring until a key is used";
    game.Send("key down down");
    game.Send("key up down");
    const Json play = RectOf(game, "PlayButton"), ring = RectOf(game, "FocusRing");
    ASSERT_TRUE(ring.is_array());
    // Compares the vertical centres, y plus half the height, with a tolerance of 1, so the ring
    // may be larger than the button it surrounds.
    EXPECT_NEAR(ring[1].get<double>() + ring[3].get<double>() / 2,
                play[1].get<double>() + play[3].get<double>() / 2, 1);
    // The first arrow press only brought up the ring on PlayButton. These two move it down to
    // LevelButton.
    for (const char* key : {"down", "down"}) {
        game.Send(std::string("key down ") + key);
        game.Send(std::string("key up ") + key);
    }
    const Json level = RectOf(game, "LevelButton"), moved = RectOf(game, "FocusRing");
    EXPECT_NEAR(moved[1].get<double>() + moved[3].get<double>() / 2,
                level[1].get<double>() + level[3].get<double>() / 2, 1);
    game.Send("key down enter");
    game.Send("key up enter");
    game.Send("step 0.1");
    EXPECT_EQ(game.Send("scene")["scene"], "GrainfitScene");
    // PlayButton opens the same scene, so the mode is what proves that Enter pressed the focused
    // button.
    EXPECT_EQ(game.Send("state")["state"]["modeGame"], "level");
}

TEST(HomeScreen, StoreLinksHighScoreAndExit) {
    Dir data;
    GameProcess game(data.str());
    game.Send("tap RateButton");
    game.Send("tap MoreButton");
    game.Send("tap HighScoreButton");
    // The links to the store pages must leave the player on the home screen. What they opened is
    // looked up in the log further down.
    EXPECT_EQ(game.Send("scene")["scene"], "HomeScene");
    game.Send("step 0.1");
    const std::string log = game.Stderr();
    EXPECT_NE(log.find("market://details?id=com.grainfit.blockpuzzle"), std::string::npos) << log;
    EXPECT_NE(log.find("market://search?q=pub:Grainfit Games"), std::string::npos) << log;
    EXPECT_EQ(game.Send("state")["state"]["panel"], "LeaderboardPanel");
    // The process may end before it can reply, so the tap is sent without waiting and the exit
    // status is checked instead.
    game.SendNoWait("tap ExitButton");
    EXPECT_EQ(game.Finish(), 0);
}

namespace {
// Every label the answer to `objects` names, with the text it shows.
std::map<std::string, std::string> ShownLabels(GameProcess& game) {
    // Sends one more command for each label found. Labels that share a name end up as a single
    // entry.
    std::map<std::string, std::string> out;
    const Json all = game.Send("objects");
    for (const auto& o : all["objects"])
        if (o["kind"] == "label") out[o["name"]] = Text(game, o["name"]);
    return out;
}

// Which of two keys' English texts `shown` is.
std::string KeyOf(const std::string& shown, const Json& english, const char* a, const char* b) {
    // If the text is neither, the answer "?" is no key of a language file. The later lookup then
    // gives an empty text, and the comparison with the label fails.
    return shown == english.value(a, "") ? a : shown == english.value(b, "") ? b : "?";
}
}  // namespace

// Through the settings panel's arrows, as a player goes from language to language: the home screen,
// the settings panel and the shop speak each new one, and no label is left in the one before.
TEST(Settings, EveryLabelOfTheHomeScreenTheSettingsAndTheShopSpeaksTheChosenLanguage) {
    // Each table pairs a label with its key in the language files, so the expected words are read
    // from the shipped file of each language and not repeated here.
    const std::pair<const char*, const char*> home[] = {{"PlayButtonLabel", "txtBasic"},
                                                        {"ClassicButtonLabel", "txtClassic"},
                                                        {"LevelButtonLabel", "txtChallenge"}};
    const std::pair<const char*, const char*> settings[] = {
        {"SettingsTitle", "txtSetting"},
        {"SettingsSoundLabel", "txtSound"},
        {"SettingsMusicLabel", "txtMusic"},
        {"SettingsFullScreenLabel", "txtFullScreen"},
        {"SettingsColourBlindLabel", "txtColourBlind"},
        {"SettingsLanguageLabel", "txtLanguage"}};
    const std::pair<const char*, const char*> shop[] = {{"ShopTitle", "txtShop"},
                                                        {"ShopVideoInfo", "txtShopVideo"},
                                                        {"ShopVideoLabel", "txtWatchVideo"}};
    const char* switches[] = {"SettingsSoundButtonState", "SettingsMusicButtonState",
                              "SettingsFullScreenButtonState", "SettingsColourBlindButtonState"};
    // The rows build on each other, each starting at the language the last one reached. Counting
    // EN as 0, the taps lead to 1 (DE), 8 (JA), 6 (TR) and then -1, which wraps round to CN at the
    // end of the list, and one step forward gives EN again. Adding or moving a language changes
    // these counts.
    const struct {
        const char* arrow;
        int taps;
        const char* language;
        const char* nativeName;
    } rows[] = {{"LanguageNextButton", 1, "DE", "Deutsch"},
                {"LanguageNextButton", 7, "JA", "\u65e5\u672c\u8a9e"},
                {"LanguagePrevButton", 2, "TR", "T\u00fcrk\u00e7e"},
                {"LanguagePrevButton", 7, "CN", "\u4e2d\u6587"},
                {"LanguageNextButton", 1, "EN", "English"}};
    Dir data;
    GameProcess game(data.str(), {}, ENGLISH);
    game.Send("step 0.5");
    const Json english = LanguageFile("EN");
    std::map<std::string, std::string> switchKeys;
    game.Send("tap SettingsButton");
    game.Send("step 0.6");
    // Notes each switch as a key while the panel is still English. The test never flips a switch,
    // so the same key gives the expected word in every later language.
    for (const char* s : switches) switchKeys[s] = KeyOf(Text(game, s), english, "txtOn", "txtOff");
    std::string before = "EN";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.language);
        for (int i = 0; i < row.taps; ++i)
            ASSERT_EQ(game.Send(std::string("tap ") + row.arrow)["clicked"], true);
        ASSERT_EQ(game.Send("language")["language"], row.language);
        const Json now = LanguageFile(row.language), old = LanguageFile(before);
        std::map<std::string, std::string>
            stale;  // an old text -> its key, where the new one words it differently
        // A text worded alike in both languages is left out, since seeing it proves nothing. A key
        // missing from the new language counts as different. Each text goes in twice, as written
        // and with the reward filled in, because the shop shows the second form.
        for (const auto& [key, value] : old.items())
            if (value.is_string() && now.value(key, "") != value) {
                stale[value.get<std::string>()] = key;
                stale[WithReward(value.get<std::string>())] = key;
            }
        // Looks through all the labels on the screen, including those the tables do not name.
        // Empty texts are passed over because they belong to no language.
        auto check = [&](const std::map<std::string, std::string>& shown) {
            EXPECT_GE(shown.size(), 8u) << "the screen's labels, not an empty list";
            for (const auto& [name, text] : shown)
                if (auto it = stale.find(text); it != stale.end() && !text.empty())
                    ADD_FAILURE() << name << " still shows \"" << text << "\" (" << it->second
                                  << ")";
        };

        for (const auto& [name, key] : home)
            EXPECT_EQ(Text(game, name), now.value(key, "")) << name;
        for (const auto& [name, key] : settings)
            EXPECT_EQ(Text(game, name), now.value(key, "")) << name;
        for (const char* s : switches) EXPECT_EQ(Text(game, s), now.value(switchKeys[s], "")) << s;
        EXPECT_EQ(Text(game, "LanguageNameLabel"), row.nativeName);
        // Runs while the settings panel is open. The second call below does the same with the shop
        // open, so the labels of both panels get their turn.
        check(ShownLabels(game));

        // The shop is opened from the home screen, so the settings close first. They are opened
        // again at the end of the round because the next row taps the arrows in that panel.
        game.Send("tap SettingsCloseButton");
        game.Send("step 0.6");
        game.Send("tap ShopButton");
        game.Send("step 0.3");
        for (const auto& [name, key] : shop)
            EXPECT_EQ(Text(game, name), WithReward(now.value(key, ""))) << name;
        check(ShownLabels(game));
        game.Send("tap ShopCloseButton");
        game.Send("step 0.3");
        game.Send("tap SettingsButton");
        game.Send("step 0.6");
        // The next round looks for leftovers of this language, so this has to follow both checks.
        before = row.language;
    }
    EXPECT_EQ(game.Finish(), 0);
}

// Every control of a settings row lies inside its row, with a margin, in the languages with the
// longest and the widest names.
TEST(Settings, EveryRowsControlsStayInsideTheirRow) {
    const struct {
        const char* row;
        std::vector<const char*> controls;
    } rows[] = {
        {"SettingsSoundLabelRow", {"SettingsSoundButton"}},
        {"SettingsMusicLabelRow", {"SettingsMusicButton"}},
        {"SettingsFullScreenLabelRow", {"SettingsFullScreenButton"}},
        {"SettingsLanguageLabelRow",
         {"LanguagePrevButton", "LanguageNameLabel", "LanguageNextButton"}},
    };
    for (const char* language : {"EN", "DE", "JA"}) {
        Dir data;
        // The language is given at the start, so each one is measured in its own process with a
        // new directory.
        GameProcess game(data.str(), {"--language", language}, ENGLISH);
        game.Send("tap SettingsButton");
        // Gives the panel time to come to rest before its positions are read.
        game.Send("step 1");
        for (const auto& r : rows) {
            const Json row = RectOf(game, r.row);
            ASSERT_TRUE(row.is_array()) << r.row;
            for (const char* name : r.controls) {
                const Json c = RectOf(game, name);
                ASSERT_TRUE(c.is_array()) << name;
                const double left = c[0], top = c[1], right = left + c[2].get<double>(),
                             bottom = top + c[3].get<double>();
                // The margin of 8 applies to the left and right only, while top and bottom may
                // touch the row's edge. In a row at x 20 with width 400, a control has to lie
                // between 28 and 412.
                EXPECT_GE(left, row[0].get<double>() + 8) << language << " " << name;
                EXPECT_LE(right, row[0].get<double>() + row[2].get<double>() - 8)
                    << language << " " << name;
                EXPECT_GE(top, row[1].get<double>()) << language << " " << name;
                EXPECT_LE(bottom, row[1].get<double>() + row[3].get<double>())
                    << language << " " << name;
            }
        }
        game.Finish();
    }
}
