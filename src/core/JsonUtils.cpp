#include "core/JsonUtils.h"

#include "platform/engine/Engine.h"
#include "platform/services/Log.h"
#include "platform/services/Resources.h"
#include "platform/services/Services.h"

std::optional<std::string> JsonUtils::ParserContentDataToText(const std::string& txtFile) {
    auto& services = engine::Engine::Current().GetServices();
    if (!services.resources) return std::nullopt;
    auto text = services.resources->LoadText(txtFile);
    // Every caller needs its file: a missing one is a fault of the installation, so say which.
    if (!text) engine::Log::Error("Resource " + txtFile + " is missing or unreadable in " + services.resources->Root().string());
    return text;
}
