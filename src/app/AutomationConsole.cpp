/*
 * Drives the game from text lines, one command a line, and answers each with one line of JSON. Run
 * reads the lines, RunLine prints the answer, ExecuteSafely turns an exception into a failed
 * answer and Execute picks the handler. Commands that act on the game queue an input or make a
 * change and then run a frame or two through Frames, so the answer comes after the game had a
 * chance to react. Within this class game time moves only in Frames. Objects are found by name in
 * the active hierarchy, and a frame may destroy them, so ids are kept across frames instead of
 * pointers.
 */
#include "app/AutomationConsole.h"

#include <charconv>
#include <cmath>
#include <istream>
#include <ostream>
#include <sstream>

#include "core/DataManager.h"
#include "core/StateSource.h"
#include "localisation/LanguageManager.h"
#include "online/FirebaseManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/NumberText.h"
#include "platform/engine/Utf8.h"
#include "platform/render/Canvas.h"
#include "platform/render/Picture.h"
#include "platform/render/RenderList.h"
#include "platform/render/Renderable.h"
#include "platform/render/ScrollView.h"
#include "platform/render/TextField.h"
#include "platform/services/Analytics.h"
#include "platform/services/Audio.h"
#include "platform/services/Http.h"
#include "platform/services/JsonRead.h"
#include "platform/services/Log.h"
#include "platform/services/MessageDialog.h"
#include "platform/services/Services.h"
#include "platform/services/SettingsStore.h"

namespace {
using Json = nlohmann::ordered_json;

Json Ok() { return Json{{"ok", true}}; }
Json Fail(const std::string& error) { return Json{{"ok", false}, {"error", error}}; }

// Splits at any run of white space, which also drops a trailing carriage return. Commands whose
// text must stay exact, such as type and store set, go back to the whole line.
std::vector<std::string> Split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Well-formed UTF-8 without NUL bytes: anything else in a line is refused before it reaches the game.
bool IsCleanUtf8(std::string_view s) { return s.find('\0') == std::string_view::npos && engine::Utf8::IsValid(s); }

// Pointer coordinates beyond this are refused: nothing on a screen is that far, and the game's
// conversions to cells and pixels must stay inside an int.
constexpr float MAX_COORDINATE = 100000;

bool ParseFloat(const std::string& s, float& out) {
    return engine::ParseFloatText(s, out);
}

// The whole text must be a number that fits an int: "12" passes, while "12x", "+5", an empty text
// and 2147483648 fail.
bool ParseInt(const std::string& s, int& out) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The component that gives an object its kind and its rectangle.
const engine::Renderable* MainRenderable(const engine::GameObject& o, std::string& kind) {
    // The order decides the kind when an object has several of these components: a button that
    // also carries a text is reported as a button.
    if (auto* b = o.GetComponent<engine::Button>()) return kind = "button", b;
    if (auto* p = o.GetComponent<engine::Panel>()) return kind = "panel", p;
    if (auto* f = o.GetComponent<engine::TextField>()) return kind = "textfield", f;
    if (auto* v = o.GetComponent<engine::ScrollView>()) return kind = "scrollview", v;
    if (auto* t = o.GetComponent<engine::Text>()) return kind = "label", t;
    if (auto* p = o.GetComponent<engine::Picture>()) return kind = "picture", p;
    if (auto* s = o.GetComponent<engine::Sprite>()) return kind = s->UnderCanvas() ? "image" : "sprite", s;
    kind = "object";
    return nullptr;
}

Json RectJson(const engine::Rect& r) {
    // Keeps one decimal: 12.34 becomes 12.3.
    auto round1 = [](float v) { return std::round(v * 10) / 10; };
    return Json::array({round1(r.x), round1(r.y), round1(r.w), round1(r.h)});
}

engine::Rect ScreenRectOf(const engine::Engine& e, const engine::GameObject& o, const engine::Renderable* r) {
    // Read from right to left: the object's own space to the world, then the world to the screen.
    // Without a renderable, an empty rectangle is measured.
    const engine::Affine m = engine::RenderList::WorldToScreen(e.GetCamera()) * o.LocalToWorld();
    return engine::RenderList::ScreenRect(m, r ? r->LocalRect() : engine::Rect{});
}

Json StoreValue(const engine::SettingsStore::Value& v) {
    if (const int* i = std::get_if<int>(&v)) return *i;
    return std::get<std::string>(v);
}
}  // namespace

