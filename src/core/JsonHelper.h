// JSON text of an array through a wrapper object with the single member "Items".
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/services/Log.h"

class JsonHelper {
public:
    // The wrapper's items; empty (and logged) when the text is not such a wrapper.
    template <class T>
    static std::vector<T> FromJson(const std::string& json);
    template <class T>
    static std::string ToJson(const std::vector<T>& array, bool prettyPrint = false);
};

template <class T>
std::vector<T> JsonHelper::FromJson(const std::string& json) {
    const auto doc = nlohmann::json::parse(json, nullptr, false);
    if (!doc.is_object() || !doc.contains("Items") || !doc["Items"].is_array()) {
        engine::Log::Error("JsonHelper: text is not an Items wrapper");
        return {};
    }
    try {
        return doc["Items"].get<std::vector<T>>();
    } catch (const nlohmann::json::exception& e) {
        engine::Log::Error(std::string("JsonHelper: items do not read: ") + e.what());
        return {};
    }
}

template <class T>
std::string JsonHelper::ToJson(const std::vector<T>& array, bool prettyPrint) {
    nlohmann::ordered_json wrapper;
    wrapper["Items"] = nlohmann::json(array);
    // Texts from outside may hold invalid UTF-8: replaced, never thrown on.
    return wrapper.dump(prettyPrint ? 4 : -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
