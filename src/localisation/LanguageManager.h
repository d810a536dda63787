// The text service: loads the language file chosen at start-up and gives each caption by key.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/VantroSingleton.h"
#include "platform/engine/Signal.h"
#include "platform/render/Renderable.h"
#include "platform/render/TextSource.h"

class LanguageManager : public VantroGame::VantroSingleton<LanguageManager>,
                        public engine::TextSource {
public:
    enum class Language { TR = 0, EN = 1, CN = 2, DE = 3, FR = 4, JA = 5, KR = 6, PT = 7, SP = 8, VN = 9, IT = 10 };

    Language currentLanguage = Language::EN;
    nlohmann::json data = nlohmann::json::object();
    std::string loadedFile;  // the name of the file whose texts are in data, empty when none

    // Raised once after each LoadLanguage, when the new texts are in place.
    engine::Signal<> languageChanged;

    // Loads language/{name}; a missing or unreadable file logs and falls back on English.
    void LoadLanguage(Language language);
    // The text for `field`; empty when the file lacks it.
    std::string GetData(std::string_view field) const;
    std::string Lookup(std::string_view key) const override { return GetData(key); }
    engine::Signal<>& Changed() override { return languageChanged; }

    // Makes `label` show the text for `key` in the loaded language, now and after every change.
    static engine::Text& Keyed(engine::Text& label, std::string key,
                               engine::Text::Format format = {});
    // A format that puts `n` where a text says "{0}", or after it when it does not say.
    static engine::Text::Format WithNumber(int n);
    static std::string JSONClearify(const nlohmann::json& obj);

    static std::string_view Name(Language language);
    static std::optional<Language> FromName(std::string_view name);  // "SP", case-insensitive
    // The language for a device locale such as "es_ES.UTF-8"; EN for anything not in the table.
    static Language FromDeviceLocale(std::string_view locale);
    // Parses leniently: comments allowed, and of repeated keys the first one counts. Values nested
    // more than 16 deep are dropped.
    static std::optional<nlohmann::json> ParseLenient(const std::string& text);

private:
    void LoadFile(Language language);
};