AutomationConsole::AutomationConsole(engine::Engine& e, Screenshot shot) : engine(e), screenshot(std::move(shot)) {}

int AutomationConsole::Frames(int count) {
    int done = 0;
    // A quit request ends the loop early, so the count returned can be lower than the count asked
    // for.
    for (; done < count && !engine.QuitRequested(); ++done) engine.Frame(FRAME_SECONDS);
    return done;
}

void AutomationConsole::Run(std::istream& in, std::ostream& out) {
    // The two stop conditions are tested before getline, so no further line is taken from the
    // input after a quit.
    for (std::string line; !finished && !engine.QuitRequested() && std::getline(in, line);)
        RunLine(line, out);
}

void AutomationConsole::RunLine(const std::string& line, std::ostream& out) {
    Json answer = ExecuteSafely(line);
    // A null answer marks a blank or comment line, which prints nothing. A program that pairs
    // answers with commands must not wait for one there.
    if (answer.is_null()) return;
    // A stored text or a label may hold invalid UTF-8; it is shown with U+FFFD, never thrown.
    out << engine::JsonRead::Dump(answer) << '\n';
    // Flushed for each answer, so a program at the other end of a pipe gets it before sending its
    // next command.
    out.flush();
}

Json AutomationConsole::ExecuteSafely(const std::string& line) {
    // One failing command does not end the session: the next line is read as usual. Whatever the
    // command changed before the exception stays changed.
    try {
        return Execute(line);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("Automation: the command failed inside the game: ") + e.what());
        return Fail(std::string("the command failed inside the game: ") + e.what());
    }
}

Json AutomationConsole::Execute(const std::string& line) {
    const Args a = Split(line);
    // Split never returns an empty word, so a[0][0] exists. This comes before the UTF-8 check, so
    // a comment line may hold any bytes.
    if (a.empty() || a[0][0] == '#') return nullptr;
    if (!IsCleanUtf8(line)) return Fail("the line is not valid UTF-8 text");
    const std::string& c = a[0];
    auto& services = engine.GetServices();
    if (c == "step") return Step(a);
    if (c == "scene") return Json{{"ok", true}, {"scene", engine.SceneName()}};
    if (c == "language") {
        const std::string& file = LanguageManager::Instance().loadedFile;
        return Json{{"ok", true}, {"language", file.empty() ? Json(nullptr) : Json(file)}};
    }
    if (c == "objects") return Objects();
    if (c == "tap") return Tap(a);
    if (c == "pointer") return Pointer(a, false);
    if (c == "world") return Pointer(a, true);
    if (c == "key") return KeyCommand(a);
    if (c == "type") return Type(line);
    if (c == "pad") return PadCommand(a);
    if (c == "focus") return FocusCommand(a);
    if (c == "state") return State();
    if (c == "text") return TextOf(a);
    if (c == "store") return Store(a, line);
    if (c == "dialog") return Dialog(a);
    if (c == "events") {
        Json events = Json::array();
        if (services.analytics)
            for (auto& name : services.analytics->TakeRecent()) events.push_back(name);
        return Json{{"ok", true}, {"events", events}};
    }
    if (c == "sounds") {
        Json effects = Json::array(), music = Json::array();
        if (services.audio) {
            for (auto& name : services.audio->TakeRecentEffects()) effects.push_back(name);
            for (auto& name : services.audio->PlayingMusic()) music.push_back(name);
        }
        return Json{{"ok", true}, {"effects", effects}, {"music", music}};
    }
    if (c == "screenshot") {
        // The file name is a single word: a path with spaces gives the usage answer.
        if (a.size() != 2) return Fail("usage: screenshot FILE");
        std::string error;
        // An empty function means screenshots are not available, and calling it would throw.
        if (!screenshot || !screenshot(a[1], error)) return Fail("screenshot failed: " + error);
        return Json{{"ok", true}, {"file", a[1]}};
    }
    if (c == "load") return Load(a);
    if (c == "online") return Online();
    if (c == "quit") {
        // Ends the loop in Run; this command's own answer is still printed first.
        finished = true;
        return Ok();
    }
    return Fail("unknown command \"" + c + "\"");
}

