// The native message dialog: a modal in-game dialog with a title, a text and OK or OK and Cancel.
// Each action is called at most once; for an OK-only dialog Cancel is the OK action. A dialog shown
// while another is open waits for it. The buttons' captions come from the game, in its language.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "platform/engine/GameObject.h"

namespace engine {

class Engine;

class MessageDialog {
public:
    enum class Buttons { Ok, OkCancel };
    struct Request {
        std::string title, text;
        Buttons buttons = Buttons::Ok;
        std::function<void()> onOk, onCancel;
    };
    struct Captions {
        std::string ok, cancel;
    };

    explicit MessageDialog(Engine& engine) : engine(engine) {}
    void Show(std::string title, std::string text, Buttons buttons, std::function<void()> onOk = {},
              std::function<void()> onCancel = {});
    // Asked for the buttons' captions each time a dialog opens; an empty caption shows a mark.
    void SetCaptions(std::function<Captions()> source) { captions = std::move(source); }
    const Request* Current() const { return current ? &*current : nullptr; }
    // Answers the open dialog as the player would; false when none is open.
    bool AnswerOk();
    bool AnswerCancel();

private:
    void Open();
    void Close(bool ok);
    void Build();

    Engine& engine;
    std::optional<Request> current;
    std::deque<Request> waiting;
    std::function<Captions()> captions;
    ObjectId root = 0;
};

}  // namespace engine
