#include "app/Host.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <malloc.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include "app/AppIcon.h"
#include "app/AutomationConsole.h"
#include "app/Composition.h"
#include "app/GameScenes.h"
#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

#include "platform/services/SyncCoalescer.h"
#include "platform/services/WebInputLines.h"
#include "platform/services/WebPage.h"
#include "platform/services/WebTextEntry.h"
#else
#include "app/LocalDatabase.h"
#endif
#include "app/OnlineSetup.h"
#include "core/DataManager.h"
#include "core/SceneNames.h"
#include "core/VantroExecute.h"
#include "localisation/LanguageManager.h"
#include "menus/DisplayMode.h"
#include "platform/engine/Engine.h"
#include "platform/render/sdl/SdlAudioOutput.h"
#include "platform/render/sdl/SdlRenderer.h"
#include "platform/render/sdl/WindowPresenter.h"
#include "platform/services/AudioFileOutput.h"
#include "platform/services/Log.h"
#include "platform/services/ServiceSet.h"

namespace fs = std::filesystem;

namespace {

// Beside the program first (a build tree, or an installed game wherever it was unpacked), then the
// source tree it was built from, then where it was installed.
fs::path FindResources(const Options& o) {
    if (!o.resources.empty()) return o.resources;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec).parent_path();
    for (const fs::path& p : {exe / "resources", exe.parent_path() / "resources", exe.parent_path() / "share" / "games" / "grainfit",
                              fs::path(GRAINFIT_SOURCE_RESOURCES), fs::path(GRAINFIT_INSTALL_RESOURCES)})
        if (fs::is_directory(p / "language", ec)) {
            engine::Log::Info("Resources from " + p.string());
            return p;
        }
    engine::Log::Error("No resources folder found; looked beside " + exe.string() + " and in " GRAINFIT_INSTALL_RESOURCES);
    return GRAINFIT_SOURCE_RESOURCES;
}

std::string DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/grainfit";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/grainfit";
    return ".grainfit";
}

// The desktop's first preferred locale, such as "es_ES".
std::string DesktopLocale() {
    std::string locale;
#if defined(__EMSCRIPTEN__)
    if (!engine::web::HasNavigator()) return locale;  // SDL would read it and stop the program
#endif
    if (SDL_Locale* list = SDL_GetPreferredLocales()) {
        if (list[0].language) {
            locale = list[0].language;
            if (list[0].country) locale += std::string("_") + list[0].country;
        }
        SDL_free(list);
    }
    return locale;
}

std::string ChooseLanguage(const Options& o) {
    const std::string device = DesktopLocale();
    if (o.language.empty()) return device;
    if (auto named = LanguageManager::FromName(o.language)) {
        // A language name picks its file whatever the table says.
        static const char* const LOCALES[] = {"tr", "en", "zh", "de", "fr", "ja", "ko", "pt", "es", "vi", "it"};
        return LOCALES[static_cast<int>(*named)];
    }
    // Options took nothing else: this is a locale.
    return o.language;
}

// The way of play asked for on the command line (Options took only known ones), as the home menu
// would set it.
void SetMode(const Options& o) {
    if (auto mode = VantroGame::ModeFromName(o.mode))
        VantroGame::VantroExecute::Instance().modeGame = *mode;
}

struct Letterbox {
    float scale;
    engine::Vec2 offset;
};

Letterbox Fit(int w, int h) {
    const float s = std::min(w / engine::REFERENCE_WIDTH, h / engine::REFERENCE_HEIGHT);
    return {s, {(w - engine::REFERENCE_WIDTH * s) / 2, (h - engine::REFERENCE_HEIGHT * s) / 2}};
}

engine::Vec2 ToReference(const Letterbox& box, float x, float y) {
    return {(x - box.offset.x) / box.scale, (y - box.offset.y) / box.scale};
}

std::optional<engine::Key> KeyOf(const SDL_Keysym& key) {
    switch (key.scancode) {
        case SDL_SCANCODE_LEFT: return engine::Key::Left;
        case SDL_SCANCODE_RIGHT: return engine::Key::Right;
        case SDL_SCANCODE_UP: return engine::Key::Up;
        case SDL_SCANCODE_DOWN: return engine::Key::Down;
        case SDL_SCANCODE_A: return engine::Key::A;
        case SDL_SCANCODE_D: return engine::Key::D;
        case SDL_SCANCODE_W: return engine::Key::W;
        case SDL_SCANCODE_S: return engine::Key::S;
        case SDL_SCANCODE_SPACE: return engine::Key::Space;
        case SDL_SCANCODE_ESCAPE: return engine::Key::Escape;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return (key.mod & KMOD_ALT) ? engine::Key::F11 : engine::Key::Enter;
        case SDL_SCANCODE_TAB: return engine::Key::Tab;
        case SDL_SCANCODE_F11: return engine::Key::F11;
        case SDL_SCANCODE_BACKSPACE: return engine::Key::Backspace;
        default: return std::nullopt;
    }
}

