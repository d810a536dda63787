// Text resources of the app.
#pragma once

#include <optional>
#include <string>

class JsonUtils {
public:
    // The text of the resource at `txtFile` ("level/level3"); nothing (and a log line naming it) when there is none.
    static std::optional<std::string> ParserContentDataToText(const std::string& txtFile);
};
