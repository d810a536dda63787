// The social-login stand-in's own screen: asks for the display name other players will see.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace engine {

class Engine;

struct SignInTexts {
    std::string title, hint, placeholder, signIn, cancel;
};

// Shows the panel above everything and keeps it across scene loads; `answer` gets the name typed,
// or nullopt when the player cancels (also by Escape, or when the panel goes away unanswered).
void ShowSignInPanel(Engine& engine, SignInTexts texts, std::function<void(std::optional<std::string>)> answer);
// Whether the panel is up, so screens leave their keys alone meanwhile.
bool SignInPanelOpen(const Engine& engine);

}  // namespace engine
