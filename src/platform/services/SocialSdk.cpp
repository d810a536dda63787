#include "platform/services/SocialSdk.h"

#include "platform/engine/Engine.h"

namespace engine {

void SocialSdk::Init(std::function<void()> onInit, std::function<void(bool)> onHideGame) {
    hideHook = std::move(onHideGame);
    engine.Post([this, onInit = std::move(onInit)] {
        initialized = true;
        if (onInit) onInit();
    });
}

void SocialSdk::SetGameShown(bool shown) {
    if (hideHook) hideHook(shown);
}

}  // namespace engine