// Game controllers, opened as they are plugged in. The d-pad and the left stick both drive the
// engine's direction buttons; a direction is held while either holds it.
class Pads {
public:
    ~Pads() {
        for (auto& [id, pad] : open) SDL_GameControllerClose(pad);
    }
    void Added(int deviceIndex) {
        if (!SDL_IsGameController(deviceIndex)) return;
        if (SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex)) {
            open[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad))] = pad;
            engine::Log::Info(std::string("Game controller connected: ") + (SDL_GameControllerName(pad) ? SDL_GameControllerName(pad) : "?"));
        }
    }
    void Removed(engine::Input& input, SDL_JoystickID id) {
        auto it = open.find(id);
        if (it == open.end()) return;
        SDL_GameControllerClose(it->second);
        open.erase(it);
        dpad.fill(false);
        stick.fill(false);
        held.fill(false);
        input.QueuePadRemoved();
        engine::Log::Info("Game controller removed");
    }
    void Button(engine::Input& input, Uint8 button, bool down) {
        switch (button) {
            case SDL_CONTROLLER_BUTTON_DPAD_LEFT: Direction(input, LEFT, &dpad, down); break;
            case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: Direction(input, RIGHT, &dpad, down); break;
            case SDL_CONTROLLER_BUTTON_DPAD_UP: Direction(input, UP, &dpad, down); break;
            case SDL_CONTROLLER_BUTTON_DPAD_DOWN: Direction(input, DOWN, &dpad, down); break;
            case SDL_CONTROLLER_BUTTON_A: input.QueuePad(engine::PadButton::A, down); break;
            case SDL_CONTROLLER_BUTTON_B: input.QueuePad(engine::PadButton::B, down); break;
            case SDL_CONTROLLER_BUTTON_Y: input.QueuePad(engine::PadButton::Y, down); break;
            case SDL_CONTROLLER_BUTTON_START: input.QueuePad(engine::PadButton::Start, down); break;
            default: break;
        }
    }
    void Axis(engine::Input& input, Uint8 axis, Sint16 value) {
        // Pressed past half way, released below a third, so a resting thumb does not flicker.
        auto update = [&](int negative, int positive) {
            const bool neg = stick[negative] ? value < -11000 : value < -16000;
            const bool pos = stick[positive] ? value > 11000 : value > 16000;
            Direction(input, negative, &stick, neg);
            Direction(input, positive, &stick, pos);
        };
        if (axis == SDL_CONTROLLER_AXIS_LEFTX) update(LEFT, RIGHT);
        if (axis == SDL_CONTROLLER_AXIS_LEFTY) update(UP, DOWN);
    }

private:
    enum { LEFT, RIGHT, UP, DOWN };
    using Four = std::array<bool, 4>;
    void Direction(engine::Input& input, int d, Four* source, bool down) {
        (*source)[d] = down;
        const bool now = dpad[d] || stick[d];
        if (now == held[d]) return;
        held[d] = now;
        static constexpr engine::PadButton BUTTONS[] = {engine::PadButton::Left, engine::PadButton::Right,
                                                        engine::PadButton::Up, engine::PadButton::Down};
        input.QueuePad(BUTTONS[d], now);
    }
    std::map<SDL_JoystickID, SDL_GameController*> open;
    Four dpad{}, stick{}, held{};
};

// What the window's events asked of the frame loop besides input.
struct WindowState {
    bool open = true;
    bool repaint = false;  // the surface was replaced or uncovered: show all of it again
    bool visible = true;
};