Json AutomationConsole::Online() {
    std::string address;
    // The address stays empty when there is no manager.
    if (VantroGame::FirebaseManager::Exists()) address = VantroGame::FirebaseManager::Instance().FirebaseUrl;
    // A hosted database's address may carry a secret in its query: that part is not shown.
    if (const auto q = address.find('?'); q != std::string::npos) address = address.substr(0, q) + "?...";
    const engine::Http* http = engine.GetServices().http;
    // JSON null stands for no error, so a reader need not compare with an empty text.
    Json lastError = http && !http->LastError().empty() ? Json(http->LastError()) : Json(nullptr);
    // Streams are taken out of inFlight and listed on their own: 5 open requests with 2 streams
    // among them show as 3 and 2.
    return Json{{"ok", true},
                {"online",
                 {{"address", address},
                  {"inFlight", http ? http->InFlight() - http->Streams() : 0},
                  {"streams", http ? http->Streams() : 0},
                  {"lastError", lastError}}}};
}

Json AutomationConsole::Step(const Args& a) {
    float seconds = 0;
    if (a.size() != 2 || !ParseFloat(a[1], seconds) || seconds < 0 || seconds > 3600)
        return Fail("usage: step SECONDS (0 to 3600)");
    // Time is rounded to the nearest whole frame, so less than half a frame runs none and answers
    // with 0 frames.
    const int frames = Frames(static_cast<int>(std::lround(seconds / FRAME_SECONDS)));
    return Json{{"ok", true}, {"frames", frames}};
}

Json AutomationConsole::Objects() {
    Json list = Json::array();
    for (engine::GameObject* o : engine.ActiveHierarchy()) {
        // The other commands find objects by name, so one without a name could not be addressed.
        if (o->Name().empty()) continue;
        std::string kind;
        const engine::Renderable* r = MainRenderable(*o, kind);
        const engine::Vec3 p = o->Position();
        auto round4 = [](float v) { return std::round(v * 10000) / 10000; };
        list.push_back({{"name", o->Name()},
                        {"kind", kind},
                        {"position", Json::array({round4(p.x), round4(p.y), round4(p.z)})},
                        {"rect", RectJson(ScreenRectOf(engine, *o, r))}});
    }
    return Json{{"ok", true}, {"objects", list}};
}

// Returns the first match in hierarchy order, so a later object of the same name cannot be
// reached. With wantButton, objects of that name that are neither button nor text field are passed
// over.
engine::GameObject* AutomationConsole::FindActive(const std::string& name, bool wantButton) const {
    for (engine::GameObject* o : engine.ActiveHierarchy())
        if (o->Name() == name &&
            (!wantButton || o->GetComponent<engine::Button>() || o->GetComponent<engine::TextField>()))
            return o;
    return nullptr;
}

