/*
 * Shows modal message dialogs one at a time and runs the action the player chose. Show puts each
 * request in a queue; Open moves the oldest into `current` and Build makes its objects from it.
 * Button clicks and the Answer methods all end in Close, which clears `current`, destroys the
 * objects, runs the action and opens the next request. `current` therefore decides whether a new
 * request opens at once or waits.
 */
#include "platform/services/MessageDialog.h"

#include "platform/engine/Engine.h"
#include "platform/render/Canvas.h"
#include "platform/render/Renderable.h"
#include "platform/render/UiBuild.h"

namespace engine {

namespace {
constexpr Color TITLE = Color::Rgb255(58, 46, 120);
constexpr Color BODY = Color::Rgb255(70, 64, 100);
constexpr Color OK = Color::Rgb255(76, 190, 120);
constexpr Color CANCEL = Color::Rgb255(235, 110, 110);

// Shown when the game gave no caption: marks any player reads.
constexpr const char* OK_MARK = "\u2713";
constexpr const char* CANCEL_MARK = "\u2715";

GameObject& AddButton(Engine& e, GameObject& parent, const char* name, const std::string& caption,
                      Vec3 pos, Color tint, std::function<void()> click) {
    Button& b = ui::AddButton(e, &parent, name, pos, {220, 84}, "button_pill", tint, std::move(click));
    Text& t = ui::AddLabel(e, &b.gameObject(), std::string(name) + "Label", caption, {0, 0, 0}, 36, {190, 60});
    t.shadow = Color{0, 0, 0, 0.25f};
    return b.gameObject();
}
}  // namespace

void MessageDialog::Show(std::string title, std::string text, Buttons buttons, std::function<void()> onOk,
                         std::function<void()> onCancel) {
    Request r{std::move(title), std::move(text), buttons, std::move(onOk), std::move(onCancel)};
    // With one button both answers must lead to the same action, so AnswerCancel on such a dialog
    // still runs onOk.
    if (buttons == Buttons::Ok) r.onCancel = r.onOk;
    waiting.push_back(std::move(r));
    if (!current) Open();
}

// Call only while `current` is empty, as Show and Close check first: an open request would be
// overwritten and its action lost.
void MessageDialog::Open() {
    if (waiting.empty()) return;
    current = std::move(waiting.front());
    waiting.pop_front();
    // A modal dialog takes the keyboard from any text field, so Enter answers it.
    engine.GetInput().SetTextFocus(0);
    Build();
}

void MessageDialog::Build() {
    GameObject& rootObj = engine.CreateObject("MessageDialog");
    // If a scene load took the objects, `current` would stay set with no button left to answer it,
    // and later dialogs would keep waiting.
    engine.DontDestroyOnLoad(rootObj);
    root = rootObj.Id();
    rootObj.AddComponent<Canvas>().sortOrder = 1000;

    GameObject& shade = engine.CreateObject("DialogShade", &rootObj);
    auto& dim = shade.AddComponent<Sprite>("white");
    dim.size = Vec2{720, 1280};
    dim.color = {0.03f, 0.02f, 0.08f, 0.6f};
    shade.AddComponent<Panel>();

    GameObject& box = engine.CreateObject("DialogPanel", &rootObj);
    auto& panel = box.AddComponent<Sprite>("panel");
    panel.size = Vec2{600, 440};

    GameObject& title = engine.CreateObject("DialogTitle", &box);
    title.SetLocalPosition({0, 150, 0});
    auto& tt = title.AddComponent<Text>();
    tt.text = current->title;
    tt.fontSize = 44;
    tt.box = {520, 64};
    tt.color = TITLE;

    GameObject& body = engine.CreateObject("DialogText", &box);
    body.SetLocalPosition({0, 30, 0});
    auto& bt = body.AddComponent<Text>();
    bt.text = current->text;
    bt.fontSize = 32;
    bt.box = {520, 160};
    bt.bold = false;
    bt.color = BODY;

    Captions words = captions ? captions() : Captions{};
    if (words.ok.empty()) words.ok = OK_MARK;
    if (words.cancel.empty()) words.cancel = CANCEL_MARK;
    if (current->buttons == Buttons::OkCancel) {
        // The two buttons stand 260 apart and are 220 wide, which leaves a gap of 40; a lone OK
        // button sits in the middle.
        AddButton(engine, box, "DialogCancelButton", words.cancel, {-130, -140, 0}, CANCEL,
                  [this] { Close(false); });
        AddButton(engine, box, "DialogOkButton", words.ok, {130, -140, 0}, OK,
                  [this] { Close(true); });
    } else {
        AddButton(engine, box, "DialogOkButton", words.ok, {0, -140, 0}, OK,
                  [this] { Close(true); });
    }
    box.SetLocalScale({0.85f, 0.85f, 1});
    // Runs on unscaled time, so the dialog still grows to full size while the game is paused.
    engine.Tweens().Scale(box, {1, 1, 1}, 0.15).SetEase(Ease::OutBack).SetIgnoreTimeScale(true);
}

void MessageDialog::Close(bool ok) {
    if (!current) return;
    // Take the request first: the action may show the next dialog.
    Request done = std::move(*current);
    current.reset();
    // Looked up by id, so a root that is already gone is skipped.
    if (GameObject* r = engine.Resolve(root)) engine.Destroy(*r);
    root = 0;
    const auto& action = ok ? done.onOk : done.onCancel;
    if (action) action();
    // If the action called Show, a dialog is already open here: the oldest one waiting, not
    // necessarily the one just shown.
    if (!current) Open();
}

bool MessageDialog::AnswerOk() {
    if (!current) return false;
    Close(true);
    return true;
}

bool MessageDialog::AnswerCancel() {
    if (!current) return false;
    Close(false);
    return true;
}

}  // namespace engine
