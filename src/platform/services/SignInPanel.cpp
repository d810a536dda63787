/*
 * Builds the name-entry dialog in code and turns whatever ends it into one callback.
 * ShowSignInPanel creates a root object that survives scene loads, puts a SignInPrompt on it and
 * wires the text field and both buttons to that component. Submit passes a non-blank name on to
 * Finish, Cancel and Escape reach Finish with nullopt, and destruction by another route answers
 * from OnDestroy. The root's name doubles as the open flag: SignInPanelOpen and the replacement of
 * an older panel both look it up.
 */
#include "platform/services/SignInPanel.h"

#include "platform/engine/Engine.h"
#include "platform/render/Canvas.h"
#include "platform/render/Renderable.h"
#include "platform/render/TextField.h"
#include "platform/render/UiBuild.h"

namespace engine {

namespace {
constexpr const char* PANEL = "SignInPanel";
constexpr Color INK = Color::Rgb255(58, 46, 120);
constexpr Color SOFT_INK = Color::Rgb255(96, 88, 130);
constexpr Color OK = Color::Rgb255(76, 190, 120);
constexpr Color CANCEL = Color::Rgb255(235, 110, 110);
constexpr Color FIELD = Color::Rgb255(236, 232, 252);
constexpr Color FIELD_TEXT = Color::Rgb255(255, 248, 232);
constexpr Color PLACEHOLDER = Color::Rgb255(170, 160, 220);

// Holds the answer, so it is given exactly once, whichever way the panel ends.
class SignInPrompt : public Component {
public:
    std::function<void(std::optional<std::string>)> answer;
    TextField* field = nullptr;
    Text* hint = nullptr;  // turns red when the name is missing

    // Only spaces and tabs count as blank here: " \t" is refused, while " Ann " passes with its
    // spaces, since trimming is left to the receiver.
    void Submit() {
        if (!field) return;
        const std::string& name = field->text;
        const bool blank = name.find_first_not_of(" \t") == std::string::npos;
        if (blank) {
            // Stays open: an empty name is not an answer.
            if (hint) hint->color = CANCEL;
            field->Focus();
            return;
        }
        Finish(name);
    }
    // A null `answer` marks a prompt that has already answered, so a second call returns at once.
    // The callback is moved to a local and cleared before Destroy, so OnDestroy finds nothing left
    // to send.
    void Finish(std::optional<std::string> name) {
        if (!answer) return;
        auto done = std::move(answer);
        // A moved-from std::function is in an unspecified state; the explicit null makes the later
        // tests of `answer` reliable.
        answer = nullptr;
        engine().Destroy(gameObject());
        done(std::move(name));
    }

protected:
    void Update() override {
        // Answered next frame: a dialog the answer opens must not see this same Escape.
        if (engine().GetInput().GetKeyDown(Key::Escape))
            engine().Post(WhileAlive([this] { Finish(std::nullopt); }));
    }
    // Covers ends that bypass Finish, such as ShowSignInPanel replacing an older panel: the
    // waiting caller still hears nullopt.
    void OnDestroy() override {
        if (answer) {
            auto done = std::move(answer);
            answer = nullptr;
            done(std::nullopt);
        }
    }
};

Button& PillButton(Engine& e, GameObject& parent, const char* name, const std::string& caption, Vec3 pos,
                   Color tint, std::function<void()> click) {
    Button& b = ui::AddButton(e, &parent, name, pos, {230, 88}, "button_pill", tint, std::move(click));
    Text& t = ui::AddLabel(e, &b.gameObject(), std::string(name) + "Label", caption, {0, 2, 0}, 36, {200, 60});
    t.shadow = Color{0, 0, 0, 0.25f};
    return b;
}
}  // namespace

void ShowSignInPanel(Engine& e, SignInTexts texts, std::function<void(std::optional<std::string>)> answer) {
    if (GameObject* old = e.Find(PANEL)) e.Destroy(*old);
    GameObject& root = e.CreateObject(PANEL);
    e.DontDestroyOnLoad(root);
    root.AddComponent<Canvas>().sortOrder = 950;  // under the message dialog, over every screen
    auto& prompt = root.AddComponent<SignInPrompt>();
    prompt.answer = std::move(answer);

    GameObject& shade = e.CreateObject("SignInShade", &root);
    auto& dim = shade.AddComponent<Sprite>("white");
    dim.size = Vec2{720, 1280};
    dim.color = {0.03f, 0.02f, 0.08f, 0.65f};
    shade.AddComponent<Panel>();

    GameObject& box = ui::AddSprite(e, &root, "SignInBody", "panel", {0, 80, 0}, {620, 520});
    ui::AddSprite(e, &box, "SignInIcon", "icon_person", {0, 190, 0}, {72, 72}, INK);
    ui::AddLabel(e, &box, "SignInTitle", texts.title, {0, 115, 0}, 50, {520, 66}, INK);
    Text& hint = ui::AddLabel(e, &box, "SignInHint", texts.hint, {0, 55, 0}, 28, {520, 44}, SOFT_INK);
    hint.bold = false;
    prompt.hint = &hint;

    GameObject& fieldObj = ui::AddSprite(e, &box, "SignInNameField", "panel_dark", {0, -30, 0}, {500, 92}, FIELD);
    auto& field = fieldObj.AddComponent<TextField>();
    field.size = {500, 92};
    // Equals MAX_NAME_CODEPOINTS in SocialSdk.cpp, above which CleanName refuses a name; change
    // both together.
    field.maxCodepoints = 32;
    field.placeholder = texts.placeholder;
    Text& shown = ui::AddLabel(e, &fieldObj, "SignInNameLabel", "", {0, 0, 0}, 38, {450, 60}, FIELD_TEXT);
    shown.bold = false;
    field.placeholderColor = PLACEHOLDER;
    field.display = &shown;
    // This lambda and the button handlers hold a plain reference to the prompt, so they must not
    // run once the root is gone.
    field.onSubmit = [&prompt] { prompt.Submit(); };
    prompt.field = &field;

    // The button centres lie 270 apart and each is 230 wide, which leaves a gap of 40.
    PillButton(e, box, "SignInCancelButton", texts.cancel, {-135, -170, 0}, CANCEL,
               [&prompt] { prompt.Finish(std::nullopt); });
    PillButton(e, box, "SignInButton", texts.signIn, {135, -170, 0}, OK, [&prompt] { prompt.Submit(); });
    field.Focus();
    box.SetLocalScale({0.85f, 0.85f, 1});
    // Grows from 85% to full size; ignoring the time scale lets it open while the game is paused.
    e.Tweens().Scale(box, {1, 1, 1}, 0.15).SetEase(Ease::OutBack).SetIgnoreTimeScale(true);
}

bool SignInPanelOpen(const Engine& engine) { return engine.Find(PANEL) != nullptr; }

}  // namespace engine