// Turns the window's events into the engine's input; true when any came.
bool PumpEvents(engine::Engine& e, SDL_Window* window, WindowState& state, Pads& pads) {
    // Mouse positions come in window points, which may differ from the surface's pixels.
    int pw = 0, ph = 0;
    SDL_GetWindowSize(window, &pw, &ph);
    const Letterbox box = Fit(pw, ph);
    engine::Input& input = e.GetInput();
    bool any = false;
    for (SDL_Event ev; SDL_PollEvent(&ev);) {
        any = true;
        switch (ev.type) {
            case SDL_QUIT: state.open = false; break;
            case SDL_WINDOWEVENT:
                switch (ev.window.event) {
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN: state.repaint = true; state.visible = true; break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                    case SDL_WINDOWEVENT_HIDDEN: state.visible = false; break;
                    default: break;
                }
#if defined(__EMSCRIPTEN__)
                // A hidden page (another tab, the phone's home screen) pauses as focus loss does;
                // its frames stop, so this is read on its first frame back, before the game moves.
                if (ev.window.event == SDL_WINDOWEVENT_HIDDEN) e.NotifyFocus(false);
#endif
                if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST || ev.window.event == SDL_WINDOWEVENT_MINIMIZED)
                    e.NotifyFocus(false);
                else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || ev.window.event == SDL_WINDOWEVENT_RESTORED)
                    e.NotifyFocus(true);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
                input.QueuePointer({ev.type == SDL_MOUSEBUTTONDOWN ? engine::PointerPhase::Down : engine::PointerPhase::Up,
                                    ToReference(box, static_cast<float>(ev.button.x), static_cast<float>(ev.button.y))});
                break;
            case SDL_MOUSEMOTION:
                if (ev.motion.which == SDL_TOUCH_MOUSEID) break;
                input.QueuePointer({engine::PointerPhase::Move,
                                    ToReference(box, static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y))});
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION: {
                const engine::PointerPhase phase = ev.type == SDL_FINGERDOWN ? engine::PointerPhase::Down
                                                   : ev.type == SDL_FINGERUP ? engine::PointerPhase::Up
                                                                             : engine::PointerPhase::Move;
                input.QueuePointer({phase, ToReference(box, ev.tfinger.x * pw, ev.tfinger.y * ph)});
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                // A held Backspace repeats inside a text field; every other key counts once.
                if (ev.key.repeat && !(input.TextFocus() && ev.key.keysym.scancode == SDL_SCANCODE_BACKSPACE)) break;
                if (auto k = KeyOf(ev.key.keysym)) input.QueueKey(*k, ev.type == SDL_KEYDOWN);
                break;
            case SDL_TEXTINPUT: input.QueueText(ev.text.text); break;
            case SDL_MOUSEWHEEL: {
                if (ev.wheel.which == SDL_TOUCH_MOUSEID) break;
                const float notches = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.preciseY : ev.wheel.preciseY;
                if (notches != 0)
                    input.QueueWheel(ToReference(box, static_cast<float>(ev.wheel.mouseX), static_cast<float>(ev.wheel.mouseY)),
                                     notches);
                break;
            }
            case SDL_CONTROLLERDEVICEADDED: pads.Added(ev.cdevice.which); break;
            case SDL_CONTROLLERDEVICEREMOVED: pads.Removed(input, ev.cdevice.which); break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP:
                pads.Button(input, ev.cbutton.button, ev.type == SDL_CONTROLLERBUTTONDOWN);
                break;
            case SDL_CONTROLLERAXISMOTION: pads.Axis(input, ev.caxis.axis, ev.caxis.value); break;
            default: break;
        }
    }
    const Letterbox pixels = Fit(pw, ph);
    e.SetScreenSize(static_cast<int>(engine::REFERENCE_WIDTH * pixels.scale),
                    static_cast<int>(engine::REFERENCE_HEIGHT * pixels.scale));
    return any;
}

