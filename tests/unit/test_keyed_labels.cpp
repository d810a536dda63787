// Labels that carry their translation key: they follow their text source until a text is written by
// hand, and on the home screen every one of them speaks the language the settings panel chose.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "app/GameScenes.h"
#include "core/SceneNames.h"
#include "localisation/LanguageManager.h"
#include "menus/HomeManager.h"
#include "menus/PanelInfo.h"
#include "menus/ShopManager.h"
#include "platform/services/MessageDialog.h"
#include "platform/render/Renderable.h"
#include "platform/render/TextSource.h"
#include "unit/TestWorld.h"

using Language = LanguageManager::Language;

namespace {
// A text source whose table a test swaps, as another language would.
class Table : public engine::TextSource {
  public:
    // The transparent comparator lets Lookup search with a string_view without building a string
    // first.
    std::map<std::string, std::string, std::less<>> texts;
    // An unknown key gives an empty text, and a label bound to such a key shows nothing.
    std::string Lookup(std::string_view key) const override {
        const auto it = texts.find(key);
        return it == texts.end() ? std::string() : it->second;
    }
    engine::Signal<>& Changed() override { return changed; }
    // The new texts must be in place before the signal goes out, because the labels look their
    // keys up again while it runs.
    void Switch(std::map<std::string, std::string, std::less<>> next) {
        texts = std::move(next);
        changed();
    }

  private:
    engine::Signal<> changed;
};

class KeyedLabels : public ::testing::Test {
  protected:
    // Puts a text on an object of its own in the world's engine. The reference holds until that
    // object is destroyed.
    engine::Text& Label(const char* name) {
        return w.engine->CreateObject(name).AddComponent<engine::Text>();
    }
    TestWorld w;
    // Declared after the world and so destroyed before it: labels still bound to this table at the
    // end of a test outlive their source.
    Table table;
};
}  // namespace

TEST_F(KeyedLabels, ALabelFollowsItsKeyUntilItsTextIsWrittenByHand) {
    table.texts = {{"title", "Settings"}, {"hits", "{0} left"}, {"other", "Shop"}};
    struct Row {
        const char* what;
        // A plain function pointer is enough, as the lambdas in the rows capture nothing.
        void (*setUp)(engine::Text&, Table&);
        const char* before;
        const char* after;
        // The key that the label reports after the switch. It is empty once a text has been
        // written by hand, which is also why "42" stays.
        const char* key;
    } rows[] = {
        {"a key", [](engine::Text& t, Table& s) { t.Translate("title", s); }, "Settings",
         "Einstellungen", "title"},
        {"a key and a format",
         [](engine::Text& t, Table& s) {
             // The format runs again on every new text, so "{0} left" gives "7 left" and "noch
             // {0}" gives "noch 7". Each text for this key has to contain "{0}", or replace
             // throws.
             t.Translate("hits", s,
                         [](std::string text) { return text.replace(text.find("{0}"), 3, "7"); });
         },
         "7 left", "noch 7", "hits"},
        {"a key the source lacks", [](engine::Text& t, Table& s) { t.Translate("missing", s); }, "",
         "", "missing"},
        {"a key, then another",
         [](engine::Text& t, Table& s) {
             // The second key replaces the first: after the switch the label must read "Laden" and
             // not "Einstellungen".
             t.Translate("title", s);
             t.Translate("other", s);
         },
         "Shop", "Laden", "other"},
        {"a key, then a hand-written text",
         [](engine::Text& t, Table& s) {
             t.Translate("title", s);
             t.SetText("42");
         },
         "42", "42", ""},
    };
    std::vector<engine::Text*> labels;
    for (const Row& row : rows) {
        engine::Text& t = Label(row.what);
        row.setUp(t, table);
        EXPECT_EQ(t.text, row.before) << row.what;
        // The labels are kept in the order of the rows, so one switch can reach all of them and
        // each is then checked by its index.
        labels.push_back(&t);
    }
    table.Switch({{"title", "Einstellungen"}, {"hits", "noch {0}"}, {"other", "Laden"}});
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(labels[i]->text, rows[i].after) << rows[i].what;
        EXPECT_EQ(labels[i]->Key(), rows[i].key) << rows[i].what;
    }
}

