// JSON text of an array through a wrapper object with the single member "Items".
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/services/JsonRead.h"
#include "platform/services/Log.h"

class JsonHelper {
public:
    // The wrapper's items; empty (and logged) when the text is not such a wrapper, and an item that
    // does not read is left out (and logged).
    template <class T>
    static std::vector<T> FromJson(const std::string& json);
    template <class T>
    static std::string ToJson(const std::vector<T>& array, bool prettyPrint = false);
};

template <class T>
std::vector<T> JsonHelper::FromJson(const std::string& json) {
    // Wrapper, array and a record are three levels; nothing stored is nested much deeper.
    std::string why;
    const auto doc = engine::JsonRead::Parse(json, 8, why).value_or(nlohmann::json());
    if (!doc.is_object() || !doc.contains("Items") || !doc["Items"].is_array()) {
        engine::Log::Error("JsonHelper: text is not an Items wrapper" + (why.empty() ? "" : " (" + why + ")"));
        return {};
    }
    // One unreadable item is left out; the others still count.
    std::vector<T> items;
    std::size_t skipped = 0;
    std::string firstError;
    for (const auto& item : doc["Items"]) {
        try {
            items.push_back(item.template get<T>());
        } catch (const nlohmann::json::exception& e) {
            if (!skipped++) firstError = e.what();
        }
    }
    if (skipped)
        engine::Log::Error("JsonHelper: " + std::to_string(skipped) + " items do not read (" + firstError + "); left out");
    return items;
}

template <class T>
std::string JsonHelper::ToJson(const std::vector<T>& array, bool prettyPrint) {
    nlohmann::ordered_json wrapper;
    wrapper["Items"] = nlohmann::json(array);
    // Invalid UTF-8 in a text shows as U+FFFD instead of throwing.
    return wrapper.dump(prettyPrint ? 4 : -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