// The window's title picture: the logo of the sprite sheet.
void SetWindowIcon(SDL_Window* window, const engine::ServiceSet& set, const engine::SdlRenderer& draw) {
    std::string error;
    const engine::Image& atlas = draw.Atlas();
    auto icon = AppIcon::FromAtlas(atlas.pixels.data(), atlas.width, atlas.height, set.sheet, 128, error);
    SDL_Surface* surface = icon ? SDL_CreateRGBSurfaceWithFormatFrom(icon->rgba.data(), icon->size, icon->size, 32,
                                                                     icon->size * 4, SDL_PIXELFORMAT_RGBA32)
                                : nullptr;
    if (!surface) {
        engine::Log::Warn("No window icon: " + (icon ? std::string(SDL_GetError()) : error));
        return;
    }
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

// The size and full-screen choice the player left the window with.
void RestoreWindow(SDL_Window* window) {
    int w = DataManager::GetWindowWidth(), h = DataManager::GetWindowHeight();
    // A size from a larger display, since unplugged, is brought back onto this one.
    SDL_Rect usable{0, 0, 16384, 16384};
    SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &usable);
    w = std::min(w, usable.w);
    h = std::min(h, usable.h);
    if (w >= 270 && h >= 480) {
        SDL_SetWindowSize(window, w, h);
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    DisplayMode::applyFullScreen = [window](bool on) {
        if (SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
            engine::Log::Warn(std::string("Full screen cannot be changed: ") + SDL_GetError());
    };
    if (DataManager::GetFullScreen()) DisplayMode::applyFullScreen(true);
}

void RememberWindowSize(SDL_Window* window) {
    if (SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    DataManager::SetWindowSize(w, h);
}

// The desktop's text entry (and a screen keyboard or input method, where there is one) is on only
// while a text field has the focus.
void SyncTextInput(engine::Engine& e) {
    const bool wanted = e.GetInput().TextFocus() != 0;
#if defined(__EMSCRIPTEN__)
    // Every frame: the page's input can lose the focus while the field keeps it.
    engine::web::ShowTextEntry(wanted);
#endif
    if (wanted == (SDL_IsTextInputActive() == SDL_TRUE)) return;
    if (wanted)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

// Paces the window's frames: one every 1/60 s while anything moves; while the game is still, none
// until an event comes or the engine's next timed thing is due.
class Pacer {
  public:
    using Clock = std::chrono::steady_clock;

    // The duration of the frame about to run. Time spent resting is handed to the engine as time
    // in which nothing moved, so timers keep real time and the frame itself stays short.
    double Begin(engine::Engine& e) {
        const auto now = Clock::now();
        const double elapsed = Seconds(now - last);
        last = now;
        if (!resting)
            return std::min(0.1, elapsed);  // a long stall (a dragged window) is one slow frame
        resting = false;
        deadline = now;
        const double dt = std::min(elapsed, Period(e));
        e.Rest(elapsed - dt);
        return dt;
    }

    // After a frame: sleeps to the next frame's start when something is due by then, else rests.
    void End(engine::Engine& e) {
        const double due = e.SecondsUntilDue();
        const auto period =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Period(e)));
        if (due > Period(e)) {
            resting = true;
            dueAt = due > REST_LIMIT ? last + std::chrono::seconds(static_cast<int>(REST_LIMIT))
                                     : last + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(due));
            return;
        }
        // No vsync on a window surface: sleep to the next frame's start instead of spinning.
        deadline += period;
        const auto after = Clock::now();
        if (deadline < after - period) deadline = after;  // fell behind: do not try to catch up
#if !defined(__EMSCRIPTEN__)  // in the browser the display's refresh paces the frames
        if (deadline > after) std::this_thread::sleep_for(deadline - after);
#endif
    }

    // Resting and nothing due yet.
    bool Resting() const { return resting && Clock::now() < dueAt; }
    // Seconds since the last frame.
    double Idle() const { return Seconds(Clock::now() - last); }

#if !defined(__EMSCRIPTEN__)
    // Waits for an event or the engine's next due time, whichever comes first, and at most
    // `atMost` seconds.
    void Wait(double atMost) const {
        const double left = std::min(atMost, Seconds(dueAt - Clock::now()));
        if (left <= 0) return;
        // SDL's own wait polls every millisecond where the display cannot wake it (a virtual or
        // no display) or a joystick is open; there a frame's sleep between looks is enough.
        if (!DisplayWakes() || SDL_NumJoysticks() > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(std::min(left, 1.0 / 60)));
            return;
        }
        SDL_WaitEventTimeout(nullptr, static_cast<int>(std::ceil(left * 1000)));
    }
#endif

    // Hands the time rested since the last frame to the engine, as the run ends.
    void Finish(engine::Engine& e) const {
        if (resting) e.Rest(Seconds(Clock::now() - last));
    }

  private:
    static constexpr double REST_LIMIT = 3600;  // seconds; "never" still wakes once an hour
    static double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
    static bool DisplayWakes() {
        const char* driver = SDL_GetCurrentVideoDriver();
        return driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
    }
    static double Period(const engine::Engine& e) { return 1.0 / std::max(1, e.TargetFrameRate()); }
    Clock::time_point last = Clock::now(), deadline = last, dueAt = last;
    bool resting = false;
};

// Decorative loops hold still once the player has been away this long.
constexpr double AMBIENT_REST_SECONDS = 10;

#if !defined(__EMSCRIPTEN__)
// What the game no longer draws goes back to the system: the text pictures of what left the
// screen, and the heap's free pages, which the allocator otherwise keeps for itself.
class Leftovers {
  public:
    // After a frame: the bytes of text pictures it let go.
    void Frame(std::size_t released) {
        trimmed = false;
        freed += released;
        if (freed >= GIVE_BACK_BYTES) GiveBack();
    }
    // Seconds until a still window should let go of what it no longer shows (then Rest).
    double DueIn(double idle) const { return trimmed ? 1e9 : std::max(0.0, REST_SECONDS - idle); }
    // A window still for a while keeps only the pictures its last frame drew.
    void Rest(engine::SdlRenderer& draw) {
        if (trimmed) return;
        trimmed = true;
        draw.Trim();
        GiveBack();
    }

  private:
    static constexpr std::size_t GIVE_BACK_BYTES = 512 * 1024;
    static constexpr double REST_SECONDS = 1;
    void GiveBack() {
        malloc_trim(0);
        freed = 0;
    }
    std::size_t freed = 0;
    bool trimmed = false;
};