TEST_F(KeyedLabels, EitherTheLabelOrTheSourceMayGoFirst) {
    table.texts = {{"title", "Settings"}};
    engine::Text& gone = Label("Gone");
    engine::Text& kept = Label("Kept");
    gone.Translate("title", table);
    kept.Translate("title", table);
    w.engine->Destroy(gone.gameObject());
    // A frame has to pass before the switch so that the destroyed label is really gone.
    w.Frames(1);
    table.Switch(
        {{"title", "Réglages"}});  // would write into the freed label (ASan) if it still listened
    EXPECT_EQ(kept.text, "Réglages");

    // Held by pointer so that the source can be deleted while the label is still bound to it.
    auto source = std::make_unique<Table>();
    source->texts = {{"title", "Ajustes"}};
    // Binding to a new source must also end the connection to the old one; the later switch of the
    // table checks this.
    kept.Translate("title", *source);
    source.reset();
    EXPECT_EQ(kept.text, "Ajustes") << "the last text stays";
    table.Switch({{"title", "Impostazioni"}});
    EXPECT_EQ(kept.text, "Ajustes") << "it listens to one source at a time";
    // Now the label goes after its source, so its clean-up must not reach for the deleted one.
    w.engine->Destroy(kept.gameObject());
    w.Frames(1);
}

TEST(LanguageSignal, EachLoadIsToldOnceWithItsTextsInPlace) {
    TestWorld w;
    LanguageManager& lm = w.Make<LanguageManager>();
    std::vector<std::string> heard;
    // The listener reads a text inside the signal, so the list shows both how often it was told
    // and whether the new texts were loaded by then. The connection is declared after the world
    // and is dropped before it.
    engine::Connection c =
        lm.languageChanged.Connect([&] { heard.push_back(lm.GetData("txtSetting")); });
    lm.LoadLanguage(Language::DE);
    lm.LoadLanguage(Language::EN);
    EXPECT_EQ(heard, (std::vector<std::string>{"Einstellungen", "Settings"}));

    // A file that is missing falls back on English, still told once.
    TempDir res;
    // This folder holds English alone, so the request for Japanese below finds no file.
    std::filesystem::create_directories(res.Path() / "language");
    std::ofstream(res.Path() / "language" / "EN.json") << R"({"txtSetting":"Settings"})";
    TestWorld bare(res.Path().string());
    LanguageManager& fallback = bare.Make<LanguageManager>();
    int told = 0;
    engine::Connection d = fallback.languageChanged.Connect([&] { ++told; });
    fallback.LoadLanguage(Language::JA);
    // Two files are tried, the missing one and the English one, but listeners must hear of one
    // change.
    EXPECT_EQ(told, 1);
    EXPECT_EQ(fallback.GetData("txtSetting"), "Settings");
}

TEST(LanguageSignal, ANumberGoesWhereTheTextSaysOrAfterIt) {
    // A number replaces the first "{0}" and leaves a second one standing. Without a mark it
    // follows after a space, and an empty text becomes the bare number with no space before it.
    const struct {
        const char* text;
        int n;
        const char* shown;
    } rows[] = {{"{0} hits left", 3, "3 hits left"},
                {"Noch {0}", -1, "Noch -1"},
                {"Hits left", 12, "Hits left 12"},
                {"", 5, "5"},
                {"{0} and {0}", 2, "2 and {0}"}};
    for (const auto& row : rows)
        EXPECT_EQ(LanguageManager::WithNumber(row.n)(row.text), row.shown) << row.text;
}

namespace {
// The game from start-up to the home screen, without a window.
class HomeLanguages : public ::testing::Test {
  protected:
    HomeLanguages() {
        RegisterGameScenes(*w.engine);
        // An empty scene to switch to, which takes the home screen away and puts no labels in its
        // place.
        w.engine->RegisterScene("Bare", [](engine::Engine&) {});
        w.engine->LoadSceneNow(Scenes::SPLASH);
        w.Frames(3);
        w.engine->LoadSceneNow(Scenes::HOME);
        w.Frames(3);
    }
    // A language file as the game ships it, with the shop's reward put into its text.
    static nlohmann::json File(Language language) {
        std::ifstream in(std::string(GRAINFIT_RESOURCES) + "/language/" +
                         std::string(LanguageManager::Name(language)) + ".json");
        std::stringstream text;
        text << in.rdbuf();
        // A file that is missing or cannot be parsed becomes an empty object, so later lookups
        // fall back on their default and do not throw.
        nlohmann::json file =
            LanguageManager::ParseLenient(text.str()).value_or(nlohmann::json::object());
        // The shop's label shows this text with the reward in it, so the raw text from the file
        // would not match.
        if (file.contains("txtShopVideo"))
            file["txtShopVideo"] = LanguageManager::WithNumber(ShopManager::VIDEO_REWARD)(
                file.value("txtShopVideo", ""));
        return file;
    }
    TestWorld w;
};
}  // namespace

