#include "platform/services/VideoOverlay.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/render/Canvas.h"
#include "platform/render/Renderable.h"
#include "platform/render/UiBuild.h"
#include "platform/services/Services.h"
#include "platform/services/SettingsStore.h"

namespace engine {

namespace {
constexpr Color BACKDROP = {0.02f, 0.015f, 0.06f, 0.96f};
constexpr Color FRAME = Color::Rgb255(84, 66, 176);
constexpr Color TEXT_LIGHT = Color::Rgb255(255, 244, 222);
constexpr Color TEXT_SOFT = Color::Rgb255(196, 204, 255);
constexpr Color SHADOW = {0.03f, 0.01f, 0.12f, 0.6f};
constexpr Color ACTION = Color::Rgb255(76, 190, 120);
constexpr Color BLOCK_TINTS[] = {Color::Rgb255(255, 214, 150), Color::Rgb255(255, 176, 120),
                                 Color::Rgb255(250, 150, 170), Color::Rgb255(200, 180, 255)};
constexpr float CELL = 108;
constexpr float DROP = 190;  // how far above its cell a block starts

// Falls back when the engine has no services or the services have no store, so the settings below
// can be read in either case.
int ReadInt(const Engine& e, const char* key, int fallback) {
    const SettingsStore* store = e.HasServices() ? e.GetServices().store : nullptr;
    return store ? store->GetInt(key, fallback) : fallback;
}

GameObject& AddSprite(Engine& e, GameObject& parent, const char* name, const char* sprite, Vec3 pos, Vec2 size,
                      Color color = Color::White()) {
    return ui::AddSprite(e, &parent, name, sprite, pos, size, color);
}

Text& AddText(Engine& e, GameObject& parent, const char* name, std::string text, Vec3 pos, float fontSize, Vec2 box,
              Color color = TEXT_LIGHT) {
    Text& t = ui::AddLabel(e, &parent, name, std::move(text), pos, fontSize, box, color);
    t.shadow = SHADOW;
    return t;
}

// A looping yoyo that ignores the time scale: the game may be paused while the video plays.
void Pulse(Engine& e, GameObject& o, float scale, double seconds) {
    e.Tweens()
        .Scale(o, {scale, scale, 1}, seconds)
        .SetEase(Ease::InOutSine)
        .SetLoops(-1, LoopType::Yoyo)
        .SetIgnoreTimeScale(true);
}
}  // namespace

// With nothing stored, Fill and Ready are on and ShowFails is off; any value other than 0 counts
// as on.
bool VideoStandInSettings::Fill(const Engine& e) { return ReadInt(e, FILL, 1) != 0; }
bool VideoStandInSettings::Ready(const Engine& e) { return ReadInt(e, READY, 1) != 0; }
bool VideoStandInSettings::ShowFails(const Engine& e) { return ReadInt(e, SHOW_FAILS, 0) != 0; }
// Without a stored value this is 5; a stored 0 becomes 1 and a stored 90 becomes 60.
int VideoStandInSettings::Seconds(const Engine& e) { return std::clamp(ReadInt(e, SECONDS, 5), 1, 60); }

namespace {
// One set of texts shared by all overlays, created on first use. Most labels take their text while
// the overlay is built, but `thanks` is read when the countdown ends, so a SetTexts call in
// between changes only that one.
VideoOverlay::Texts& StoredTexts() {
    static VideoOverlay::Texts texts;
    return texts;
}
}  // namespace

void VideoOverlay::SetTexts(Texts texts) { StoredTexts() = std::move(texts); }

const VideoOverlay::Texts& VideoOverlay::CurrentTexts() { return StoredTexts(); }

// The returned reference must not be used after Close, which destroys the object it belongs to.
VideoOverlay& VideoOverlay::Show(Engine& e, Options options) {
    GameObject& root = e.CreateObject(ROOT_NAME);
    e.DontDestroyOnLoad(root);
    root.AddComponent<Canvas>().sortOrder = SORT_ORDER;
    auto& overlay = root.AddComponent<VideoOverlay>();
    overlay.options = std::move(options);
    // Used both as the number of countdown steps and as the length of the progress tween, so 0 or
    // less is raised to 1.
    overlay.options.seconds = std::max(1, overlay.options.seconds);
    overlay.Build();
    overlay.StartRoutine(overlay.Countdown());
    return overlay;
}

void VideoOverlay::Build() {
    Engine& e = engine();
    GameObject& root = gameObject();
    GameObject& backdrop = AddSprite(e, root, "VideoBackdrop", "white", {0, 0, 0}, {720, 1280}, BACKDROP);
    backdrop.AddComponent<Panel>();
    // Children made later are drawn over earlier ones, so the backdrop comes first and the close
    // button and countdown last.
    BuildAdvert(root);
    BuildChrome(root);
}

void VideoOverlay::BuildAdvert(GameObject& root) {
    Engine& e = engine();
    GameObject& advert = e.CreateObject("VideoAdvert", &root);
    advert.SetLocalPosition({0, 10, 0});
    AddSprite(e, advert, "VideoAdvertFrame", "panel", {0, 0, 0}, {620, 920}, FRAME);
    GameObject& glow = AddSprite(e, advert, "VideoAdvertGlow", "bg_glow", {0, 150, 0}, {620, 620},
                                 Color{0.45f, 0.8f, 1.0f, 0.35f});
    Pulse(e, glow, 1.15f, 1.4);

    // Three cells of 108 plus 24 make 348, which leaves a rim of 12 on each side. The centre
    // matches cell {0, 0} at height 140.
    AddSprite(e, advert, "VideoAdvertBoard", "board_panel", {0, 140, 0}, {CELL * 3 + 24, CELL * 3 + 24});

    // An L-shaped piece that drops into the bottom of the little board, again and again.
    constexpr int CELLS[][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}};
    // The 4 must match the lengths of CELLS and BLOCK_TINTS. The first block, cell {-1, -1}, lands
    // at x -108, y 32 and starts 190 higher, at 222.
    for (int i = 0; i < 4; ++i) {
        const std::string name = "VideoAdvertBlock" + std::to_string(i + 1);
        const float x = CELLS[i][0] * CELL, y = 140 + CELLS[i][1] * CELL;
        GameObject& block = AddSprite(e, advert, name.c_str(), "brick", {x, y + DROP, 0}, {CELL - 6, CELL - 6},
                                      BLOCK_TINTS[i]);
        Sequence& drop = e.Tweens().CreateSequence();
        // On the first round this moves the block to where it already is, so it acts as a
        // staggered delay: 0.2 s for the first block, 0.56 s for the fourth.
        drop.Append(e.Tweens().MoveLocalY(block, y + DROP, 0.2 + 0.12 * i));
        drop.Append(e.Tweens().MoveLocalY(block, y, 0.45).SetEase(Ease::OutBack));
        // Holds the landed block, giving back what the delay took: 0.2 + 0.45 + 1.6 and 0.56 +
        // 0.45 + 1.24 both make 2.25 s. With equal lengths the four endless loops stay in step.
        drop.Append(e.Tweens().MoveLocalY(block, y, 1.6 - 0.12 * i));
        drop.SetLoops(-1).SetIgnoreTimeScale(true);
    }