void RunWindow(engine::Engine& e, SDL_Window* window, engine::SdlRenderer& draw) {
    engine::WindowPresenter presenter(window, draw);
    WindowState state;
    Pads pads;
    Pacer pacer;
    Leftovers leftovers;
    SDL_StopTextInput();  // SDL starts with it on; no field has the focus yet
    // Work posted from another thread (an answer, the database's address) wakes a resting window.
    const Uint32 wakeEvent = SDL_RegisterEvents(1);
    if (wakeEvent != static_cast<Uint32>(-1))
        e.SetPostWaker([wakeEvent] {
            SDL_Event ev{};
            ev.type = wakeEvent;
            SDL_PushEvent(&ev);
        });
    e.SetAmbientRestAfter(AMBIENT_REST_SECONDS);
    while (!e.QuitRequested()) {
        const bool events = PumpEvents(e, window, state, pads);
        if (!state.open) break;
        if (!events && !state.repaint && pacer.Resting()) {
            if (leftovers.DueIn(pacer.Idle()) <= 0) leftovers.Rest(draw);
            pacer.Wait(leftovers.DueIn(pacer.Idle()));
            continue;
        }
        e.Frame(pacer.Begin(e));
        SyncTextInput(e);
        if (state.visible) presenter.Present(e, state.repaint);
        state.repaint = false;
        leftovers.Frame(draw.EndFrame());
        pacer.End(e);
    }
    pacer.Finish(e);
    e.SetPostWaker(nullptr);
    RememberWindowSize(window);
}
#endif

#if defined(__EMSCRIPTEN__)
// In the browser the page's own origin is the database: there is no server to start.
class OwnDatabase {
  public:
    void Allow() {}
};
#else
// The game's own database, started on the first request that needs it and never inside the
// start-up frames: a run that quits at once starts no server, and no first frame waits for one.
class OwnDatabase {
  public:
    OwnDatabase(LocalDatabase& server, engine::Engine& e, std::string dataDir,
                const fs::path& resources)
        : server(server), e(e), dataDir(std::move(dataDir)), resources(resources) {}

    // A request is waiting for the database.
    void Needed() {
        needed = true;
        Go();
    }
    // The start-up frames are over: a need that came during them is met from the next frame.
    void Allow() {
        allowed = true;
        Go();
    }

  private:
    void Go() {
        if (!needed || !allowed || started) return;
        started = true;
        e.Post([this] {
            std::error_code ec;
            const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
            server.Start(e, (exe.parent_path() / "grainfit-db").string(), dataDir,
                         (resources / "rules.json").string(), (resources / "config.json").string(),
                         UseLocalDatabase);
        });
    }
    LocalDatabase& server;
    engine::Engine& e;
    std::string dataDir;
    fs::path resources;
    bool needed = false, allowed = false, started = false;
};
#endif

// SDL with the video and event parts, and its text rasteriser; false, said on stderr, when it
// cannot start.
bool StartSdl(const Options& o) {
    if (o.headless) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        // SDL would turn SIGTERM into a quit event that a run waiting for input never reads; every
        // frame's writes are already committed, so the signal may end the run as it ends any tool.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    }
    // The game paints its own pixels: the window needs no GPU context, and probing for one would
    // load a whole OpenGL driver for nothing.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::cerr << "error: SDL cannot start: " << SDL_GetError() << "\n";
        return false;
    }
    TTF_Init();
    return true;
}

// The window, in portrait and most of the display's height (hidden when headless); null, said on
// stderr, when there is none.
SDL_Window* OpenWindow(const Options& o) {
    int winW = 720, winH = 1280;
    if (!o.headless) {
        SDL_Rect usable{0, 0, 1280, 1000};
        SDL_GetDisplayUsableBounds(0, &usable);
        winH = std::min(1280, static_cast<int>(usable.h * 0.92));
        winW = winH * 9 / 16;
    }
    SDL_Window* window = SDL_CreateWindow("Grainfit", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, winW, winH,
                                          o.headless ? SDL_WINDOW_HIDDEN : SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        std::cerr << "error: no window: " << SDL_GetError() << "\n";
        return nullptr;
    }
    if (!o.headless) SDL_SetWindowMinimumSize(window, 270, 480);
    // Controllers are announced as device-added events, those present at start included.
    if (!o.headless && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        engine::Log::Error(std::string("No game controllers: ") + SDL_GetError());
    return window;
}

// Where the services find their files, and whether the run has a desktop to open things on.
engine::ServiceSet::Options ServiceOptions(const Options& o, const std::string& dataDir) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool hasDesktop = !o.headless && ((display && *display) || (wayland && *wayland));
    engine::ServiceSet::Options options{.resources = FindResources(o),
                                        .dataDir = dataDir,
                                        .headless = o.headless,
                                        .hasDesktop = hasDesktop,
                                        .deviceLanguage = ChooseLanguage(o)};
#if defined(__EMSCRIPTEN__)
    options.lateList = GRAINFIT_WEB_LATE_LIST;  // what the page fetches after the first download
#endif
    return options;
}