Json AutomationConsole::Tap(const Args& a) {
    if (a.size() != 2) return Fail("usage: tap NAME");
    engine::GameObject* o = FindActive(a[1], true);
    if (!o) return Fail("no active button named \"" + a[1] + "\"");
    auto* button = o->GetComponent<engine::Button>();
    // FindActive accepted the object as a button or a text field, so without a button the field
    // must be there.
    if (!button) return TapField(*o->GetComponent<engine::TextField>());
    // The tap is a pointer event at the button's centre, not a direct call, so only the click
    // counter can tell whether it landed.
    const engine::Vec2 centre = ScreenRectOf(engine, *o, button).Center();
    const int before = button->clicks;
    const engine::ObjectId id = o->Id();
    // Down and up go into separate frames, so the game sees the press before the release.
    engine.GetInput().QueuePointer({engine::PointerPhase::Down, centre});
    int frames = Frames(1);
    engine.GetInput().QueuePointer({engine::PointerPhase::Up, centre});
    frames += Frames(1);
    // The click may have destroyed the button (a panel closing); then it did click.
    auto* still = engine.Resolve(id) ? engine.Resolve(id)->GetComponent<engine::Button>() : nullptr;
    // If the counter was 3, then 4 means clicked, and 3 means the tap did not reach the button.
    const bool clicked = !still || still->clicks > before;
    return Json{{"ok", true}, {"frames", frames}, {"clicked", clicked}};
}

// A text field takes a tap as a button does; `clicked` tells whether it has the focus after it.
Json AutomationConsole::TapField(engine::TextField& field) {
    const engine::Vec2 centre = ScreenRectOf(engine, field.gameObject(), &field).Center();
    // Kept as an id because the field may be gone after the frames below, when the reference could
    // no longer be used.
    const engine::ComponentId id = field.Id();
    engine.GetInput().QueuePointer({engine::PointerPhase::Down, centre});
    int frames = Frames(1);
    engine.GetInput().QueuePointer({engine::PointerPhase::Up, centre});
    frames += Frames(1);
    return Json{{"ok", true}, {"frames", frames}, {"clicked", engine.GetInput().TextFocus() == id}};
}

// The rest of the line after "type " is typed into the focused field, as the keyboard types it.
Json AutomationConsole::Type(const std::string& line) {
    // The command is the line's first word, so the first "type" found is the command itself. One
    // separator after it is skipped and further spaces are typed: with two spaces before "hi", the
    // text is " hi".
    const std::size_t at = line.find("type") + 4;
    std::string typed = at < line.size() ? line.substr(at + 1) : std::string();
    // The carriage return of a Windows line ending would otherwise be typed too.
    if (!typed.empty() && typed.back() == '\r') typed.pop_back();
    if (typed.empty()) return Fail("usage: type TEXT");
    if (!engine.GetInput().TextFocus()) return Fail("no text field has the focus; tap one first");
    engine.GetInput().QueueText(typed);
    return Json{{"ok", true}, {"frames", Frames(1)}};
}

// With `world`, X and Y are a point in the game world at z 0, which the camera converts; otherwise
// they are screen coordinates already.
Json AutomationConsole::Pointer(const Args& a, bool world) {
    const char* usage = world ? "usage: world down|move|up X Y" : "usage: pointer down|move|up X Y";
    float x = 0, y = 0;
    if (a.size() != 4 || !ParseFloat(a[2], x) || !ParseFloat(a[3], y)) return Fail(usage);
    if (std::fabs(x) > MAX_COORDINATE || std::fabs(y) > MAX_COORDINATE)
        return Fail("X and Y must lie within -100000 .. 100000");
    engine::PointerPhase phase;
    if (a[1] == "down")
        phase = engine::PointerPhase::Down;
    else if (a[1] == "move")
        phase = engine::PointerPhase::Move;
    else if (a[1] == "up")
        phase = engine::PointerPhase::Up;
    else
        return Fail(usage);
    const engine::Vec2 screen = world ? engine.GetCamera().WorldToScreen({x, y, 0}) : engine::Vec2{x, y};
    // Checked again because the camera may turn a world point within the limit into a screen point
    // beyond it. The condition is a negated <=, so NaN is refused as well, since every comparison
    // with it is false.
    if (!(std::fabs(screen.x) <= MAX_COORDINATE && std::fabs(screen.y) <= MAX_COORDINATE))
        return Fail("that point lies too far off the screen");
    engine.GetInput().QueuePointer({phase, screen});
    return Json{{"ok", true}, {"frames", Frames(1)}};
}

