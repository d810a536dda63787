/*
 * Builds the falling-brick screen object by object and wires it to the game. BuildClassicScene
 * creates the GameManager first, then the well, side column, controls and three panels, giving the
 * game pointers to the objects it works on, such as the brick region, the ghost and the preview.
 * Input runs from button callbacks into GameManager, PauseManager, OverManager and RateManager;
 * news comes back through the game's signals, which ConnectHud turns into labels, effects and
 * panels. The signal handlers share one Hud. The well must be built before the side column, which
 * looks up the effects layer by name.
 */
#include "bricks_screens/ClassicScene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>

#include "bricks/Brick.h"
#include "bricks/GameManager.h"
#include "bricks_screens/OverManager.h"
#include "bricks_screens/PadFocus.h"
#include "bricks_screens/PauseManager.h"
#include "bricks_screens/RateManager.h"
#include "core/FormatNumber.h"
#include "core/Palette.h"
#include "localisation/LanguageManager.h"
#include "platform/engine/Engine.h"
#include "platform/render/Canvas.h"
#include "platform/render/TextOutline.h"
#include "platform/render/UiBuild.h"

using engine::Button;
using engine::Canvas;
using engine::Color;
using engine::GameObject;
using engine::Text;
using engine::Vec2;
using engine::Vec3;
using namespace engine::ui;

// Sections: colours and effects; the well; the side column; the controls; the panels; events.
namespace {
using namespace Palette;
// The grid step for everything drawn in the well. It comes from Brick, so frame, stripes, parts
// and effects stay on the same grid as the bricks.
constexpr float CELL = Brick::BRICK_SIZE;
// Here y grows downwards, so the top of the well is WELL_BOTTOM minus its height.
constexpr float WELL_LEFT = 36, WELL_BOTTOM = 990;  // reference pixels, top-left origin

// One colour per shape, multiplied into the white tile.
constexpr std::array<Color, BrickRules::TYPES> BRICK_COLOURS = {
    Color::Rgb255(246, 160, 70),  Color::Rgb255(92, 140, 240),  Color::Rgb255(238, 104, 110),
    Color::Rgb255(96, 204, 128),  Color::Rgb255(176, 124, 236), Color::Rgb255(84, 206, 232),
    Color::Rgb255(255, 206, 84)};

// For objects placed directly under the canvas, the play area or the controls. Things inside a
// card use plain offsets from the card's centre, with y upwards.
Vec3 Px(float x, float y) { return Canvas::FromTopLeft(x, y); }
Text& Keyed(Text& label, const char* key) {
    return LanguageManager::Keyed(label, key);
}

// A short-lived picture that grows, drifts and fades on game time, then removes itself.
class ClearEffect : public engine::Component {
public:
    // Game seconds until removal. Update divides by it, so it must stay above zero.
    double lifetime = 0.35;
    float fromScale = 1, toScale = 1.4f;
    float fromAlpha = 1;
    Vec3 velocity{};        // local units per second
    Text* label = nullptr;  // a label further down that fades with it