// Sound to the speakers in a window, and into the --audio-out file when one is named.
void OpenSound(const Options& o, engine::ServiceSet& set, engine::SdlAudioOutput& speakers,
               engine::AudioFileOutput& recording) {
    if (!o.headless && speakers.Open(set.audio.Clips())) set.audio.SetOutput(&speakers);
    if (o.audioOut.empty()) return;
    std::string error;
    if (recording.Open(o.audioOut, set.audio.Clips(), error))
        set.audio.SetOutput(&recording);
    else
        engine::Log::Error("Audio out: " + error + "; nothing is recorded");
}

// The automation console's start-up: the splash frame, the home screen's first frame, the
// worker's answer, then the mode and scene the command line asks for.
void StartConsole(engine::Engine& e, AutomationConsole& console, const Options& o,
                  OwnDatabase& database) {
    console.Frames(2);
    // Waits for the worker itself, not for a while: a slow machine gets the answer on the
    // same frame as a fast one.
    e.WaitForAsync();
    console.Frames(1);
    database.Allow();
    SetMode(o);
    if (!o.scene.empty() && e.LoadScene(o.scene)) console.Frames(2);
}

#if !defined(__EMSCRIPTEN__)
// Under the automation console: the start-up frames, then the script (a file, or standard input).
int RunHeadless(engine::Engine& e, engine::SdlRenderer& draw, const Options& o,
                OwnDatabase& database) {
    AutomationConsole console(e, [&](const std::string& file, std::string& error) {
        return draw.Screenshot(e, file, error);
    });
    StartConsole(e, console, o, database);
    if (o.script.empty() || o.script == "-") {
        console.Run(std::cin, std::cout);
        return 0;
    }
    std::ifstream in(o.script);
    if (!in) {
        engine::Log::Error("Cannot read script " + o.script);
        return 2;
    }
    console.Run(in, std::cout);
    return 0;
}

void RunWindowed(engine::Engine& e, SDL_Window* window, engine::ServiceSet& set,
                 engine::SdlRenderer& draw, const Options& o, OwnDatabase& database) {
    SetWindowIcon(window, set, draw);
    RestoreWindow(window);
    database.Allow();
    if (!o.scene.empty() || !o.mode.empty()) {
        e.Frame(0);
        e.Frame(0);
        SetMode(o);
        if (!o.scene.empty()) e.LoadScene(o.scene);
    }
    RunWindow(e, window, draw);
}
#endif

// The services, the recording and the seed on the engine.
void AttachEngine(engine::Engine& e, engine::ServiceSet& set, engine::AudioFileOutput& recording,
                  const Options& o) {
    set.Attach(e);
    // Each frame's sound is mixed once the frame has started or stopped what it plays.
    if (!o.audioOut.empty())
        e.AddFrameEndHook([&e, &recording] { recording.Advance(e.Time().UnscaledDeltaTime()); });
    e.Rand().Seed(o.seed ? *o.seed : std::random_device{}());
}

// The game's last words: quit notices, the recording's end and the store's last commit.
void ShutDown(engine::Engine& e, engine::ServiceSet& set, engine::AudioFileOutput& recording) {
    e.NotifyApplicationQuit();
    recording.Close();
    DisplayMode::applyFullScreen = nullptr;
    set.store.Close();
    set.Detach();
}

#if !defined(__EMSCRIPTEN__)
// The game itself, from its services to its last frame; returns the exit code.
int Play(const Options& o, SDL_Window* window) {
    const std::string dataDir = o.dataDir.empty() ? DefaultDataDir() : o.dataDir;
    // Outlives the services, so the game's connections to it are closed before it stops.
    LocalDatabase localDatabase;
    engine::ServiceSet set(ServiceOptions(o, dataDir));
    // Made before the engine: its sources stop their voices when it is destroyed.
    engine::SdlAudioOutput speakers;
    engine::AudioFileOutput recording;
    OpenSound(o, set, speakers, recording);

    engine::Engine e;
    AttachEngine(e, set, recording, o);
    engine::SdlRenderer draw;
    draw.Init(set.resources, set.sheet);

    SetDatabaseUrlFlag(o.databaseUrl);
    // With no database named, the game serves its own on loopback, beside the store.
    OwnDatabase database(localDatabase, e, dataDir, set.resources.Root());
    if (DatabaseAddress().empty()) ExpectLocalDatabase([&database] { database.Needed(); });
    RegisterGameScenes(e);
    SetLanguageFromCommandLine(!o.language.empty());
    e.LoadSceneNow(Scenes::SPLASH);

    int exitCode = 0;
    if (o.headless)
        exitCode = RunHeadless(e, draw, o, database);
    else
        RunWindowed(e, window, set, draw, o, database);
    localDatabase.StopReporting();
    ShutDown(e, set, recording);
    return exitCode;
}
#endif