    // After the blocks, so a falling block passes behind it.
    AddText(e, advert, "VideoAdvertHeadline", "Grainfit", {0, 375, 0}, 88, {560, 110});

    GameObject& gem = AddSprite(e, advert, "VideoAdvertGem", "diamond_big", {0, -150, 0}, {130, 130});
    Pulse(e, gem, 1.14f, 0.6);
    e.Tweens()
        .Rotate(gem, {0, 0, 10}, 0.9)
        .SetEase(Ease::InOutSine)
        .SetLoops(-1, LoopType::Yoyo)
        .SetIgnoreTimeScale(true);
    GameObject& left = AddSprite(e, advert, "VideoAdvertStarLeft", "star", {-150, -130, 0}, {70, 70});
    Pulse(e, left, 1.3f, 0.8);
    GameObject& right = AddSprite(e, advert, "VideoAdvertStarRight", "star", {150, -170, 0}, {56, 56});
    Pulse(e, right, 1.35f, 1.1);

    AddText(e, advert, "VideoAdvertTagline", CurrentTexts().tagline, {0, -255, 0}, 34, {560, 50},
            TEXT_SOFT);

    GameObject& action = AddSprite(e, advert, "VideoActionButton", "button_pill", {0, -355, 0}, {340, 100}, ACTION);
    auto& button = action.AddComponent<Button>();
    button.size = {340, 100};
    // Reads the option at the time of the click and does not itself close the overlay; the
    // countdown carries on.
    button.onClick = [this] {
        if (options.onAction) options.onAction();
    };
    AddText(e, action, "VideoActionLabel", CurrentTexts().playNow, {0, 0, 0}, 40, {300, 64});
}