  protected:
    void Update() override {
        age += DeltaTime();
        const float t = static_cast<float>(std::min(1.0, age / lifetime));
        // Ease-out: fast at first, slow at the end. Halfway, t = 0.5 gives 0.75, so the default
        // scale has already reached 1 + 0.4 * 0.75 = 1.3.
        const float eased = 1 - (1 - t) * (1 - t);
        const float s = fromScale + (toScale - fromScale) * eased;
        gameObject().SetLocalScale({s, s, 1});
        // The drift is added to the current position at constant speed and is not eased, so the
        // total path is velocity times lifetime.
        gameObject().SetLocalPosition(gameObject().LocalPosition() + velocity * DeltaTime());
        // Alpha is overwritten, not multiplied: a sprite that starts translucent needs the same
        // value in fromAlpha, or it jumps on the first update.
        if (auto* sprite = gameObject().GetComponent<engine::Sprite>()) sprite->color.a = fromAlpha * (1 - t);
        // Text fades by the square of t, so it stays readable longer than a picture: halfway it
        // still has 0.75 of its alpha where a sprite has 0.5.
        if (auto* text = label ? label : gameObject().GetComponent<Text>())
            text->color.a = fromAlpha * (1 - t * t);
        // Destroys the whole object it sits on, children included, so it must never be put on a
        // shared layer. Until then each update asks for the next one.
        if (t >= 1)
            engine().Destroy(gameObject());
        else
            engine().WakeIn(0);
    }

private:
    double age = 0;
};

// A label that counts up to the number it is given instead of jumping to it.
class CountUp : public engine::Component {
public:
    // Each count takes this long, however large the difference.
    static constexpr double SECONDS = 0.35;
    // Counts from the number on the label at this moment, not from the old target, so a second
    // score arriving in mid-count carries on without a jump.
    void Show(int value) {
        from = shown;
        target = value;
        elapsed = 0;
        // Setting shown to the target as well leaves Update nothing to do.
        if (value < shown) Write(shown = value);  // a lower number is a new game: no count down
    }

protected:
    void Update() override {
        if (shown == target) return;
        elapsed += DeltaTime();
        const double t = std::min(1.0, elapsed / SECONDS);
        const double eased = 1 - (1 - t) * (1 - t);
        // From 100 to 200, halfway in time, eased is 0.75 and the label reads 175. The last step
        // takes the target itself, so truncation cannot leave the count one short. Converting to
        // double first keeps the subtraction from overflowing an int.
        shown = t >= 1 ? target : from + static_cast<int>((static_cast<double>(target) - from) * eased);
        Write(shown);
        if (shown != target) engine().WakeIn(0);
    }

private:
    void Write(int value) {
        // Looks for the label on its own object, so this component has to be added to the object
        // that carries the Text.
        if (auto* t = gameObject().GetComponent<Text>()) t->text = FormatNumber(value);
    }
    // The count is idle exactly when shown equals target; from matters only while they differ.
    int from = 0, shown = 0, target = 0;
    double elapsed = 0;
};

// A label at the centre of its parent with a soft shadow. A caller that needs it elsewhere moves
// it afterwards, as the reward button does.
Text& Caption(engine::Engine& e, GameObject& parent, const char* name, const std::string& text, float size, Vec2 box,
              Color color = Color::White()) {
    Text& t = AddLabel(e, &parent, name, text, {0, 0, 0}, size, box, color);
    t.shadow = Color{0, 0, 0, 0.22f};
    return t;
}

// Draws one cell, either solid or as a ghost. ConnectHud installs it as the game's partTemplate.
GameObject& MakePart(engine::Engine& e, GameObject& parent, int type, bool shadow) {
    // Clamped because type indexes the colour table: -1 takes the first colour, and a type past
    // the end takes the last.
    const Color tint = BRICK_COLOURS[static_cast<std::size_t>(std::clamp(type, 0, BrickRules::TYPES - 1))];
    GameObject& part = AddSprite(e, &parent, shadow ? "GhostPart" : "BrickPart", shadow ? "tile" : "brick", {}, {CELL, CELL}, tint);
    // The outline is a child of the ghost cell, so it moves and disappears with it.
    if (shadow) AddSprite(e, &part, "GhostOutline", "tile_ghost", {}, {CELL, CELL}, Color{tint.r, tint.g, tint.b, 0.75f});
    return part;
}

// --- The well ---
void BuildWell(engine::Engine& e, GameObject& play, GameManager& game) {
    // Only the visible rows count towards the height; a brick may be higher than the frame
    // reaches.
    constexpr float width = CELL * BrickRules::NUM_COL, height = CELL * BrickRules::VISIBLE_ROWS;
    const Vec3 centre = Px(WELL_LEFT + width / 2, WELL_BOTTOM - height / 2);
    // The extra 28 gives the frame a rim of 14 on each side of the cells.
    AddSprite(e, &play, "WellFrame", "well", centre, {width + 28, height + 28});
    // Tints every second column, beginning with column 1; adding 0.5 turns a column index into the
    // middle of that column.
    for (int x = 1; x < BrickRules::NUM_COL; x += 2)
        AddSprite(e, &play, "WellStripe", "white", Px(WELL_LEFT + CELL * (x + 0.5f), WELL_BOTTOM - height / 2),
                  {CELL, height}, Color{0.75f, 0.72f, 1, 0.045f});
    GameObject& region = e.CreateObject("Well", &play);
    // The region's origin is the centre of the bottom-left cell, so the cell in column c and row r
    // lies at (CELL * c, CELL * r). The row flashes and points below rely on this.
    region.SetLocalPosition(Px(WELL_LEFT + CELL / 2, WELL_BOTTOM - CELL / 2));
    game.brickRegion = &region;
    // Made before there are any bricks in the region, so that it draws behind them.
    auto& ghost = e.CreateObject("GhostBrick", &region).AddComponent<Brick>();
    ghost.isShadow = true;
    game.shadowBrick = &ghost;
    // Row flashes and cleared-cell effects go above the bricks.
    GameObject& effects = e.CreateObject("WellEffects", &play);
    // Shares the region's origin, so row and column numbers convert to positions here in the same
    // way as for bricks.
    effects.SetLocalPosition(region.LocalPosition());
}

// --- The side column: preview, score, best, level ---
struct Hud {
    Text* score = nullptr;
    // Sits on the score label's object and writes its text. Score changes go through Show; writing
    // to the label directly would be overwritten by a running count.
    CountUp* scoreCount = nullptr;
    Text* best = nullptr;
    Text* level = nullptr;
    GameObject* effects = nullptr;
    GameObject* float_ = nullptr;  // where the level word rises
    float clearedY = 0;            // the middle of the last cleared rows, in the effects' units
};

// The cards share one column: centred on x = 588 and 212 wide, they reach from 482 to 694. The y
// given is the card's centre, not its top.
GameObject& Card(engine::Engine& e, GameObject& parent, const char* name, float y, float h) {
    return AddSprite(e, &parent, name, "panel_dark", Px(588, y), {212, h}, Color::White(0.92f));
}

void BuildSide(engine::Engine& e, GameObject& play, GameManager& game, Hud& hud) {
    GameObject& next = Card(e, play, "NextBox", 236, 176);
    GameObject& holder = e.CreateObject("NextHolder", &next);
    auto& preview = e.CreateObject("NextBrick", &holder).AddComponent<Brick>();
    // The preview uses the same Brick component as the well, drawn at four fifths of the size.
    preview.gameObject().SetLocalScale({0.8f, 0.8f, 1});
    preview.movable = false;
    game.nextBrick = &preview;

    GameObject& score = Card(e, play, "ScoreBox", 410, 136);
    Keyed(AddLabel(e, &score, "ScoreCaption", "", {0, 34, 0}, 28, {180, 36}, LAVENDER), "txtScore");
    hud.score = &AddLabel(e, &score, "ScoreLabel", "0", {0, -16, 0}, 48, {190, 60}, CREAM);
    hud.score->shadow = SHADOW;
    hud.scoreCount = &hud.score->gameObject().AddComponent<CountUp>();

    GameObject& best = Card(e, play, "BestBox", 566, 112);
    AddSprite(e, &best, "BestIcon", "icon_crown", {0, 26, 0}, {40, 40}, GOLD);
    hud.best = &AddLabel(e, &best, "BestScoreLabel", "0", {0, -20, 0}, 38, {190, 50}, GOLD);

    GameObject& level = Card(e, play, "LevelBox", 706, 112);
    AddLabel(e, &level, "LevelCaption", "Lv", {0, 28, 0}, 28, {180, 36}, LAVENDER);
    hud.level = &AddLabel(e, &level, "LevelLabel", "1", {0, -18, 0}, 44, {190, 56}, CREAM);

    AddSprite(e, &play, "SideLogo", "logo_block", Px(588, 880), {150, 150}, Color::White(0.9f));
    // BuildWell must have run by now, since it creates this object; the lookup is by name, so the
    // two strings have to match.
    hud.effects = play.FindChild("WellEffects");
    GameObject& rise = e.CreateObject("LinePointsLabel", &play);
    rise.SetLocalPosition(Px(WELL_LEFT + CELL * 5, 560));
    hud.float_ = &rise;
}

// --- The controls ---
Button& Control(engine::Engine& e, GameObject& parent, const char* name, float x, float y, Color tint,
                const char* icon) {
    // No click handler is passed, because these buttons act on press and release, which the caller
    // sets on the returned button.
    Button& b = AddButton(e, &parent, name, Px(x, y), {112, 112}, "button_circle", tint, nullptr);
    AddSprite(e, &b.gameObject(), std::string(name) + "Icon", icon, {0, 2, 0}, {56, 56});
    return b;
}

// Left, right and down forward both press and release, so the game knows how long they are held;
// rotate and drop act once, on the press. The callbacks keep a reference to the game, which has to
// outlive the buttons.
void BuildControls(engine::Engine& e, GameObject& canvas, GameManager& game) {
    GameObject& pad = e.CreateObject("Controls", &canvas);
    Button& left = Control(e, pad, "LeftButton", 78, 1150, BLUE, "icon_arrow_left");
    left.onPress = [&game] { game.OnLeftPressDown(); };
    left.onRelease = [&game] { game.OnLeftPressUp(); };
    Button& down = Control(e, pad, "DownButton", 202, 1186, BLUE, "icon_arrow_down");
    down.onPress = [&game] { game.OnDownPressDown(); };
    down.onRelease = [&game] { game.OnDownPressUp(); };
    Button& right = Control(e, pad, "RightButton", 326, 1150, BLUE, "icon_arrow_right");
    right.onPress = [&game] { game.OnRightPressDown(); };
    right.onRelease = [&game] { game.OnRightPressUp(); };
    Button& rotate = Control(e, pad, "RotateButton", 518, 1150, ORANGE, "icon_rotate");
    rotate.onPress = [&game] { game.OnRotatePress(); };
    Button& drop = Control(e, pad, "DropButton", 642, 1186, GREEN, "icon_drop");
    drop.onPress = [&game] { game.OnMoveFlashPress(); };

    Button& pause = AddButton(e, &canvas, "PauseButton", Px(72, 74), {92, 92}, "button_circle", VIOLET,
                              [&game] { game.OnPauseClick(); });
    AddSprite(e, &pause.gameObject(), "PauseIcon", "icon_pause", {0, 2, 0}, {46, 46});
    // The pause panel does not exist yet when this button is built, so its manager is looked up at
    // the click rather than captured.
    Button& rate = AddButton(e, &canvas, "RateButton", Px(648, 74), {92, 92}, "button_circle", GOLD,
                             [] { PauseManager::Instance().RateClick(); });
    AddSprite(e, &rate.gameObject(), "RateIcon", "icon_star", {0, 2, 0}, {46, 46});
    Text& title = Keyed(AddLabel(e, &canvas, "TitleLabel", "", Px(360, 74), 56, {380, 72}, CREAM),
                        "txtClassic");
    title.shadow = SHADOW;
}

// --- The panels ---
GameObject& Modal(engine::Engine& e, GameObject& canvas, const char* name, float dim) {
    // The returned panel is still active; each builder below switches it off at once.
    GameObject& panel = e.CreateObject(name, &canvas);
    auto& shade = panel.AddComponent<engine::Sprite>("white");
    // The same size as the background, so the shade covers the whole reference area.
    shade.size = Vec2{720, 1280};
    shade.color = {0.03f, 0.02f, 0.1f, dim};
    panel.AddComponent<engine::Panel>();
    return panel;
}

Button& Pill(engine::Engine& e, GameObject& parent, const char* name, float y, Color tint, std::function<void()> click) {
    return AddButton(e, &parent, name, {0, y, 0}, {400, 96}, "button_pill", tint, std::move(click));
}

Button& Round(engine::Engine& e, GameObject& parent, const char* name, float x, float y, Color tint, const char* icon,
              std::function<void()> click) {
    Button& b = AddButton(e, &parent, name, {x, y, 0}, {100, 100}, "button_circle", tint, std::move(click));
    AddSprite(e, &b.gameObject(), std::string(name) + "Icon", icon, {0, 2, 0}, {48, 48});
    return b;
}

// A bright rim round the chosen button. Made before the card's buttons so it draws behind them:
// a veil over the button read as switched off.
GameObject& Highlight(engine::Engine& e, GameObject& panel, const char* name) {
    GameObject& h =
        AddSprite(e, &panel, name, "button_pill", {}, {120, 120}, Color::Rgb255(255, 218, 96));
    h.SetActive(false);
    return h;
}

PauseManager& BuildPause(engine::Engine& e, GameObject& canvas) {
    GameObject& panel = Modal(e, canvas, "PausePanel", 0.6f);
    panel.SetActive(false);
    GameObject& card = AddSprite(e, &panel, "PauseCard", "panel", {0, 20, 0}, {600, 560});
    AddSprite(e, &card, "PausedIcon", "icon_pause", {0, 190, 0}, {86, 86}, INK);
    GameObject& ring = Highlight(e, card, "PauseFocus");
    // Added before the buttons, because their callbacks capture a reference to it.
    auto& pause = panel.AddComponent<PauseManager>();
    pause.card = &card;
    Button& cont = Pill(e, card, "ContinueButton", 70, GREEN, [&pause] { pause.CoutinueClick(); });
    Keyed(Caption(e, cont.gameObject(), "ContinueLabel", "", 40, {260, 60}), "txtContinue");
    Button& fresh = Pill(e, card, "NewGameButton", -40, BLUE, [&pause] { pause.NewGame(); });
    Keyed(Caption(e, fresh.gameObject(), "NewGameLabel", "", 40, {260, 60}), "txtNewGame");
    Button& home = Round(e, card, "PauseHomeButton", -80, -170, VIOLET, "icon_home", [&pause] { pause.HomeClick(); });
    // A click is ignored while Leaving() holds, so the rating panel does not open over a screen
    // that is on its way out.
    Button& rate = Round(e, card, "PauseRateButton", 80, -170, GOLD, "icon_star", [&pause] {
        if (!pause.Leaving()) pause.RateClick();
    });
    auto& focus = panel.AddComponent<PadFocus>();
    // The order matters: startButton is an index into this list, and 0 is the continue button.
    focus.buttons = {&cont, &fresh, &home, &rate};
    focus.startButton = 0;
    focus.highlight = &ring;
    return pause;
}

OverManager& BuildGameOver(engine::Engine& e, GameObject& canvas) {
    GameObject& panel = Modal(e, canvas, "GameOverPanel", 0.6f);
    panel.SetActive(false);
    // An empty object holding body, ribbon, labels and buttons, so OverManager can handle them as
    // one card although the body is only one of its sprites.
    GameObject& card = e.CreateObject("GameOverCard", &panel);
    card.SetLocalPosition({0, 10, 0});
    AddSprite(e, &card, "GameOverCardBody", "panel", {0, 24, 0}, {620, 720});
    GameObject& ring = Highlight(e, card, "GameOverFocus");
    auto& over = panel.AddComponent<OverManager>();
    over.card = &card;
    GameObject& ribbon = AddSprite(e, &card, "GameOverRibbon", "ribbon", {0, 370, 0}, {560, 110}, Color::Rgb255(238, 104, 110));
    Keyed(Caption(e, ribbon, "ScoreCaption", "", 42, {380, 60}), "txtScore");
    over.txtScore = &AddLabel(e, &card, "FinalScoreLabel", "0", {0, 250, 0}, 96, {520, 110}, INK);
    AddSprite(e, &card, "OverBestIcon", "icon_crown", {-70, 170, 0}, {44, 44}, GOLD);
    over.txtBest = &AddLabel(e, &card, "OverBestLabel", "0", {56, 170, 0}, 44, {180, 56}, Color::Rgb255(200, 150, 40),
                             Text::Align::Left);
    GameObject& badge = AddSprite(e, &card, "NewBestBadge", "icon_trophy", {210, 250, 0}, {64, 64}, GOLD);
    over.newBest = &badge;
    // Hidden at first; OverManager holds the pointer through which it can be shown.
    badge.SetActive(false);
    GameObject& purse = AddSprite(e, &card, "OverDiamondBox", "panel_dark", {0, 90, 0}, {240, 70});
    AddSprite(e, &purse, "OverDiamondIcon", "diamond_big", {-70, 0, 0}, {48, 48});
    over.txtDiamond = &AddLabel(e, &purse, "OverDiamondLabel", "0", {24, 0, 0}, 36, {130, 50}, CREAM);

    Button& video = Pill(e, card, "RewardButton", -10, GREEN, [&over] { over.RewardClick(); });
    AddSprite(e, &video.gameObject(), "RewardVideoIcon", "icon_video", {-90, 2, 0}, {52, 52});
    AddSprite(e, &video.gameObject(), "RewardDiamondIcon", "diamond_big", {0, 2, 0}, {44, 44});
    // The amount is read once, at build time: a coinReward of 50 gives "+50", and a later change
    // would not reach the label.
    Text& reward = Caption(e, video.gameObject(), "RewardButtonLabel", "+" + std::to_string(over.coinReward), 40, {100, 56});
    reward.gameObject().SetLocalPosition({70, 2, 0});
    Button& replay = Pill(e, card, "ReplayButton", -120, BLUE, [&over] { over.ReplayClick(); });
    Keyed(Caption(e, replay.gameObject(), "ReplayLabel", "", 40, {340, 60}), "txtNewGame");
    Button& home = Round(e, card, "OverHomeButton", -170, -260, VIOLET, "icon_home", [&over] { over.HomeClick(); });
    Button& rate = Round(e, card, "OverRateButton", 0, -260, GOLD, "icon_star", [&over] { over.RateClick(); });
    Button& high = Round(e, card, "HighScoreButton", 170, -260, ORANGE, "icon_trophy", [&over] { over.HighScoreClick(); });
    auto& focus = panel.AddComponent<PadFocus>();
    focus.buttons = {&video, &replay, &home, &rate, &high};
    focus.highlight = &ring;
    return over;
}

RateManager& BuildRate(engine::Engine& e, GameObject& canvas) {
    GameObject& panel = Modal(e, canvas, "RatePanel", 0.62f);
    panel.SetActive(false);
    // As tall as the pause card it may open over, with a ribbon like the game-over card's.
    GameObject& card = AddSprite(e, &panel, "RateCard", "panel", {0, 20, 0}, {620, 580});
    GameObject& ribbon = AddSprite(e, &card, "RateRibbon", "ribbon", {0, 276, 0}, {460, 110}, GOLD);
    Keyed(Caption(e, ribbon, "RateCaption", "", 40, {340, 60}), "txtRateTitle");
    AddSprite(e, &card, "RateLogo", "logo_block", {0, 120, 0}, {120, 120});
    GameObject& ring = Highlight(e, card, "RateFocus");
    auto& rate = panel.AddComponent<RateManager>();
    rate.card = &card;
    auto& focus = panel.AddComponent<PadFocus>();
    // The stars stand 110 apart and are 100 wide, at x = -220, -110, 0, 110 and 220, which centres
    // the row on the card. Object names count from 1, StarIndex from 0.
    for (int i = 0; i < 5; ++i) {
        Button& star =
            AddButton(e, &card, "StarButton" + std::to_string(i + 1), {-220.0f + 110 * i, -10, 0},
                      {100, 100}, "star_empty", Color::White(), nullptr);
        auto& b = star.gameObject().AddComponent<ButtonRate>();
        b.StarIndex = i;
        // Set only now because the handler needs the ButtonRate, which is added to the finished
        // button.
        star.onClick = [&b] { b.StarsClick(); };
        // Filled in loop order, so the position in the list equals StarIndex.
        rate.listButtonRate.push_back(&b);
        focus.buttons.push_back(&star);
    }
    Button& send = Pill(e, card, "SendButton", -170, GREEN, [&rate] { rate.SendRate(); });
    AddSprite(e, &send.gameObject(), "SendIcon", "icon_check", {0, 2, 0}, {52, 52});
    rate.btnSend = &send;
    Button& close = AddButton(e, &card, "RateCloseButton", {270, 240, 0}, {84, 84}, "button_circle",
                              Color::Rgb255(238, 104, 110), [&rate] { rate.ClosePanel(); });
    AddSprite(e, &close.gameObject(), "RateCloseIcon", "icon_close", {0, 2, 0}, {40, 40});
    // Send and close follow the five stars in the focus list, at indices 5 and 6.
    focus.buttons.push_back(&send);
    focus.buttons.push_back(&close);
    focus.highlight = &ring;
    return rate;
}

// --- Events: the screen draws what the game tells ---
constexpr float POINTS_RISE = 90;  // local units per second
// Together with POINTS_RISE this fixes the path: 90 * 0.9 = 81 units. FloatPoints reserves that
// much room at the top of the well.
constexpr double POINTS_SECONDS = 0.9;
constexpr float POINTS_HALF_HEIGHT = 40;

// Clear points rise from the rows they came from, held in far enough that the whole rise stays in
// the well; gold with a dark rim and shadow, as the block puzzle's floating numbers.
void FloatPoints(engine::Engine& e, Hud& hud, const std::string& text) {
    if (!hud.effects) return;
    // The highest starting height. Row 0 is centred on zero, so the well's top edge is at CELL *
    // (VISIBLE_ROWS - 0.5); from it come off half the label, the 81 units of rise and a margin of
    // 4.
    constexpr float top = CELL * (BrickRules::VISIBLE_ROWS - 0.5f) - POINTS_HALF_HEIGHT -
                          POINTS_RISE * static_cast<float>(POINTS_SECONDS) - 4;
    // The lowest starting height, with the label's lower edge on the floor of the well. std::clamp
    // requires this not to exceed top, so the well must stay taller than the label plus its rise.
    constexpr float bottom = -CELL / 2 + POINTS_HALF_HEIGHT;
    // Column centres run from 0 to CELL * (NUM_COL - 1), so half of that is the middle of the
    // well.
    const Vec3 at{CELL * (BrickRules::NUM_COL - 1) / 2, std::clamp(hud.clearedY, bottom, top), 0};
    constexpr float size = 64;
    Text& t = engine::TextOutline::AddLabel(e, hud.effects, "LinePointsText", text, at, size,
                                            {400, 2 * POINTS_HALF_HEIGHT}, POINTS_GOLD, RIM,
                                            size * POINTS_RIM);
    t.shadow = SHADOW;
    // The effect goes on the label's parent, so that the outline moves, scales and is destroyed
    // with the text. This relies on TextOutline giving each label a parent of its own: were it the
    // effects layer, the whole layer would be destroyed.
    auto& fx = t.gameObject().Parent()->AddComponent<ClearEffect>();
    fx.label = &t;
    fx.lifetime = POINTS_SECONDS;
    fx.fromScale = 0.6f;
    fx.toScale = 1.0f;
    fx.velocity = {0, POINTS_RISE, 0};
}

// Used for the level word. The label has no outline, so the effect sits on the label itself and
// finds the text without the label pointer.
void FloatText(engine::Engine& e, Hud& hud, const std::string& text, Color color) {
    if (!hud.float_) return;
    Text& t = AddLabel(e, hud.float_, "LevelUpText", text, {}, 64, {400, 80}, color);
    t.shadow = SHADOW;
    auto& fx = t.gameObject().AddComponent<ClearEffect>();
    fx.lifetime = 0.9;
    fx.fromScale = 0.7f;
    fx.toScale = 1.15f;
    fx.velocity = {0, 90, 0};
}

// Holds the screen's connections to its game: they go with the scene.
class ScreenLinks : public engine::Component {
public:
    engine::Connections links;
};

// The handlers hold the Hud by shared pointer, so it lives as long as any of them. Engine, pause
// and over are held by reference and must outlive the connections kept in links.
void ConnectHud(engine::Engine& e, GameManager& game, std::shared_ptr<Hud> hud, PauseManager& pause,
                OverManager& over, engine::Connections& links) {
    GameManager::Events& on = game.events;
    // A plain function on the game, not a signal, so it is not among the links. It captures
    // nothing of the scene but the engine.
    game.partTemplate = [&e](GameObject& parent, int type, bool shadow) -> GameObject& {
        return MakePart(e, parent, type, shadow);
    };
    // The score counts up to its new value, while the best score below changes at once.
    links += on.onScore.Connect([hud](int score) { hud->scoreCount->Show(score); });
    links += on.onBestScore.Connect([hud](int best) { hud->best->text = FormatNumber(best); });
    links += on.onLevel.Connect([&e, hud](int level) {
        hud->level->text = std::to_string(level);
        // Level 1 only sets the number: a starting level is no level-up and gets no floating word.
        if (level <= 1) return;
        FloatText(e, *hud, "Lv " + std::to_string(level), GOLD);
        GameObject& label = hud->level->gameObject();
        // Back to normal size first, so that a level-up during an earlier pulse does not start
        // from an enlarged label. Two yoyo loops of 0.18 seconds grow it to 1.35 and bring it
        // back.
        label.SetLocalScale({1, 1, 1});
        e.Tweens().Scale(label, {1.35f, 1.35f, 1}, 0.18).SetEase(engine::Ease::OutQuad).SetLoops(2, engine::LoopType::Yoyo);
    });
    links += on.onRowsCleared.Connect([&e, hud](const std::vector<int>& rows) {
        // With no rows, minmax_element returns the end of the list, which must not be
        // dereferenced.
        if (!rows.empty()) {
            const auto [low, high] = std::minmax_element(rows.begin(), rows.end());
            // Halfway between the lowest and highest row: rows 2 and 4 give CELL * 3, the centre
            // of row 3. FloatPoints reads this later.
            hud->clearedY = CELL * static_cast<float>(*low + *high) / 2;
        }
        for (const int row : rows) {
            GameObject& flash = AddSprite(e, hud->effects, "RowFlash", "white",
                                          {CELL * (BrickRules::NUM_COL - 1) / 2, CELL * row, 0},
                                          {CELL * BrickRules::NUM_COL, CELL}, Color{1, 0.97f, 0.88f, 0.85f});
            auto& fx = flash.AddComponent<ClearEffect>();
            // The flash lasts just as long as the gap stays open before the parts above move down.
            fx.lifetime = GameManager::CLEAR_SECONDS;
            fx.toScale = 1.0f;
            // Equal to the alpha the sprite was made with, so the fade starts without a step.
            fx.fromAlpha = 0.85f;
        }
    });
    links += on.onPartCleared.Connect([&e, hud](Vec3 world, int type) {
        const Color tint = BRICK_COLOURS[static_cast<std::size_t>(std::clamp(type, 0, BrickRules::TYPES - 1))];
        GameObject& pop = AddSprite(e, hud->effects, "ClearedCell", "tile", {}, {CELL, CELL}, tint);
        // The signal carries a world position, so it is set after creation instead of being passed
        // as a local one.
        pop.SetPosition(world);
        pop.AddComponent<ClearEffect>();
        // A few sparks thrown outwards, the same way every time.
        for (int k = 0; k < 3; ++k) {
            // The three sparks start 0.95 radians apart. The cell's x turns the whole fan, so
            // neighbouring cells can differ without a random number: at x = 7 the remainder is 2,
            // and the first angle is 0.6 + 0.74 = 1.34.
            const float angle = 0.6f + 0.95f * k + 0.37f * static_cast<float>(static_cast<int>(world.x) % 5);
            GameObject& spark = AddSprite(e, hud->effects, "ClearSpark", "circle_soft", {}, {34, 34}, tint);
            spark.SetPosition(world);
            auto& fx = spark.AddComponent<ClearEffect>();
            fx.lifetime = 0.45;
            fx.fromScale = 1;
            fx.toScale = 0.3f;
            // Speed 220 in the chosen direction, plus 80 upwards, so the burst leans up.
            fx.velocity = {std::cos(angle) * 220, std::sin(angle) * 220 + 80, 0};
        }
    });
    // Shows ten times the points received: 12 reads "+120". The height comes from clearedY, so the
    // label rises from the right rows only if onRowsCleared was raised first.
    links += on.onLinePoints.Connect(
        [&e, hud](int, int points) { FloatPoints(e, *hud, "+" + FormatNumber(points * 10)); });
    links += on.onPaused.Connect([&pause] { pause.ShowPause(); });
    links += on.onGameOver.Connect([&over](int score, int best) { over.ShowOver(score, best); });
}
}  // namespace