#if defined(__EMSCRIPTEN__)
// What both browser-build runs hold, set up alike: the window, the services, the engine and its
// drawing, in the order they are made and let go.
struct WebParts {
    WebParts(const Options& o, SDL_Window* window, std::string folder)
        : window(window), dataDir(std::move(folder)), set(ServiceOptions(o, dataDir)) {
        OpenSound(o, set, speakers, recording);
        AttachEngine(e, set, recording, o);
        draw.Init(set.resources, set.sheet);
        SetDatabaseUrlFlag(o.databaseUrl);
    }

    SDL_Window* window;
    std::string dataDir;
    engine::ServiceSet set;
    // Made before the engine: its sources stop their voices when it is destroyed.
    engine::SdlAudioOutput speakers;
    engine::AudioFileOutput recording;
    engine::Engine e;
    engine::SdlRenderer draw;
};

// The automation console under node: the game lives on the heap and runs one command per turn of
// node's event loop, so the answers to the game's requests come in between, as a desktop thread
// delivers them. The answers and their order are the desktop's.
class WebHeadless : WebParts {
  public:
    WebHeadless(const Options& o, SDL_Window* window)
        : WebParts(o, window, o.dataDir.empty() ? DefaultDataDir() : o.dataDir),
          console(e, [this](const std::string& file, std::string& error) {
              return draw.Screenshot(e, file, error);
          }) {
        RegisterGameScenes(e);
        SetLanguageFromCommandLine(!o.language.empty());
        e.LoadSceneNow(Scenes::SPLASH);
        StartConsole(e, console, o, database);
        if (o.script.empty() || o.script == "-") {
            fromStdin = engine::web::StartInputLines();
            if (!fromStdin)
                engine::Log::Error("This runtime has no standard input to read commands from");
            return;
        }
        script.open(o.script);
        if (!script) {
            engine::Log::Error("Cannot read script " + o.script);
            exitCode = 2;
        }
    }

    // One turn: the next command, if it has come; once the run is over, the program's end.
    static void Turn(void* self) {
        auto* run = static_cast<WebHeadless*>(self);
        if (run->Step()) return;
        emscripten_cancel_main_loop();
        const int code = run->exitCode;
        SDL_Window* window = run->window;
        delete run;
        SDL_DestroyWindow(window);
        TTF_Quit();
        SDL_Quit();
        emscripten_force_exit(code);
    }

  private:
    // False once the run is over.
    bool Step() {
        if (exitCode != 0 || console.Finished() || e.QuitRequested()) return Stop();
        std::string line;
        if (!fromStdin) {
            if (!script || !std::getline(script, line)) return Stop();
        } else {
            const engine::web::InputLine next = engine::web::NextInputLine(line);
            if (next == engine::web::InputLine::Ended) return Stop();
            if (next == engine::web::InputLine::Waiting) {
                // Nothing to do until a line comes: a short timer, not a busy loop.
                Pace(false);
                return true;
            }
        }
        console.RunLine(line, std::cout);
        Pace(true);
        return true;
    }
    // The next turn as soon as node has looked at its I/O, or after a short wait when idle.
    void Pace(bool busy) {
        if (busy == paceBusy) return;
        paceBusy = busy;
        if (busy)
            emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
        else
            emscripten_set_main_loop_timing(EM_TIMING_SETTIMEOUT, 1);
    }
    bool Stop() {
        if (fromStdin) engine::web::StopInputLines();
        ShutDown(e, set, recording);
        return false;
    }

    OwnDatabase database;
    AutomationConsole console;
    std::ifstream script;
    bool fromStdin = false;
    bool paceBusy = true;  // as the loop starts
    int exitCode = 0;
};

// In the browser the page runs the frames, one per display refresh, and the start-up returns to
// it: the game and its window's state live on the heap for as long as the page.
class WebGame : WebParts {
  public:
    // `keptFolder`: the data folder is IndexedDB's, and every commit of the store is written out.
    WebGame(const Options& o, SDL_Window* window, std::string dataDir, bool keptFolder)
        : WebParts(o, window, std::move(dataDir)), keptFolder(keptFolder) {
        // The server that served the page is its database, unless the flag or the store names one.
        UseLocalDatabase(engine::web::PageOrigin());
        RegisterGameScenes(e);
        SetLanguageFromCommandLine(!o.language.empty());
        e.LoadSceneNow(Scenes::SPLASH);
        SetWindowIcon(window, set, draw);
        RestoreWindow(window);
        if (!o.scene.empty() || !o.mode.empty()) {
            e.Frame(0);
            e.Frame(0);
            SetMode(o);
            if (!o.scene.empty()) e.LoadScene(o.scene);
        }
        presenter.emplace(window, draw);
        SDL_StopTextInput();  // SDL starts with it on; no field has the focus yet
        e.SetAmbientRestAfter(AMBIENT_REST_SECONDS);
    }

