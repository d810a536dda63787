/*
 * Feeds text commands to the automation console over the game's home scene and checks the JSON it
 * answers, one object per line. Bad input has to give an error and leave both the store and the
 * rest of the script alone, while bad bytes already inside the game are shown replaced. The last
 * test builds a small form and works it through taps, typing and keys. Answers are picked by
 * position, so a test first checks how many came back.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "app/AutomationConsole.h"
#include "app/Composition.h"
#include "app/GameScenes.h"
#include "core/SceneNames.h"
#include "platform/render/Canvas.h"
#include "platform/render/Picture.h"
#include "platform/render/Renderable.h"
#include "platform/render/ScrollView.h"
#include "platform/render/TextField.h"
#include "platform/render/UiBuild.h"
#include "platform/services/SettingsStore.h"
#include "unit/TestWorld.h"

namespace {
// The game's scenes on a headless engine, at the home screen, with a console over it.
struct ConsoleWorld {
    // The long-lived managers are made before the home scene loads, and two frames then run so
    // that a script meets a scene that has already started.
    ConsoleWorld() {
        AddLongLivedManagers(w.engine->CreateObject("VantroExecute"));
        RegisterGameScenes(*w.engine);
        w.engine->LoadSceneNow(Scenes::HOME);
        w.Frames(2);
    }
    // Runs `script` as the headless host does and returns each printed line parsed.
    std::vector<nlohmann::json> Run(const std::string& script) {
        // A command that prints nothing adds no entry here, so positions in the result count
        // answers and not script lines. A printed line that is not valid JSON throws in parse and
        // fails the test.
        std::istringstream in(script);
        std::ostringstream out;
        console.Run(in, out);
        std::vector<nlohmann::json> answers;
        std::istringstream lines(out.str());
        for (std::string l; std::getline(lines, l);) answers.push_back(nlohmann::json::parse(l));
        return answers;
    }
    // Declared before the console, which is built on this world's engine; members are destroyed in
    // reverse, so the engine outlives the console.
    TestWorld w;
    AutomationConsole console{*w.engine, {}};
};
}  // namespace

TEST(AutomationConsoleTest, HostileLinesGetAnErrorAndTheRunGoesOn) {
    struct Row {
        const char* what;
        std::string line;
        const char* error;  // a fragment of the error text
    };
    // The NUL row gives its length, 7, because a plain literal would end at the NUL. In the store
    // rows the doubled backslash sends the JSON escape itself, so those lines are clean ASCII and
    // fail only when the value is decoded.
    const Row rows[] = {
        {"invalid UTF-8 byte", "tap \xff\xfe", "UTF-8"},
        {"truncated sequence", "store set k\xc3 1", "UTF-8"},
        {"overlong slash", "load \xc0\xaf", "UTF-8"},
        {"UTF-16 surrogate", "text \xed\xa0\x80", "UTF-8"},
        {"NUL byte", std::string("scene\0x", 7), "UTF-8"},
        {"step overflow", "step 1e999", "usage: step"},
        {"step not a number", "step nan", "usage: step"},
        {"pointer overflow", "pointer down 99999999999999999999 0", "within"},
        {"pointer past the limit", "pointer move 0 -100001", "within"},
        {"world far away", "world down 5000 0", "too far"},
        {"stored number overflow", "store set coin 99999999999", "2147483647"},
        {"stored fraction", "store set coin 1.5", "whole"},
        {"stored text with NUL", "store set FbId \"a\\u0000b\"", "NUL"},
        {"stored lone surrogate", "store set FbId \"\\ud800\"", "usage: store"},
        {"stored raw invalid byte", "store set FbId \"\xff\"", "UTF-8"},
        {"typed invalid UTF-8", "type ab\xff", "UTF-8"},
        {"typed with no field focused", "type Anna", "no text field has the focus"},
        {"nothing typed", "type", "usage: type"},
    };
    for (const Row& r : rows) {
        ConsoleWorld c;
        // The scene command after the bad line shows that the run went on: its answer must be the
        // second of exactly two.
        const auto a = c.Run(r.line + "\nscene\n");
        ASSERT_EQ(a.size(), 2u) << r.what;
        EXPECT_EQ(a[0]["ok"], false) << r.what;
        EXPECT_NE(a[0]["error"].get<std::string>().find(r.error), std::string::npos) << r.what << ": " << a[0].dump();
        EXPECT_EQ(a[1]["scene"], "HomeScene") << r.what;
        // Reads 100 if the key is unset or still holds 100, so neither the overflowing number nor
        // the fraction was stored, not even cut to fit.
        EXPECT_EQ(c.w.store.GetInt("coin", 100), 100) << r.what;
        EXPECT_EQ(c.w.store.GetString("FbId", ""), "") << r.what;
    }
}

TEST(AutomationConsoleTest, CommentsAndBlankLinesStaySilentWhateverTheirBytes) {
    ConsoleWorld c;
    // The comment holds bytes that would be refused in a command, and the third line is nothing
    // but spaces. Only the scene command may answer.
    const auto a = c.Run("# \xff\xfe comment\n\n   \nscene\n");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0]["scene"], "HomeScene");
}

// Bytes that reached the store some other way are shown with U+FFFD, never thrown.
TEST(AutomationConsoleTest, StoredInvalidUtf8IsShownReplaced) {
    ConsoleWorld c;
    // Written straight to the store, past the checks the console makes on its own input.
    c.w.store.SetString("FbId", "fb\xff");
    c.w.store.SetString("key\xc3", "v");
    const auto a = c.Run("store\nstore set coin 7\nscene\n");
    ASSERT_EQ(a.size(), 3u);
    // EF BF BD is U+FFFD in UTF-8: one bad byte becomes one such character, in keys as well as in
    // values.
    EXPECT_EQ(a[0]["store"]["FbId"], "fb\xEF\xBF\xBD");
    EXPECT_EQ(a[0]["store"]["key\xEF\xBF\xBD"], "v");
    EXPECT_EQ(a[1]["ok"], true);
    EXPECT_EQ(c.w.store.GetInt("coin", 0), 7);
}

TEST(AutomationConsoleTest, LabelTextWithInvalidUtf8IsShownReplaced) {
    ConsoleWorld c;
    const auto objects = c.Run("objects\n");
    ASSERT_EQ(objects.size(), 1u);
    std::string label;
    // Keeps the name of the last label listed; any label will do, as long as the scene has one.
    for (const auto& o : objects[0]["objects"])
        if (o["kind"] == "label") label = o["name"];
    ASSERT_FALSE(label.empty());
    engine::GameObject* o = c.w.engine->Find(label);
    o->GetComponentInChildren<engine::Text>()->text = "bad \xff text";
    const auto shown = c.Run("text " + label + "\n");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]["text"], "bad \xEF\xBF\xBD text");
    // Renamed last, because the lookups above still use the old name.
    o->SetName("Label\xfe");
    const auto a = c.Run("objects\nscene\n");
    ASSERT_EQ(a.size(), 2u);
    // The whole answer is searched, since the object's place in the list is not known. The JSON
    // library writes characters beyond ASCII as raw UTF-8 by default, so the bytes can be compared
    // directly.
    EXPECT_NE(a[0].dump().find("Label\xEF\xBF\xBD"), std::string::npos);
    EXPECT_EQ(a[1]["scene"], "HomeScene");
}

TEST(AutomationConsoleTest, TheStoreAnswerNeverShowsASignInToken) {
    ConsoleWorld c;
    const auto answers = c.Run("store set auth_token \"uid.secret-signature\"\nstore\n");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1]["store"]["auth_token"], "(hidden)");
    // Searches the full answer, so the token may not turn up under another key either.
    EXPECT_EQ(answers[1].dump().find("secret-signature"), std::string::npos);
    EXPECT_EQ(c.w.store.GetString("auth_token", ""), "uid.secret-signature");  // kept, only not shown
}

// A sign-in form over the home screen: a field, a list and a picture, as a panel would hold them.
TEST(AutomationConsoleTest, TypingGoesIntoTheTappedFieldAsTheKeyboardsTextDoes) {
    ConsoleWorld c;
    engine::Engine& e = *c.w.engine;
    engine::GameObject& root = e.CreateObject("FormCanvas");
    root.AddComponent<engine::Canvas>();
    engine::GameObject& fieldObject = e.CreateObject("NameField", &root);
    auto& field = fieldObject.AddComponent<engine::TextField>();
    field.display = &engine::ui::AddLabel(e, &fieldObject, "NameLabel", "", {0, 0, 0}, 40, {480, 80});
    // Counted in code points, not bytes: the ë takes two bytes but uses up one of the twelve.
    field.maxCodepoints = 12;
    std::vector<std::string> submitted;
    field.onSubmit = [&] { submitted.push_back(field.text); };
    engine::GameObject& list = e.CreateObject("RankList", &root);
    list.SetLocalPosition({0, -400, 0});
    list.AddComponent<engine::ScrollView>().size = {600, 300};
    engine::GameObject& flag = e.CreateObject("RankFlag", &list);
    auto image = std::make_shared<engine::Image>();
    image->width = image->height = 4;
    // Sixteen pixels for the 4 by 4 image, opaque white.
    image->pixels.assign(16, 0xFFFFFFFFu);
    flag.AddComponent<engine::Picture>().SetImage(image);
    c.w.Frames(1);

    const auto a = c.Run(
        "tap NameField\n"
        "type Zoë  Smith\n"
        "text NameField\n"
        "text NameLabel\n"
        "key down backspace\n"
        "key up backspace\n"
        "type \tJr. the third\n"
        "key down enter\n"
        "key up enter\n"
        "text NameField\n"
        "objects\n");
    // Eleven commands, eleven answers: 0 is the tap, 6 the second typing, 9 the last reading of
    // the field and 10 the object list.
    ASSERT_EQ(a.size(), 11u);
    EXPECT_EQ(a[0]["clicked"], true);
    EXPECT_EQ(a[1]["ok"], true);
    EXPECT_EQ(a[2]["text"], "Zoë  Smith");  // two spaces: the rest of the line, as typed
    // While the field has the focus its label shows a caret after the text; the field's own text
    // does not contain it.
    EXPECT_EQ(a[3]["text"], "Zoë  Smith|");
    EXPECT_EQ(a[6]["ok"], true);
    // Ten code points less one for backspace leave 9, so after the dropped tab just "Jr." fits and
    // the rest is cut.
    EXPECT_EQ(a[9]["text"], "Zoë  SmitJr.");  // the tab is dropped, and the limit holds
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0], "Zoë  SmitJr.");
    std::map<std::string, std::string> kinds;
    for (const auto& o : a[10]["objects"]) kinds[o["name"]] = o["kind"];
    EXPECT_EQ(kinds["NameField"], "textfield");
    EXPECT_EQ(kinds["RankList"], "scrollview");
    EXPECT_EQ(kinds["RankFlag"], "picture");
}
