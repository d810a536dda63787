/*
 * Turns a language name or device locale into a Language, loads that language's JSON texts and
 * looks captions up in them. LoadLanguage has LoadFile replace data, then raises languageChanged,
 * so listeners already find the new texts. Keyed labels take this singleton as their text source.
 * Until a load succeeds, data is an empty object and lookups give empty strings.
 */
#include "localisation/LanguageManager.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "core/JsonUtils.h"
#include "platform/services/JsonRead.h"
#include "platform/services/Log.h"

namespace {
constexpr int MAX_DEPTH = 16;
// Indexed by the enum's value, so the order must match Language in the header; a new name also
// needs the loop bound in FromName raised.
constexpr std::string_view NAMES[] = {"TR", "EN", "CN", "DE", "FR", "JA", "KR", "PT", "SP", "VN", "IT"};

std::string Lower(std::string_view s) {
    std::string out(s);
    // tolower is defined only for unsigned char values and EOF, so UTF-8 bytes must not reach it
    // as negative chars.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}
}  // namespace

std::string_view LanguageManager::Name(Language language) { return NAMES[static_cast<int>(language)]; }

std::optional<LanguageManager::Language> LanguageManager::FromName(std::string_view name) {
    for (int i = 0; i < 11; ++i)
        if (Lower(NAMES[i]) == Lower(name)) return static_cast<Language>(i);
    return std::nullopt;
}

LanguageManager::Language LanguageManager::FromDeviceLocale(std::string_view locale) {
    const std::string l = Lower(locale);
    // "es_ES.UTF-8" splits into lang "es" and rest "es.utf-8", and so gives SP. Without a
    // separator cut is npos, and substr takes the whole string as lang.
    const std::size_t cut = l.find_first_of("_-.@");
    const std::string lang = l.substr(0, cut);
    const std::string rest = cut == std::string::npos ? "" : l.substr(cut + 1);
    if (lang == "zh") {
        // Only plain Chinese has a language file; the simplified and traditional variants read as English.
        const bool variant = rest.rfind("cn", 0) == 0 || rest.rfind("sg", 0) == 0 || rest.rfind("hans", 0) == 0 ||
                             rest.rfind("tw", 0) == 0 || rest.rfind("hk", 0) == 0 || rest.rfind("mo", 0) == 0 ||
                             rest.rfind("hant", 0) == 0;
        return variant ? Language::EN : Language::CN;
    }
    static constexpr std::pair<std::string_view, Language> TABLE[] = {
        {"fr", Language::FR}, {"de", Language::DE}, {"it", Language::IT}, {"ja", Language::JA},
        {"ko", Language::KR}, {"pt", Language::PT}, {"es", Language::SP}, {"tr", Language::TR},
        {"vi", Language::VN}};
    for (const auto& [code, language] : TABLE)
        if (lang == code) return language;
    return Language::EN;
}

std::optional<nlohmann::json> LanguageManager::ParseLenient(const std::string& text) {
    std::set<std::string> seen;
    auto firstKeyWins = [&seen](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        // Texts are flat; anything nested deeper is dropped, so showing a value never recurses far.
        if (depth > MAX_DEPTH) return false;
        // Returning false for a key drops it with its value. In {"a":1,"a":2} the second insert
        // fails, so "a" stays 1. Repeats inside nested objects are not checked.
        if (event == nlohmann::json::parse_event_t::key && depth == 1 && parsed.is_string())
            return seen.insert(parsed.get<std::string>()).second;
        return true;
    };
    // The last two arguments turn exceptions off and comments on, so bad text comes back as a
    // discarded value.
    auto doc = nlohmann::json::parse(text, firstKeyWins, false, true);
    if (doc.is_discarded()) return std::nullopt;
    return doc;
}

void LanguageManager::LoadLanguage(Language language) {
    LoadFile(language);
    // Raised here and not in LoadFile, which runs twice when it falls back on English; listeners
    // still hear one signal.
    languageChanged();
}

void LanguageManager::LoadFile(Language language) {
    currentLanguage = language;
    const std::string path = "language/" + std::string(Name(language));
    const auto text = JsonUtils::ParserContentDataToText(path);
    auto parsed = text ? ParseLenient(*text) : std::nullopt;
    if (parsed && parsed->is_object()) {
        data = std::move(*parsed);
        loadedFile = Name(language);
        return;
    }
    engine::Log::Error("Language file " + path + (text ? " does not parse as a JSON object" : " is missing") +
                       (language == Language::EN ? "; texts will be empty" : "; using English"));
    // Cleared first, so a failed load leaves no texts of the former language. A failing English
    // file ends here instead of calling itself again.
    data = nlohmann::json::object();
    loadedFile.clear();
    if (language != Language::EN) {
        LoadFile(Language::EN);
        // The nested call set EN. With a missing FR file, currentLanguage ends as FR while
        // loadedFile is "EN".
        currentLanguage = language;
    }
}

std::string LanguageManager::GetData(std::string_view field) const {
    if (!data.is_object()) return {};
    auto it = data.find(std::string(field));
    return it == data.end() ? std::string() : JSONClearify(*it);
}

std::string LanguageManager::JSONClearify(const nlohmann::json& obj) {
    // A text is shown as written, not as its escaped JSON form, so a line break stays a line break.
    std::string out = obj.is_string() ? obj.get<std::string>() : engine::JsonRead::Dump(obj);
    // Removes double quotes inside the text as well, not just the outer pair.
    std::erase(out, '"');
    return out;
}

engine::Text& LanguageManager::Keyed(engine::Text& label, std::string key,
                                     engine::Text::Format format) {
    label.Translate(std::move(key), Instance(), std::move(format));
    return label;
}

engine::Text::Format LanguageManager::WithNumber(int n) {
    // With n = 20, "+{0}" gives "+20", "Diamonds" gives "Diamonds 20" and an empty text gives
    // "20". Only the first "{0}" is replaced.
    return [n](std::string text) {
        const std::string number = std::to_string(n);
        if (const auto at = text.find("{0}"); at != std::string::npos)
            return text.replace(at, 3, number);
        return text.empty() ? number : text + " " + number;
    };
}