Json AutomationConsole::KeyCommand(const Args& a) {
    const auto key = a.size() == 3 ? engine::Input::KeyFromName(a[2]) : std::nullopt;
    if (!key || (a[1] != "down" && a[1] != "up"))
        return Fail("usage: key down|up left|right|up|down|a|d|w|s|space|escape|enter|tab|f11|backspace");
    // Sends one change only: a full press takes a down command and then an up command.
    engine.GetInput().QueueKey(*key, a[1] == "down");
    return Json{{"ok", true}, {"frames", Frames(1)}};
}

Json AutomationConsole::PadCommand(const Args& a) {
    // This two-word form must be handled first, since the check below wants three words.
    if (a.size() == 2 && a[1] == "unplug") {
        engine.GetInput().QueuePadRemoved();
        return Json{{"ok", true}, {"frames", Frames(1)}};
    }
    const auto button = a.size() == 3 ? engine::Input::PadFromName(a[2]) : std::nullopt;
    if (!button || (a[1] != "down" && a[1] != "up"))
        return Fail("usage: pad down|up left|right|up|down|a|b|y|start, or pad unplug");
    engine.GetInput().QueuePad(*button, a[1] == "down");
    return Json{{"ok", true}, {"frames", Frames(1)}};
}

Json AutomationConsole::FocusCommand(const Args& a) {
    if (a.size() != 2 || (a[1] != "lost" && a[1] != "gained")) return Fail("usage: focus lost|gained");
    engine.NotifyFocus(a[1] == "gained");
    return Json{{"ok", true}, {"frames", Frames(1)}};
}

Json AutomationConsole::Store(const Args& a, const std::string& line) {
    engine::SettingsStore* store = engine.GetServices().store;
    if (!store) return Fail("no settings store");
    if (a.size() == 1) {
        Json values;
        // Starts with the keys the game knows. The type of each fallback decides whether the key
        // is read as a number or a text, and a key not yet stored shows its fallback.
        for (const auto& k : DataManager::KeyTable()) {
            if (const int* i = std::get_if<int>(&k.fallback))
                values[k.key] = store->GetInt(k.key, *i);
            else
                values[k.key] = store->GetString(k.key, std::get<std::string>(k.fallback));
        }
        // Adds the keys that are stored but not in the table; contains keeps the values already
        // listed from being replaced.
        for (const auto& [key, value] : store->All())
            if (!values.contains(key)) values[key] = StoreValue(value);
        // A sign-in token is a secret: the answer tells only whether one is kept.
        if (values.contains("auth_token") && values["auth_token"].is_string() && !values["auth_token"].get<std::string>().empty())
            values["auth_token"] = "(hidden)";
        return Json{{"ok", true}, {"store", values}, {"commits", store->CommitCount()}};
    }
    const char* usage = "usage: store set KEY 12 | store set KEY \"text\"";
    // Four words at least, so some text is left for the value after trimming.
    if (a[1] != "set" || a.size() < 4) return Fail(usage);
    // The value is the rest of the line after the key: an integer or a JSON string.
    const std::string& key = a[2];
    // The search starts after "set" so that a short key is not found inside the command: in "store
    // set s 5" the key would otherwise match the start of "store". The value is cut from the line,
    // not joined from words, so that spaces inside a quoted text survive.
    const std::size_t at = line.find(key, line.find("set") + 3) + key.size();
    std::string raw = line.substr(at);
    raw.erase(0, raw.find_first_not_of(" \t"));
    raw.erase(raw.find_last_not_of(" \t\r") + 1);
    int number = 0;
    // A plain 12 is stored as a number, while "12" in quotes fails this test and is stored as a
    // text.
    if (ParseInt(raw, number)) {
        store->SetInt(key, number);
    } else {
        // With exceptions turned off, bad JSON gives a value that is neither number nor string and
        // ends at the usage answer. Numbers such as 3.5 or 3000000000 get here because ParseInt
        // refused them.
        const auto parsed = nlohmann::json::parse(raw, nullptr, false);
        if (parsed.is_number()) return Fail("a stored number is whole, from -2147483648 to 2147483647: " + raw);
        if (!parsed.is_string()) return Fail(usage);
        // The store keeps texts up to their first NUL; refused so the stored text is the one given.
        if (parsed.get_ref<const std::string&>().find('\0') != std::string::npos)
            return Fail("a stored text cannot hold a NUL character");
        store->SetString(key, parsed.get<std::string>());
    }
    // Both checks come after the value was set, and a failure here does not take it back.
    if (!store->KeepsChanges()) return Fail("the store cannot be written; the value lasts this run only");
    if (!store->CommitPending()) return Fail("the store could not commit");
    return Ok();
}

