// The browser's typing for the game's text fields: a hidden input of the page, which a phone opens
// its on-screen keyboard (or an input method) for. Only the browser build has it (services/web).
#pragma once

namespace engine {
class Engine;
}

namespace engine::web {

// Focuses the page's hidden input while a text field has the focus, and lets it go otherwise.
void ShowTextEntry(bool on);
// Hands what was typed into the hidden input since the last call to the engine as key and text
// input; the input losing its focus takes it from the field. True when anything came.
bool PassTextEntry(Engine& e);

}  // namespace engine::web
