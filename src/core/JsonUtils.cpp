#include "core/JsonUtils.h"

#include "platform/engine/Engine.h"
#include "platform/services/Resources.h"
#include "platform/services/Services.h"

std::optional<std::string> JsonUtils::ParserContentDataToText(const std::string& txtFile) {
    auto& services = engine::Engine::Current().GetServices();
    if (!services.resources) return std::nullopt;
    return services.resources->LoadText(txtFile);
}