void BuildClassicScene(engine::Engine& e) {
    // The controller first: it reads the keys before any panel of the same frame does.
    auto& controller = e.CreateObject("GameManager");
    GameManager& game = controller.AddComponent<GameManager>();

    // Children made later draw over earlier ones, so the order here is the layering: background,
    // play area, controls, then the panels, with the rating panel on top.
    GameObject& canvas = e.CreateObject("ClassicCanvas");
    canvas.AddComponent<Canvas>();
    AddSprite(e, &canvas, "Background", "bg_gradient", {0, 0, 0}, {720, 1280});
    AddSprite(e, &canvas, "BackgroundGlow", "bg_glow", Px(200, 300), {760, 760}, Color{0.55f, 0.5f, 1, 0.16f});
    AddSprite(e, &canvas, "BackgroundGlowLow", "bg_glow", Px(600, 1000), {600, 600}, Color{0.4f, 0.7f, 1, 0.12f});

    GameObject& play = e.CreateObject("PlayArea", &canvas);
    // The game can shift this object on tall screens; the controls hang from the canvas instead
    // and stay where they are.
    game.tranScreen = &play;
    auto hud = std::make_shared<Hud>();
    BuildWell(e, play, game);
    BuildSide(e, play, game, *hud);
    BuildControls(e, canvas, game);
    PauseManager& pause = BuildPause(e, canvas);
    OverManager& over = BuildGameOver(e, canvas);
    RateManager& rate = BuildRate(e, canvas);
    // The pause and rating panels need each other, so they are joined by callbacks once both
    // exist.
    pause.showRate = [&rate] { rate.ShowRate(); };
    rate.pauseShown = [&pause] { return pause.Shown(); };
    // The two cards the rating panel may open over.
    rate.covered = {pause.card, over.card};
    // Connected last, when every label and panel the handlers use is in place. The links live on
    // the controller's object, beside the game whose signals they belong to.
    ConnectHud(e, game, hud, pause, over, controller.AddComponent<ScreenLinks>().links);
}