Json AutomationConsole::Dialog(const Args& a) {
    engine::MessageDialog* dialog = engine.GetServices().dialog;
    if (!dialog) return Fail("no message dialog service");
    if (a.size() == 1) {
        const auto* r = dialog->Current();
        if (!r) return Json{{"ok", true}, {"dialog", nullptr}};
        Json buttons = r->buttons == engine::MessageDialog::Buttons::OkCancel ? Json::array({"ok", "cancel"})
                                                                             : Json::array({"ok"});
        return Json{{"ok", true}, {"dialog", {{"title", r->title}, {"text", r->text}, {"buttons", buttons}}}};
    }
    bool answered = false;
    if (a[1] == "ok")
        answered = dialog->AnswerOk();
    else if (a[1] == "cancel")
        answered = dialog->AnswerCancel();
    else
        return Fail("usage: dialog [ok|cancel]");
    // The answer calls report whether a dialog was there to take them, so no separate check is
    // needed before.
    if (!answered) return Fail("no dialog is open");
    return Json{{"ok", true}, {"frames", Frames(1)}};
}

Json AutomationConsole::Load(const Args& a) {
    if (a.size() != 2) return Fail("usage: load SCENE");
    // Tested first so that a mistyped name is answered here and the current scene stays.
    if (!engine.HasScene(a[1])) return Fail("unknown scene \"" + a[1] + "\"");
    engine.LoadScene(a[1]);
    // One frame switches the scene, the next starts its objects.
    const int frames = Frames(2);
    // The name is read after the frames, so if the new scene has already moved on to another, that
    // one is shown.
    return Json{{"ok", true}, {"scene", engine.SceneName()}, {"frames", frames}};
}

Json AutomationConsole::TextOf(const Args& a) {
    if (a.size() != 2) return Fail("usage: text NAME");
    // Takes the first object of that name, whatever its kind, so where names repeat, text and tap
    // may refer to different objects.
    engine::GameObject* o = FindActive(a[1], false);
    if (!o) return Fail("no active object named \"" + a[1] + "\"");
    // A field's text is what was typed into it, without the caret or placeholder its label shows.
    if (auto* field = o->GetComponent<engine::TextField>()) return Json{{"ok", true}, {"text", field->text}};
    // Children are searched too, so the name of a button gives the label inside it.
    auto* t = o->GetComponentInChildren<engine::Text>();
    if (!t) return Fail("\"" + a[1] + "\" shows no text");
    return Json{{"ok", true}, {"text", t->text}};
}

Json AutomationConsole::State() {
    // Goes through the components of every active object and asks the first one that implements
    // StateSource. A screen therefore needs only one such component, and if there are several the
    // hierarchy order decides.
    for (engine::GameObject* o : engine.ActiveHierarchy())
        for (const auto& c : o->Components())
            if (auto* s = dynamic_cast<const StateSource*>(c.get())) return Json{{"ok", true}, {"state", s->AutomationState()}};
    return Fail("the screen \"" + engine.SceneName() + "\" has no game state");
}