// Every label of the home screen and its panels, open or not: a keyed one shows its key's text in
// the new language, and none still shows a text of the language before that the new one words
// differently.
TEST_F(HomeLanguages, ChangingTheLanguageReTextsEveryLabelOfTheHomeScreenAndItsPanels) {
    PanelInfo& settings = *HomeManager::Instance().settings;
    // Steps are relative to the language before: they lead to positions 1, 2, 8, 10, 6 and 0
    // counted from English, so the last row ends where the test began.
    const struct {
        int step;
        Language language;
    } rows[] = {{1, Language::DE}, {1, Language::SP},  {6, Language::JA},
                {2, Language::CN}, {-4, Language::TR}, {-6, Language::EN}};
    Language before = Language::EN;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(LanguageManager::Name(row.language)));
        settings.ChangeLanguage(row.step);
        w.Frames(1);
        ASSERT_EQ(LanguageManager::Instance().currentLanguage, row.language);
        const nlohmann::json now = File(row.language), old = File(before);
        std::map<std::string, std::string>
            stale;  // an old text -> its key, where the new one differs
        // Texts that both languages word alike are left out, since a label showing one of them is
        // right either way.
        for (const auto& [key, value] : old.items())
            if (value.is_string() && now.value(key, "") != value)
                stale[value.get<std::string>()] = key;
        int keyed = 0;
        for (const engine::Text* t : w.engine->FindObjectsOfType<engine::Text>()) {
            const std::string& name = t->gameObject().Name();
            // Labels without a key have no expected text of their own; they are only checked
            // against the old language's texts below.
            if (!t->Key().empty()) {
                ++keyed;
                EXPECT_EQ(t->text, now.value(t->Key(), "")) << name << " (" << t->Key() << ")";
            }
            if (auto it = stale.find(t->text); it != stale.end() && !t->text.empty())
                ADD_FAILURE() << name << " still shows " << it->first << " (" << it->second << ")";
        }
        // A lower bound, because the checks in the loop would pass without testing anything if no
        // label carried a key.
        EXPECT_GE(keyed, 15) << "the mode buttons, the settings and the shop at least";
        // The panel shows the language under its own native name, which is compared apart from the
        // keyed texts.
        const engine::Text* name = w.engine->FindObjectOfType<PanelInfo>()->languageName;
        EXPECT_EQ(name->text, PanelInfo::NativeName(row.language));
        before = row.language;
    }
}

TEST_F(HomeLanguages, LabelsOfAScreenThatIsGoneAreNotTouchedByALaterChange) {
    w.engine->LoadSceneNow("Bare");
    w.Frames(2);
    // Checked before the next load, because a connection left behind would make that load write
    // into labels that no longer exist.
    EXPECT_TRUE(LanguageManager::Instance().languageChanged.Empty())
        << "every listener went with its screen";
    LanguageManager::Instance().LoadLanguage(Language::KR);
    w.Frames(1);
    // A home screen built after the change must start in the loaded language, without hearing a
    // signal for it.
    w.engine->LoadSceneNow(Scenes::HOME);
    w.Frames(3);
    const engine::GameObject* title = w.engine->Find("PlayButtonLabel");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetComponent<engine::Text>()->text, File(Language::KR).value("txtBasic", ""));
}

// The message dialog's buttons are the game's words in the language loaded when it opens, and
// without the game's words they still show a mark, never an empty pill.
TEST_F(HomeLanguages, TheMessageDialogsButtonsSpeakTheLoadedLanguage) {
    // Gives "(none)" when the label does not exist, so a dialog that failed to open shows up as a
    // wrong caption and not as a null pointer.
    auto caption = [&](const char* name) {
        const engine::GameObject* label = w.engine->Find(name);
        return label ? label->GetComponent<engine::Text>()->text : std::string("(none)");
    };
    for (const Language language : {Language::DE, Language::JA, Language::SP, Language::EN}) {
        SCOPED_TRACE(std::string(LanguageManager::Name(language)));
        // The language is loaded before the dialog opens, as the captions are those in force at
        // that moment.
        LanguageManager::Instance().LoadLanguage(language);
        const nlohmann::json file = File(language);
        w.dialog->Show("t", "x", engine::MessageDialog::Buttons::OkCancel);
        w.Frames(1);
        // The fallback "?" makes a key missing from the file fail the comparison, where an empty
        // default could match an empty caption.
        EXPECT_EQ(caption("DialogOkButtonLabel"), file.value("txtOk", "?"));
        EXPECT_EQ(caption("DialogCancelButtonLabel"), file.value("txtCancel", "?"));
        // Closes the dialog and lets a frame pass, so the next round opens a new one with its own
        // captions.
        w.dialog->AnswerCancel();
        w.Frames(1);
    }
    // Takes the game's words away, so the check mark and the cross expected below must come from
    // the dialog itself.
    w.dialog->SetCaptions({});
    w.dialog->Show("t", "x", engine::MessageDialog::Buttons::OkCancel);
    w.Frames(1);
    EXPECT_EQ(caption("DialogOkButtonLabel"), "\u2713");
    EXPECT_EQ(caption("DialogCancelButtonLabel"), "\u2715");
    w.dialog->AnswerOk();
}
