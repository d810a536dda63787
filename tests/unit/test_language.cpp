/*
 * Checks how a device locale picks a language, that the eleven language files cover the listed
 * keys, and how loading copes with odd, broken or absent JSON. The tests that load texts follow
 * one path: a TestWorld supplies the resources folder, LoadLanguage reads a file from it, GetData
 * gives the texts, and loadedFile tells which file they came from. The file coverage test uses the
 * world's default resources, while the later ones write small files into a temporary folder, so
 * their results do not hang on the real translations.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "localisation/LanguageManager.h"
#include "unit/TestWorld.h"

using Language = LanguageManager::Language;

TEST(LanguageChoice, DeviceLocaleTable) {
    // Both separators are covered, as in "fr_CA" and "de-AT", and the region is ignored there.
    // Chinese differs: bare "zh" gives CN, but with a region or script, as in "zh_CN" or
    // "zh-Hans", it gives EN. Unlisted languages, "C" and the empty locale also end at EN.
    const std::pair<const char*, Language> rows[] = {
        {"es_ES.UTF-8", Language::SP}, {"es", Language::SP},      {"fr_CA", Language::FR}, {"de-AT", Language::DE},
        {"it_IT", Language::IT},       {"ja_JP", Language::JA},   {"ko_KR", Language::KR}, {"pt_BR", Language::PT},
        {"tr_TR", Language::TR},       {"vi_VN", Language::VN},   {"zh", Language::CN},    {"zh_CN", Language::EN},
        {"zh-Hans", Language::EN},     {"zh_TW", Language::EN},   {"nl_NL", Language::EN}, {"ca_ES", Language::EN},
        {"ru_RU", Language::EN},       {"ar", Language::EN},      {"", Language::EN},      {"C", Language::EN},
    };
    for (const auto& [locale, expected] : rows)
        EXPECT_EQ(LanguageManager::FromDeviceLocale(locale), expected) << locale;
}

TEST(LanguageFiles, EveryLanguageHasEveryKeyTranslated) {
    const char* keys[] = {"txtBasic",     "txtClassic",  "txtChallenge",      "txtSetting",        "txtNewGame",
                          "txtScore",     "txtNoMoves",  "txtHelpChange",     "txtContinue",       "txtQuestionChange",
                          "txtLevelCompleted", "txtBack", "txtNextLevel",    "txtEndLevel",
                          "txtStoreReadOnly", "txtNice",    "txtGood",           "txtGreat",          "txtSuper",
                          "txtFantastic", "txtYouGotIt", "txtNewBest",       "txtHitsLeft",       "txtGetReward",
                          "txtTutorial1", "txtTutorial2", "txtTutorial3", "txtVideoWatch",    "txtVideoThanks",
                          "txtVideoPlayNow", "txtVideoTest", "txtVideoTagline",
                          "txtShop", "txtWatchVideo", "txtShopVideo", "txtSound", "txtMusic",
                          "txtLanguage", "txtFullScreen", "txtOn", "txtOff", "txtQuitQuestion",
                          "txtMessage", "txtOk", "txtLoginCancelled", "txtLoginFailed", "txtNoVideo",
                          "txtShopVideoQuestion", "txtStoreReadOnlyNew", "txtRateTitle"};
    // Words that several languages write as English does.
    const std::set<std::string> shared = {"txtOk"};
    // Texts whose number the game fills in, so no language may write it out.
    const char* numbered[] = {"txtHitsLeft", "txtShopVideo", "txtShopVideoQuestion"};
    TestWorld w;
    LanguageManager& lm = w.Make<LanguageManager>();
    // English is loaded first and its texts copied, because each later LoadLanguage changes what
    // GetData returns and the comparison needs both.
    lm.LoadLanguage(Language::EN);
    std::map<std::string, std::string> english;
    for (const char* k : keys) english[k] = lm.GetData(k);
    // The languages are reached by number, 0 to 10, so one numbered 11 or higher goes unchecked
    // until this bound is raised.
    for (int i = 0; i < 11; ++i) {
        const auto lang = static_cast<Language>(i);
        // A new capture for each language, so a logged line is blamed on the load that caused it.
        LogCapture log;
        lm.LoadLanguage(lang);
        // A fallback would leave "EN" here, so this catches a file that failed to load even if its
        // keys then look filled.
        EXPECT_EQ(lm.loadedFile, LanguageManager::Name(lang));
        EXPECT_TRUE(log.lines.empty()) << LanguageManager::Name(lang);
        for (const char* k : keys) {
            EXPECT_FALSE(lm.GetData(k).empty()) << LanguageManager::Name(lang) << " " << k;
            if (lang != Language::EN && !shared.contains(k)) {
                EXPECT_NE(lm.GetData(k), english[k]) << LanguageManager::Name(lang) << " " << k;
            }
        }
        for (const char* k : numbered)
            EXPECT_NE(lm.GetData(k).find("{0}"), std::string::npos)
                << LanguageManager::Name(lang) << " " << k;
    }
}

namespace {
// A resources folder holding one language file with the given text.
struct OneLanguage {
    explicit OneLanguage(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(dir.Path() / "language");
        // The unnamed stream closes at the end of this statement, so the text is on disk before a
        // test loads it.
        std::ofstream(dir.Path() / "language" / (name + ".json")) << text;
    }
    TempDir dir;
};
}  // namespace

TEST(LanguageManagerTest, LookupClearifiesAndMissesGiveEmptyText) {
    // The JSON escapes are undone first: txtA holds say "hi" with quotes, and the lookup then
    // drops the quotes. The line break in txtB survives.
    OneLanguage res("EN", R"({"txtA":"say \"hi\"","txtN":12,"txtB":"two\nlines","txtD":"first","txtD":"second"})");
    TestWorld w(res.dir.Path().string());
    LanguageManager& lm = w.Make<LanguageManager>();
    lm.LoadLanguage(Language::EN);
    EXPECT_EQ(lm.GetData("txtA"), "say hi");
    EXPECT_EQ(lm.GetData("txtN"), "12");
    EXPECT_EQ(lm.GetData("txtB"), "two\nlines");
    // With a key given twice the first value stays; simply overwriting while reading would give
    // "second".
    EXPECT_EQ(lm.GetData("txtD"), "first");
    EXPECT_EQ(lm.GetData("txtMissing"), "");
}

TEST(LanguageManagerTest, BrokenOrMissingFileFallsBackOnEnglish) {
    OneLanguage res("EN", R"({"txtNewGame":"New Game"})");
    // The text stops inside a string, so FR exists but cannot be parsed. DE is not written at all,
    // and both must end in the same fallback.
    std::ofstream(res.dir.Path() / "language" / "FR.json") << "{\"txtNewGame\": \"Nouv";
    TestWorld w(res.dir.Path().string());
    LanguageManager& lm = w.Make<LanguageManager>();
    for (Language l : {Language::FR, Language::DE}) {
        LogCapture log;
        lm.LoadLanguage(l);
        EXPECT_EQ(lm.GetData("txtNewGame"), "New Game");
        EXPECT_EQ(lm.loadedFile, "EN");
        // The requested language is kept even though the texts are English, so currentLanguage and
        // loadedFile may differ.
        EXPECT_EQ(lm.currentLanguage, l);
        EXPECT_TRUE(log.Contains("using English"));
    }
}

// Values that are not texts still show as something, and nesting too deep to show is dropped.
TEST(LanguageManagerTest, ValuesOfOtherTypesAndDeepNesting) {
    // Forty arrays inside one another, 80 characters if written out whole; a result under 40 shows
    // that the nesting was cut.
    const std::string deep = std::string(40, '[') + std::string(40, ']');
    OneLanguage res("EN", R"({"txtB":true,"txtNull":null,"txtArr":["a",1],"txtDeep":)" + deep +
                              R"(,"txtBig":1e300,"txtAfter":"still here"})");
    TestWorld w(res.dir.Path().string());
    LanguageManager& lm = w.Make<LanguageManager>();
    lm.LoadLanguage(Language::EN);
    EXPECT_EQ(lm.loadedFile, "EN");
    EXPECT_EQ(lm.GetData("txtB"), "true");
    EXPECT_EQ(lm.GetData("txtNull"), "null");
    EXPECT_EQ(lm.GetData("txtArr"), "[a,1]");
    // This key comes after the deep value, so finding it shows that reading went on at the right
    // place.
    EXPECT_EQ(lm.GetData("txtAfter"), "still here");
    EXPECT_LT(lm.GetData("txtDeep").size(), 40u) << "cut at the nesting limit";
    EXPECT_EQ(lm.GetData("txtBig"), "1e+300");
}

TEST(LanguageManagerTest, NoEnglishEitherGivesEmptyTexts) {
    // With no language folder here, both the Korean file and the English fallback are missing.
    TempDir empty;
    TestWorld w(empty.Path().string());
    LogCapture log;
    LanguageManager& lm = w.Make<LanguageManager>();
    lm.LoadLanguage(Language::KR);
    EXPECT_EQ(lm.GetData("txtNewGame"), "");
    EXPECT_EQ(lm.loadedFile, "");
    EXPECT_TRUE(log.Contains("texts will be empty"));
}