    void Step() {
        if (stopped) return;
        KeepFolder();
        const bool typed = engine::web::PassTextEntry(e);  // a phone's keyboard types into the page
        const bool events = PumpEvents(e, window, state, pads) || typed;
        if (!state.open || e.QuitRequested()) {
            Stop();
            return;
        }
        if (!events && !state.repaint && pacer.Resting()) return;
        e.Frame(pacer.Begin(e));
        SyncTextInput(e);
        if (state.visible) presenter->Present(e, state.repaint);
        state.repaint = false;
        draw.EndFrame();
        pacer.End(e);
        KeepFolder();
    }

  private:
    // The store's commits go out to IndexedDB: a burst of them is one write, one write at a time.
    void KeepFolder() {
        if (!keptFolder) return;
        if (set.store.CommitCount() != commitsSeen) {
            commitsSeen = set.store.CommitCount();
            folderSync.Changed();
        }
        std::string error;
        const engine::web::FolderState write = engine::web::KeptFolderWrite(error);
        if (writing && write != engine::web::FolderState::Busy) {
            writing = false;
            const bool ok = write == engine::web::FolderState::Done;
            folderSync.Finished(ok);
            if (!ok && !writeFailureLogged)
                engine::Log::Error("The data folder cannot be written to IndexedDB (" + error +
                                   "); it is tried again");
            else if (ok && writeFailureLogged)
                engine::Log::Info("The data folder is written to IndexedDB again");
            writeFailureLogged = !ok;
        }
        if (folderSync.StartNow(write == engine::web::FolderState::Busy)) {
            writing = engine::web::StartKeepingFolder();
            if (!writing) folderSync.Finished(false);
        }
    }
    // The page stays; the game stops drawing and keeps its last words as on the desktop.
    void Stop() {
        stopped = true;
        emscripten_cancel_main_loop();
        pacer.Finish(e);
        RememberWindowSize(window);
        ShutDown(e, set, recording);
        KeepFolder();  // the store's last commit
    }

    std::optional<engine::WindowPresenter> presenter;
    WindowState state;
    Pads pads;
    Pacer pacer;
    bool stopped = false;
    bool keptFolder;
    int commitsSeen = 0;
    engine::SyncCoalescer folderSync;
    bool writing = false;
    bool writeFailureLogged = false;
};

// The page's frames before the game: the data folder comes back from IndexedDB first, since the
// store opens from it.
class WebBoot {
  public:
    WebBoot(const Options& o, SDL_Window* window)
        : options(o), window(window), dataDir(o.dataDir.empty() ? DefaultDataDir() : o.dataDir) {
        engine::web::MountKeptFolder(dataDir);
    }

    static void Frame(void* boot) { static_cast<WebBoot*>(boot)->Step(); }

  private:
    void Step() {
        if (!game) {
            std::string error;
            const engine::web::FolderState load = engine::web::KeptFolderLoad(error);
            if (load == engine::web::FolderState::Busy) return;
            if (load == engine::web::FolderState::Failed)
                engine::Log::Warn("No IndexedDB for the data folder (" + error +
                                  "); progress lasts as long as this tab");
            game = std::make_unique<WebGame>(options, window, dataDir,
                                             load == engine::web::FolderState::Done);
        }
        game->Step();
    }

    Options options;
    SDL_Window* window;
    std::string dataDir;
    std::unique_ptr<WebGame> game;
};
#endif

}  // namespace

int RunGame(const Options& o) {
    if (!StartSdl(o)) return 1;
    SDL_Window* window = OpenWindow(o);
    if (!window) {
        SDL_Quit();
        return 1;
    }
#if defined(__EMSCRIPTEN__)
    if (!o.headless) {
        // Never deleted: the page ends it.
        emscripten_set_main_loop_arg(WebBoot::Frame, new WebBoot(o, window), 0, 0);
        return 0;
    }
    // It ends the program itself once the commands are done: main never returns.
    emscripten_set_main_loop_arg(WebHeadless::Turn, new WebHeadless(o, window), 0, 0);
    emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
    emscripten_exit_with_live_runtime();
#else
    const int exitCode = Play(o, window);
    SDL_DestroyWindow(window);
    TTF_Quit();
    SDL_Quit();
    return exitCode;
#endif
}