void VideoOverlay::BuildChrome(GameObject& root) {
    Engine& e = engine();
    AddSprite(e, root, "VideoProgressTrack", "white", {0, 634, 0}, {720, 12}, Color::White(0.15f));
    GameObject& fill = AddSprite(e, root, "VideoProgressFill", "white", {-360, 634, 0}, {720, 12},
                                 Color::Rgb255(120, 220, 255));
    // With the pivot on its left edge, placed at -360, the bar grows rightwards from the screen's
    // side; a centred pivot would make it grow both ways from there.
    fill.GetComponent<Sprite>()->pivot = {0, 0.5f};
    fill.SetLocalScale({0, 1, 1});
    // Linear and as long as the countdown, so the bar fills as the number runs out: with 5 seconds
    // it is half full after 2.5.
    e.Tweens().Scale(fill, {1, 1, 1}, options.seconds).SetEase(Ease::Linear).SetIgnoreTimeScale(true);

    GameObject& badge = AddSprite(e, root, "VideoCountdownBadge", "button_circle", Canvas::FromTopLeft(76, 90),
                                  {96, 96}, Color::Rgb255(70, 60, 150));
    AddText(e, badge, "VideoCountdownLabel", std::to_string(options.seconds), {0, 2, 0}, 44, {80, 60});
    // Built hidden; Countdown shows it in place of the number at zero. The names of these two and
    // of the status label must match the lookups there.
    AddSprite(e, badge, "VideoDoneIcon", "icon_check", {0, 0, 0}, {64, 64}).SetActive(false);

    if (options.testMode)
        AddText(e, root, "VideoTestBadge", CurrentTexts().test, Canvas::FromTopLeft(360, 90), 30, {300, 44}, TEXT_SOFT);

    AddText(e, root, "VideoStatusLabel", CurrentTexts().watch, {0, -560, 0}, 32, {640, 50}, TEXT_SOFT);

    GameObject& close = AddSprite(e, root, CLOSE_BUTTON, "button_circle", Canvas::FromTopLeft(644, 90), {96, 96},
                                  Color::Rgb255(90, 80, 170));
    auto& button = close.AddComponent<Button>();
    button.size = {96, 96};
    // Works from the start: closing before zero reports false to onClosed, closing afterwards
    // true.
    button.onClick = [this] { Close(); };
    AddSprite(e, close, "VideoCloseIcon", "icon_close", {0, 0, 0}, {60, 60});
}

// With 5 seconds it shows 5, 4, 3, 2, 1 for a second each, and the video counts as watched after
// the last of them. A label that is not found is skipped, and the count goes on.
Routine VideoOverlay::Countdown() {
    GameObject& root = gameObject();
    for (secondsLeft = options.seconds; secondsLeft > 0; --secondsLeft) {
        if (GameObject* label = root.FindChild("VideoCountdownLabel"))
            label->GetComponent<Text>()->text = std::to_string(secondsLeft);
        co_await WaitRealSeconds{1};
    }
    // Set before onWatched runs, so a Close made from that handler already counts as watched.
    watched = true;
    if (GameObject* label = root.FindChild("VideoCountdownLabel")) label->SetActive(false);
    if (GameObject* done = root.FindChild("VideoDoneIcon")) done->SetActive(true);
    if (GameObject* status = root.FindChild("VideoStatusLabel"))
        status->GetComponent<Text>()->text = CurrentTexts().thanks;
    if (options.onWatched) options.onWatched();
    // Leaves the thanks on screen for a while; pressing the close button in the meantime stops
    // this routine through StopAllRoutines.
    co_await WaitRealSeconds{AUTO_CLOSE_SECONDS};
    Close();
}

// Reached from the close button and from the end of Countdown. The flag lets only the first call
// through, so onClosed runs at most once, and stopping the routines keeps an early close from
// being followed by onWatched.
void VideoOverlay::Close() {
    if (closed) return;
    closed = true;
    StopAllRoutines();
    // Taken first: the handler may put up the next video.
    auto onClosed = std::move(options.onClosed);
    engine().Destroy(gameObject());
    if (onClosed) onClosed(watched);
}

}  // namespace engine
