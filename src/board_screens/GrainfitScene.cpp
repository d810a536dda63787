/*
 * Builds the whole board screen in code: the board, the HUD, the panels, the tutorial and the
 * effects, and then the links between them. Each builder makes its objects and hands UIManager or
 * a panel's own component pointers to the parts it will change later. Buttons call back into those
 * components, while the game reaches the HUD through its events alone, which are connected at the
 * very end when the pointers are in place. The board, the score text and the tutorial hand are
 * placed in world units, the HUD and the panels in canvas units.
 */
#include "board_screens/GrainfitScene.h"

#include "board/Block.h"
#include "board/GameGrainfit.h"
#include "board/PieceDrag.h"
#include "board/Tutorial.h"
#include "board_screens/BoardEffects.h"
#include "board_screens/BoardView.h"
#include "board_screens/OverLayer.h"
#include "board_screens/UIManager.h"
#include "board_screens/WinLayer.h"
#include "core/Palette.h"
#include "localisation/LanguageManager.h"
#include "platform/engine/Engine.h"
#include "platform/render/Canvas.h"
#include "platform/render/TextOutline.h"
#include "platform/render/UiBuild.h"

#include <algorithm>
#include <cmath>

using engine::Button;
using engine::Canvas;
using engine::Color;
using engine::GameObject;
using engine::Text;
using engine::Vec2;
using engine::Vec3;
using namespace engine::ui;

namespace {
using namespace Palette;
// Where the HUD's diamond counter sits, in canvas units; the panels put their own counter there.
const Vec3 DIAMOND_COUNTER = Canvas::FromTopLeft(604, 84);

// Takes a place measured from the canvas's top left corner. The panels' shades are 720 wide, so an
// x of 360 is the middle.
Vec3 Px(float x, float y) { return Canvas::FromTopLeft(x, y); }
// Gives the label back so that it can wrap a builder call. Labels passed through here are made
// with empty text, as their words come from the key.
Text& Keyed(Text& label, const char* key) {
    return LanguageManager::Keyed(label, key);
}

// A label with a soft shadow, placed at its parent's origin. A caller that wants it elsewhere, as
// the video buttons do, moves it afterwards.
Text& Caption(engine::Engine& e, GameObject& parent, const char* name, const std::string& text, float size, Vec2 box,
              Color color = Color::White()) {
    Text& t = AddLabel(e, &parent, name, text, {0, 0, 0}, size, box, color);
    t.shadow = Color{0, 0, 0, 0.22f};
    return t;
}

// The board's backdrop and slots; the drawn cells go under the object it returns. `panel` is set
// to the board's panel.
GameObject& BuildBoard(engine::Engine& e, GameObject*& panel) {
    // The last argument is the drawing order, rising from the background at -20 through glow,
    // panel and squares to the slots at -8, so each layer covers the one before. 7.2 x 12.8 is
    // twice BoardEffects' half screen of 3.6 x 6.4.
    AddSprite(e, nullptr, "Background", "bg_gradient", {0, 0, 10}, {7.2f, 12.8f}, Color::White(), -20);
    AddSprite(e, nullptr, "BackgroundGlow", "bg_glow", {-1.6f, 3.6f, 9}, {7.5f, 7.5f}, Color{0.55f, 0.5f, 1, 0.18f}, -19);
    const Vec3 centre{(GameGrainfit::BOTTOM_LEFT.x + 2.82f) / 2, (GameGrainfit::BOTTOM_LEFT.y + 3.8f) / 2, 6};
    panel = &AddSprite(e, nullptr, "BoardPanel", "board_panel", centre, {6.62f, 6.62f}, Color::White(), -10);
    const Color shades[2] = {Color::Rgb255(78, 70, 150, 0.95f), Color::Rgb255(96, 88, 176, 0.95f)};
    for (int s = 0; s < 9; ++s) {
        // s runs up each column of squares in turn, and 3 * g + 1 is the middle cell of a square.
        // For s = 5, gx is 1 and gy is 2, so the square is centred on cell (4, 7); gx + gy is 3,
        // which picks the second shade and gives a checker pattern.
        const int gx = s / 3, gy = s % 3;
        const Vec3 c = GameGrainfit::CellCenter(3 * gx + 1, 3 * gy + 1);
        AddSprite(e, nullptr, "BoardSquare" + std::to_string(s), "board_square", {c.x, c.y, 5}, {2.1f, 2.1f},
                  shades[(gx + gy) % 2], -9);
    }
    // The slots are fixed scenery under an object of their own, apart from the cells that
    // BoardView destroys and makes again. The 9s here and the 3 x 3 squares above both assume a 9
    // x 9 board.
    auto& slots = e.CreateObject("CellSlots");
    for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 9; ++y) {
            const Vec3 c = GameGrainfit::CellCenter(x, y);
            AddSprite(e, &slots, "CellSlot", "cell_slot", {c.x, c.y, 4}, {0.68f, 0.68f}, Color::White(0.8f), -8);
        }
    // Left empty here: BoardView is added to it and also makes its cells under it.
    return e.CreateObject("Board");
}

// The handlers keep a reference to `ui`, so UIManager must live as long as these buttons. It sits
// on an object of its own, outside this canvas.
void BuildTopPanel(engine::Engine& e, GameObject& canvas, UIManager& ui) {
    GameObject& top = e.CreateObject("TopPanel", &canvas);
    ui.topPanel = &top;
    Button& home = AddButton(e, &top, "HomeButton", Px(72, 84), {92, 92}, "button_circle", Color::Rgb255(120, 108, 220),
                             [&ui] { ui.OnHomeButton(); });
    AddSprite(e, &home.gameObject(), "HomeIcon", "icon_home", {0, 2, 0}, {46, 46});

    GameObject& best = e.CreateObject("BestScore", &top);
    best.SetLocalPosition(Px(360, 64));
    ui.bestIcon = &AddSprite(e, &best, "BestIcon", "icon_crown", {-24, 2, 0}, {40, 40}, GOLD);
    ui.textBestScore = &AddLabel(e, &best, "BestScoreLabel", "0", {0, 0, 0}, 34, {170, 48}, GOLD, Text::Align::Left);
    // The best score row and the level label share the spot (360, 64), so they are meant to be
    // shown one at a time; this list tells UIManager what does not belong to level mode.
    ui.objNotLevel = {&best};
    ui.textLevel = &AddLabel(e, &top, "LevelLabel", "", Px(360, 64), 38, {260, 52}, GOLD);
    ui.textScore = &AddLabel(e, &top, "ScoreLabel", "0", Px(360, 150), 84, {420, 100}, CREAM);
    ui.textScore->shadow = SHADOW;

    GameObject& newBest = e.CreateObject("NewBestBadge", &top);
    newBest.SetLocalPosition(Px(190, 66));
    Keyed(engine::TextOutline::AddLabel(e, &newBest, "NewBestLabel", "", {0, 0, 0}, 30, {170, 44},
                                        GOLD, RIM, 2.5f),
          "txtNewBest");
    // UIManager gets the holder rather than the label, so switching the badge moves label and
    // outline together.
    ui.newBest = &newBest;
    newBest.SetActive(false);

    AddSprite(e, &top, "DiamondPanel", "panel_dark", DIAMOND_COUNTER, {196, 68}, Color::White(0.9f));
    // Its x of 540 is the counter's 604 less 64. The flying diamonds' target in BuildGrainfitScene
    // uses the same (540, 84), so move both together.
    ui.diamondIcon = &AddSprite(e, &top, "DiamondIcon", "diamond_big", Px(540, 84), {52, 52});
    ui.textDiamond = &AddLabel(e, &top, "DiamondLabel", "0", Px(622, 84), 34, {120, 48}, CREAM);

    // Level mode: the hits still needed to win, under the diamonds.
    GameObject& hits = AddSprite(e, &top, "HitsLeft", "panel_dark", Px(604, 156), {196, 58}, Color::White(0.9f));
    ui.hitsLeft = &hits;
    // Made under the dark panel, so hiding that panel hides the number too.
    ui.textHitsLeft = &AddLabel(e, &hits, "HitsLeftLabel", "", {0, 0, 0}, 28, {170, 40}, GOLD);
    hits.SetActive(false);
}

// The button hangs on the canvas rather than on TopPanel, so hiding the top panel leaves it alone.
void BuildChangeButton(engine::Engine& e, GameObject& canvas, UIManager& ui) {
    Button& change = AddButton(e, &canvas, "ChangeButton", Px(546, 934), {250, 80}, "button_pill", ORANGE,
                               [&ui] { ui.OnButtonChangeBlock(); });
    GameObject& b = change.gameObject();
    ui.changeButton = &b;
    // Icon, gem and price each keep their own room, with the price free to grow to the right.
    AddSprite(e, &b, "ChangeIcon", "icon_refresh", {-80, 3, 0}, {42, 42});
    AddSprite(e, &b, "PriceIcon", "diamond_big", {-28, 3, 0}, {40, 40});
    // Measured from the button's middle, the refresh icon spans -101 to -59, the gem -48 to -8 and
    // this label 2 to 106, inside the button's right edge at 125. The "20" is just a starting
    // text; prices come in through onPrice.
    ui.textDiamondChange = &AddLabel(e, &b, "PriceLabel", "20", {54, 3, 0}, 34, {104, 48}, Color::White(), Text::Align::Left);
    ui.textDiamondChange->shadow = Color{0, 0, 0, 0.25f};
    auto& hints = b.AddComponent<ButtonChange>();
    // The hint is kept as an object, not as a Text. It sits 60 above the middle, clear of the
    // button's upper edge at 40.
    hints.hintText =
        &Keyed(AddLabel(e, &b, "ChangeHelpLabel", "", {0, 60, 0}, 26, {300, 40}, LAVENDER),
               "txtHelpChange")
             .gameObject();
    hints.touchImage = &AddSprite(e, &b, "ChangeHelpHand", "hand", {40, -40, 0}, {60, 70});
    ui.buttonChange = &hints;
}

// The root of a full-screen panel. With a dim above 0 the root itself carries a dark sprite over
// the whole 720 x 1280, so the shade shows and hides with the panel; with 0 there is none, and the
// game-over panel adds its own. The panel comes back active, so the caller has to hide it.
GameObject& Modal(engine::Engine& e, GameObject& canvas, const char* name, float dim) {
    GameObject& panel = e.CreateObject(name, &canvas);
    if (dim > 0) {
        auto& shade = panel.AddComponent<engine::Sprite>("white");
        shade.size = Vec2{720, 1280};
        shade.color = {0.03f, 0.02f, 0.1f, dim};
    }
    panel.AddComponent<engine::Panel>();
    return panel;
}

void BuildWelcome(engine::Engine& e, GameObject& canvas, UIManager& ui) {
    GameObject& welcome = Modal(e, canvas, "WelcomePanel", 0.55f);
    ui.welcome = &welcome;
    // As much room below the last button as above the logo.
    GameObject& card = AddSprite(e, &welcome, "WelcomeCard", "panel", {0, 20, 0}, {600, 520});
    // The card reaches 260 either side of its middle. The logo's top is at 140 + 75 = 215, which
    // leaves 45 above it, and the lower button's bottom is at -168 - 46 = -214, which leaves 46
    // below.
    AddSprite(e, &card, "WelcomeLogo", "logo_block", {0, 140, 0}, {150, 150});
    AddLabel(e, &card, "WelcomeTitle", "Grainfit", {0, 40, 0}, 56, {500, 70}, INK);
    Button& cont = AddButton(e, &card, "ContinueButton", {0, -60, 0}, {380, 92}, "button_pill", GREEN,
                             [&ui] { ui.OnContinueWelcomeButton(); });
    Keyed(Caption(e, cont.gameObject(), "ContinueLabel", "", 40, {320, 60}), "txtContinue");
    // The two buttons are 108 apart and 92 tall, so 16 is left between them.
    Button& fresh = AddButton(e, &card, "NewGameButton", {0, -168, 0}, {380, 92}, "button_pill", BLUE,
                              [&ui] { ui.OnNewWelComeButton(); });
    Keyed(Caption(e, fresh.gameObject(), "NewGameLabel", "", 40, {320, 60}), "txtNewGame");
    welcome.SetActive(false);
}

void BuildGameOver(engine::Engine& e, GameObject& canvas, UIManager& ui, BoardView& view) {
    GameObject& panel = Modal(e, canvas, "GameOverPanel", 0.0f);
    ui.gameOver = &panel;
    panel.SetActive(false);  // before its manager is added, so it starts only at the first game over

    GameObject& banner = AddSprite(e, &panel, "NoMovesBanner", "ribbon", {-700, 0, 0}, {640, 126}, CORAL);
    // Waits off screen to the left: with a width of 640 its right edge is at -700 + 320 = -380,
    // past the screen's edge at -360.
    banner.SetLocalPosition({-700, 60, 0});
    Keyed(Caption(e, banner, "NoMovesLabel", "", 46, {440, 70}), "txtNoMoves");

    // Tall enough that "New best!" and the buttons keep a margin inside the card's edges.
    // The dim is the card's company, not part of it: it stays full size while the card grows and
    // shrinks.
    GameObject& dim = AddSprite(e, &panel, "ResultDim", "white", {0, 0, -1}, {720, 1280},
                                Color{0.03f, 0.02f, 0.1f, 0.55f}, -1);
    // Switched apart from the card, so OverLayer receives it separately as boardDim.
    dim.SetActive(false);
    GameObject& board = AddSprite(e, &panel, "ResultBoard", "panel", {0, 36, 0}, {620, 830});
    // The card's half height is 415. This label's top is at 336 + 28 = 364, which leaves 51 above
    // it, and the round buttons end at -288 - 50 = -338, which leaves 77 below.
    Text& newBest = Keyed(engine::TextOutline::AddLabel(e, &board, "ResultNewBestLabel", "",
                                                        {0, 336, 0}, 40, {440, 56}, GOLD, RIM, 3),
                          "txtNewBest");
    Keyed(AddLabel(e, &board, "ScoreCaption", "", {0, 274, 0}, 40, {480, 56}, INK), "txtScore");
    // `final` is an ordinary variable name here; C++ gives the word a special meaning just in
    // class and virtual function declarations.
    Text& final = AddLabel(e, &board, "FinalScoreLabel", "0", {0, 196, 0}, 92, {520, 110}, INK);
    // Icon and label share this row, so one position places both.
    GameObject& bestRow = e.CreateObject("ResultBest", &board);
    bestRow.SetLocalPosition({0, 124, 0});
    AddSprite(e, &bestRow, "ResultBestIcon", "icon_crown", {-60, 2, 0}, {38, 38}, Color::Rgb255(230, 170, 40));
    Text& best = AddLabel(e, &bestRow, "ResultBestLabel", "0", {34, 0, 0}, 36, {140, 48}, Color::Rgb255(150, 120, 60),
                          Text::Align::Left);
    AddSprite(e, &board, "RewardIcon", "diamond_big", {-70, 54, 0}, {58, 58});
    Text& reward = AddLabel(e, &board, "RewardLabel", "+0", {42, 54, 0}, 44, {150, 60},
                            Color::Rgb255(40, 150, 200), Text::Align::Left);

    // OverLayer is looked up when the button is pressed, not now: the component is added further
    // down in this function.
    Button& video = AddButton(e, &board, "RewardButton", {0, -51, 0}, {440, 96}, "button_pill", GREEN,
                              [] { OverLayer::Instance().RewardClick(); });
    AddSprite(e, &video.gameObject(), "RewardVideoIcon", "icon_video", {-160, 3, 0}, {50, 50});
    Text& videoWord = Keyed(Caption(e, video.gameObject(), "RewardButtonWord", "", 36, {150, 52}),
                            "txtGetReward");
    // The parts sit side by side, measured from the button's middle: video icon -185 to -135, this
    // word -123 to 27, diamond 31 to 73 and reward number 78 to 178, all inside the half width of
    // 220. A wider word would run into the diamond.
    videoWord.gameObject().SetLocalPosition({-48, 3, 0});
    AddSprite(e, &video.gameObject(), "RewardButtonDiamond", "diamond_big", {52, 3, 0}, {42, 42});
    Text& videoReward = Caption(e, video.gameObject(), "RewardButtonLabel", "", 38, {100, 56});
    videoReward.align = Text::Align::Left;
    videoReward.gameObject().SetLocalPosition({128, 3, 0});

    Button& replay = AddButton(e, &board, "ReplayButton", {0, -168, 0}, {440, 96}, "button_pill", BLUE,
                               [] { OverLayer::Instance().ReplayClick(); });
    Keyed(Caption(e, replay.gameObject(), "ReplayLabel", "", 40, {360, 60}), "txtNewGame");
    // This button and the next sit 110 either side of the middle, and at 100 wide they leave 120
    // between them.
    Button& home = AddButton(e, &board, "OverHomeButton", {-110, -288, 0}, {100, 100}, "button_circle",
                             Color::Rgb255(120, 108, 220), [] { OverLayer::Instance().HomeClick(); });
    AddSprite(e, &home.gameObject(), "OverHomeIcon", "icon_home", {0, 2, 0}, {48, 48});
    Button& rate = AddButton(e, &board, "RateButton", {110, -288, 0}, {100, 100}, "button_circle", GOLD,
                             [] { OverLayer::Instance().RateClick(); });
    AddSprite(e, &rate.gameObject(), "RateIcon", "icon_star", {0, 2, 0}, {48, 48});

    // The balance, where the HUD shows it, so a watched video's diamonds have somewhere to go.
    GameObject& counter = AddSprite(e, &panel, "ResultDiamondPanel", "panel_dark", DIAMOND_COUNTER, {196, 68},
                                    Color::White(0.9f));
    // The icon's -64 and the label's 18 are the HUD's own offsets, 540 - 604 and 622 - 604, so
    // this balance lies exactly over the HUD's counter.
    GameObject& counterIcon = AddSprite(e, &counter, "ResultDiamondIcon", "diamond_big", {-64, 0, 0}, {52, 52});
    Text& counterLabel = AddLabel(e, &counter, "ResultDiamondLabel", "0", {18, 0, 0}, 34, {120, 48}, CREAM);
    // Hidden by itself, unlike the win panel's counter, which shows whenever its panel does.
    counter.SetActive(false);

    auto& over = panel.AddComponent<OverLayer>();
    // Passed as a function because ui.effects is set at the end of BuildGrainfitScene, after this
    // panel is built. Reading the pointer here would miss it.
    over.effects = [&ui] { return ui.effects; };
    over.onDiamondsChanged = [&ui] { ui.SetUpdateDiamond(); };
    over.onSaveMe = [&ui] { ui.ProcessChangeBlock(); };
    // `view` is held by reference, so the board view has to exist before this panel is built and
    // must outlive it.
    over.greyBoard = [&view] { view.GreyOut(); };
    // Asks the game for its queue at each call, so it acts on the pieces there at that moment.
    // Every entry is used without a check, so none may be null.
    over.showQueue = [](bool shown) {
        for (Block* b : GameGrainfit::Instance().Queue()) b->gameObject().SetActive(shown);
    };
    over.objNoMoves = &banner;
    over.objBoard = &board;
    over.boardDim = &dim;
    over.textScore = &final;
    over.txtCoinReward = &reward;
    // The reward appears twice, on the card and on the video button, and each place has its own
    // label to fill.
    over.txtVideoReward = &videoReward;
    over.txtBest = &best;
    over.txtNewBest = &newBest;
    over.diamondCounter = &counter;
    over.diamondIcon = &counterIcon;
    over.txtDiamonds = &counterLabel;
    over.videoButton = &video.gameObject();
}
// Built like the game-over panel, but the shade belongs to the panel itself and comes and goes
// with it.
void BuildWin(engine::Engine& e, GameObject& canvas, UIManager& ui) {
    GameObject& panel = Modal(e, canvas, "LevelCompletePanel", 0.6f);
    ui.winLayer = &panel;
    // As with the game-over panel, this comes before WinLayer is added.
    panel.SetActive(false);
    GameObject& card = AddSprite(e, &panel, "LevelCompleteCard", "panel", {0, 0, 0}, {620, 720});
    Keyed(AddLabel(e, &card, "LevelCompleteTitle", "", {0, 282, 0}, 50, {520, 70}, INK),
          "txtLevelCompleted");
    // The side stars are smaller and 22 lower than the middle one. Their inner edges are at 80 and
    // the middle star ends at 65, so 15 stays free on each side.
    GameObject& starLeft = AddSprite(e, &card, "WinStarLeft", "star", {-130, 168, 0}, {100, 100});
    GameObject& starMiddle = AddSprite(e, &card, "WinStarMiddle", "star", {0, 190, 0}, {130, 130});
    GameObject& starRight = AddSprite(e, &card, "WinStarRight", "star", {130, 168, 0}, {100, 100});
    GameObject& rewardRow = e.CreateObject("WinReward", &card);
    rewardRow.SetLocalPosition({0, 72, 0});
    AddSprite(e, &rewardRow, "WinRewardIcon", "diamond_big", {-70, 0, 0}, {58, 58});
    Text& reward = AddLabel(e, &rewardRow, "WinRewardLabel", "+ 0", {42, 0, 0}, 44, {150, 60}, Color::Rgb255(40, 150, 200),
                            Text::Align::Left);
    Button& video = AddButton(e, &card, "WinRewardButton", {0, -32, 0}, {440, 96}, "button_pill", GREEN,
                              [] { WinLayer::Instance().RewardClick(); });
    AddSprite(e, &video.gameObject(), "WinRewardVideoIcon", "icon_video", {-160, 3, 0}, {50, 50});
    Text& videoWord =
        Keyed(Caption(e, video.gameObject(), "WinRewardWord", "", 36, {170, 52}), "txtGetReward");
    // The word gets 170 here against 150 on the game-over button, as the fixed "x2" needs less
    // room than a reward number. It spans -123 to 47, the diamond 51 to 93 and the "x2" 96 to 176.
    videoWord.gameObject().SetLocalPosition({-38, 3, 0});
    AddSprite(e, &video.gameObject(), "WinRewardDiamond", "diamond_big", {72, 3, 0}, {42, 42});
    AddLabel(e, &video.gameObject(), "WinRewardTimes", "x2", {136, 3, 0}, 38, {80, 56});
    Button& next = AddButton(e, &card, "NextLevelButton", {0, -146, 0}, {440, 96}, "button_pill", BLUE,
                             [] { WinLayer::Instance().NextLevelClick(); });
    Keyed(Caption(e, next.gameObject(), "NextLevelLabel", "", 40, {360, 60}), "txtNextLevel");
    Button& back = AddButton(e, &card, "BackButton", {0, -252, 0}, {260, 76}, "button_pill",
                             Color::Rgb255(120, 108, 220), [] { WinLayer::Instance().BackClick(); });
    Keyed(Caption(e, back.gameObject(), "BackLabel", "", 34, {220, 50}), "txtBack");
    // The same place and inner offsets as the HUD's counter, so the balance does not seem to jump
    // when the panel opens.
    GameObject& counter = AddSprite(e, &panel, "WinDiamondPanel", "panel_dark", DIAMOND_COUNTER, {196, 68},
                                    Color::White(0.9f));
    GameObject& counterIcon = AddSprite(e, &counter, "WinDiamondIcon", "diamond_big", {-64, 0, 0}, {52, 52});
    Text& counterLabel = AddLabel(e, &counter, "WinDiamondLabel", "0", {18, 0, 0}, 34, {120, 48}, CREAM);
    auto& win = panel.AddComponent<WinLayer>();
    win.txtDiamond = &reward;
    win.card = &card;
    // Listed from left to right, so an index in WinLayer means the same star as on screen.
    win.stars = {&starLeft, &starMiddle, &starRight};
    win.rewardRow = &rewardRow;
    win.diamondIcon = &counterIcon;
    win.txtDiamonds = &counterLabel;
    win.videoButton = &video.gameObject();
    // A function for the same reason as on the game-over panel: the effects do not exist yet.
    win.effects = [&ui] { return ui.effects; };
    win.onDiamondsChanged = [&ui] { ui.SetUpdateDiamond(); };
}

// The faint block the tutorial hand carries: where a held 1 x 1 piece would be under that finger,
// growing from its queue size to its held size on the way to the hole.
class TutorialGhost : public engine::Component {
public:
    GameObject* finger = nullptr;
    GameObject* target = nullptr;
    engine::Sprite* picture = nullptr;
    // The finger's place at the start of its way, noted once when the tutorial is built, because
    // the finger itself moves on.
    Vec3 start;

protected:
    // Works the ghost's size and place out anew each frame from where the finger is, and keeps no
    // progress of its own, so it follows however the finger is moved.
    void Update() override {
        if (!finger || !target || !picture) return;
        const Vec3 p = finger->Position();
        // Progress goes by height alone: 0 at the start, 1 at the target, and clamped if the
        // finger goes beyond either. Start and target at one height would mean dividing by zero,
        // so that case counts as arrived.
        const float span = target->Position().y - start.y;
        const float t = span != 0 ? std::clamp((p.y - start.y) / span, 0.0f, 1.0f) : 1.0f;
        const float edge = Config::CELL_SIZE * engine::Lerp(Config::CELL_SCALE_SMALL, Config::CELL_SCALE_SELECTION, t);
        // The ghost climbs 1.3 units for each unit the finger rises above the queue. BuildTutorial
        // divides by the same 1.3 to place the target, so the two must change together.
        const float lift = Block::QUEUE_Y + 1.3f * (p.y - Block::QUEUE_Y);
        // Adding half the edge turns the block's lower left corner into its centre, so it grows up
        // and to the right from that corner. At the target, p.x - CELL_SIZE / 2 is the hole's
        // centre less half a held block and `lift` is the same in y, so the ghost ends exactly on
        // the centre cell.
        gameObject().SetPosition({p.x - Config::CELL_SIZE * 0.5f + edge * 0.5f, lift + edge * 0.5f, -1.8f});
        picture->size = Vec2{edge, edge};
    }
};

// The tutorial hand rests on the middle piece and shows the finger's way to the centre cell, whose
// row, column or square the step's board leaves one block short.
void BuildTutorial(engine::Engine& e, GameGrainfit& game) {
    GameObject& root = e.CreateObject("TutorialHand");
    // The game holds the root, so it can show or hide the hand, markers and ghost as one.
    game.SetTutorialHand(root);
    GameObject& target = e.CreateObject("TutorialTarget", &root);
    const Vec3 centre = GameGrainfit::CellCenter(4, 4);
    // Half the side of a 1 x 1 piece at the size it has while held.
    const float half = Config::CELL_SIZE * Config::CELL_SCALE_SELECTION * 0.5f;
    // Where the finger goes so that a held 1 x 1 piece lands on the centre cell.
    target.SetPosition({centre.x - half + Config::CELL_SIZE * 0.5f,
                        Block::QUEUE_Y + (centre.y - half - Block::QUEUE_Y) / 1.3f, -2});
    // One marker is a bar as long as a line of the board, the other a frame a little larger than a
    // 2.1 board square. Both are centred on the hole.
    GameObject& line1 = AddSprite(e, &root, "TutorialLineMarker", "line_marker", {centre.x, centre.y, -1.5f},
                                  {6.5f, 0.78f}, Color::White(0.9f), 15);
    GameObject& line2 = AddSprite(e, &root, "TutorialSquareMarker", "square_marker", {centre.x, centre.y, -1.5f},
                                  {2.3f, 2.3f}, Color::White(0.9f), 15);
    GameObject& hand = e.CreateObject("TutorialFinger", &root);
    // Must be placed before carry.start reads it below.
    hand.SetPosition({0.05f, Block::QUEUE_Y - 0.05f, -2});
    // The picture hangs down and to the right of the finger object: its upper left corner is at
    // (-0.13, 0.13), so the object's own position lies just inside that corner, and the ghost is
    // reckoned from there.
    GameObject& picture = AddSprite(e, &hand, "TutorialHandPicture", "hand", {0.42f, -0.52f, 0}, {1.1f, 1.3f},
                                    Color::White(), 30);
    picture.AddComponent<TutorialAnimation>().speed = 2;
    // Order 29 puts it just under the hand at 30 and over the markers at 15. The size given here
    // lasts until the first Update sets it.
    GameObject& ghost = AddSprite(e, &root, "TutorialGhostPiece", "brick", {0, 0, -1.8f}, {0.34f, 0.34f},
                                  Color::White(0.5f), 29);
    auto& carry = ghost.AddComponent<TutorialGhost>();
    carry.finger = &hand;
    carry.target = &target;
    carry.picture = ghost.GetComponent<engine::Sprite>();
    carry.start = hand.Position();
    auto& t = root.AddComponent<Tutorial>();
    t.fighter = &hand;
    t.pointB = &target;
    t.line1 = &line1;
    t.line2 = &line2;
    // The children are under this root, so the tutorial starts hidden as a whole.
    root.SetActive(false);
}
void BuildTutorialHint(engine::Engine& e, GameObject& canvas, UIManager& ui) {
    // Placed at (360, 150), the score label's own spot in the top panel.
    Text& hint = engine::TextOutline::AddLabel(e, &canvas, "TutorialHintLabel", "", Px(360, 150),
                                               40, {640, 110}, CREAM, RIM, 3);
    ui.textTutorialHint = &hint;
    // The outlined label's parent is switched rather than the label, so nothing of the outline is
    // left showing.
    ui.tutorialHint = hint.gameObject().Parent();
    ui.tutorialHint->SetActive(false);
}

// Keeps the board screen's listeners connected for as long as its scene.
class SceneLinks : public engine::Component {
public:
    engine::Connections connections;
};

// The HUD and its panels show what the game announces; the game never calls them.
void ConnectHud(GameGrainfit& game, UIManager& ui, BoardEffects& effects, engine::Connections& links) {
    GameGrainfit::Events& on = game.events;
    links += on.onPreview.Connect([&effects](const GameGrainfit::Cells& landing, const BoardRules::Lines& completes) {
        effects.ShowPreview(landing, completes);
    });
    // Counts the cells of a clear that are marked as hit: nine cells with two of them marked give
    // 2. The same count goes to the HUD when the clear starts and when it ends, so the two reports
    // of one clear agree.
    const auto hits = [](const GameGrainfit::Clear& clear) {
        return static_cast<int>(std::count_if(clear.cells.begin(), clear.cells.end(), [](const auto& c) { return c.hit; }));
    };
    // Just sets where the added score will appear; its text comes separately through onLinePoints.
    links += on.onClear.Connect([&ui, &effects, hits](const GameGrainfit::Clear& clear) {
        ui.HitsClearing(hits(clear));
        Vec3 at = effects.ClearCentre(clear);
        // Just above the banner when there is one, which sits over the clear.
        if (clear.lines.Count() >= BoardEffects::BANNER_FROM_LINES) at.y = effects.BannerHeight(clear) + 0.9f;
        // Held to 3.6 at most so that it stays below the top panel: a banner at 3.1 would put it
        // at 4.0, and it is drawn at 3.6. A one-line clear has no banner and uses the clear's own
        // centre.
        ui.SetAddScoreAt({at.x, std::min(at.y, 3.6f), -1});
        effects.PlayClear(clear);
    });
    links += on.onHitsLeft.Connect([&ui](int left) { ui.SetHitsLeft(left); });
    links += on.onClearEnded.Connect([&ui, hits](const GameGrainfit::Clear& clear) { ui.HitsCleared(hits(clear)); });
    // A new board starts its count of hits afresh, whatever clear was still running on the old
    // one.
    links += on.onBoardLaid.Connect([&ui] { ui.ResetHits(); });
    links += on.onTutorialStep.Connect([&ui](int step) { ui.SetTutorialStep(step); });
    links += on.onScore.Connect([&ui](int score) { ui.SetScore(score); });
    links += on.onBestScore.Connect([&ui](int best) { ui.SetBestScore(best); });
    links += on.onLinePoints.Connect([&ui](int points) { ui.ShowAddScore("+" + std::to_string(points)); });
    // This event carries no amount, unlike the score and price events, so UIManager has to find
    // the balance itself.
    links += on.onDiamonds.Connect([&ui] { ui.SetUpdateDiamond(); });
    links += on.onPrice.Connect([&ui](int price) { ui.SetDiamondChange(price); });
    links += on.onWelcome.Connect([&ui](bool shown) { ui.DisplayWelcome(shown); });
    links += on.onTopPanelHidden.Connect([&ui](bool hidden) { ui.DisableTopPanel(hidden); });
    links += on.onGameOver.Connect([&ui](int score, int best, int reward) { ui.ShowGameOver(score, best, reward); });
    links += on.onLevelWon.Connect([&ui](int reward) { ui.DisplayWin(reward); });
}
}  // namespace

// The order of the steps matters. UIManager and the game come first because the builders store
// pointers to them, the board comes before the game-over panel that greys it, and the events are
// connected last, so no handler can run while its pointers are unset.
void BuildGrainfitScene(engine::Engine& e) {
    auto& uiObject = e.CreateObject("UIManager");
    UIManager& ui = uiObject.AddComponent<UIManager>();
    auto& controller = e.CreateObject("GameGrainfit");
    GameGrainfit& game = controller.AddComponent<GameGrainfit>();
    controller.AddComponent<PieceDrag>().game = &game;

    GameObject* boardPanel = nullptr;
    GameObject& board = BuildBoard(e, boardPanel);
    BoardView& view = board.AddComponent<BoardView>();
    GameObject& pieces = e.CreateObject("PieceArea");
    // The two offsets cancel out: the queue's origin stays at world 0, while the area UIManager
    // holds as panelBlocks has its own origin at y 0.51, the point it would scale about.
    pieces.SetLocalPosition({0, 0.51f, 0});
    ui.panelBlocks = &pieces;
    GameObject& queue = e.CreateObject("PieceQueue", &pieces);
    queue.SetLocalPosition({0, -0.51f, 0});
    game.SetQueueHolder(queue);

    // Lives in the world, not on the canvas, so its size is 0.86 units rather than tens of pixels.
    // The rim is given as a share of that size, so change both numbers together.
    Text& addText =
        engine::TextOutline::AddLabel(e, nullptr, "AddScoreText", "", {0.02f, 1.3f, -1}, 0.86f,
                                      {4, 1.2f}, POINTS_GOLD, RIM, 0.86f * POINTS_RIM);
    addText.shadow = SHADOW;
    // Above the tutorial hand, the highest order used in the world so far, at 30.
    addText.sortingOrder = 60;
    ui.textAddScore = &addText;
    ui.addScoreRoot = addText.gameObject().Parent();
    ui.addScoreRoot->SetActive(false);

    GameObject& canvas = e.CreateObject("HudCanvas");
    canvas.AddComponent<Canvas>();
    // Later children of the canvas are drawn over earlier ones, so the panels have to be built
    // after the top panel and the change button they cover.
    BuildTopPanel(e, canvas, ui);
    BuildChangeButton(e, canvas, ui);
    BuildWelcome(e, canvas, ui);
    BuildGameOver(e, canvas, ui, view);
    BuildWin(e, canvas, ui);
    BuildTutorialHint(e, canvas, ui);
    BuildTutorial(e, game);

    // Last in the canvas, so diamonds fly over the HUD and the panels alike.
    GameObject& fly = e.CreateObject("FlyingDiamonds", &canvas);
    auto& effectsObject = e.CreateObject("Effects");
    BoardEffects& effects = effectsObject.AddComponent<BoardEffects>();
    effects.game = &game;
    effects.boardPanel = boardPanel;
    effects.flyLayer = &fly;
    effects.diamondTarget = Canvas::FromTopLeft(540, 84);
    // BuildTopPanel has to have run by now, as it is what sets ui.diamondIcon.
    effects.diamondCounter = ui.diamondIcon;
    effects.onDiamondArrived = [&ui] { ui.TickDiamond(); };
    // From here on the effects functions given to the game-over and win panels return something.
    ui.effects = &effects;
    // The connections live on the UI object, so they last as long as the HUD they report to.
    auto& links = uiObject.AddComponent<SceneLinks>();
    ConnectHud(game, ui, effects, links.connections);
    // Connects the view to the same events. Until the game lays a board the view has no cells to
    // draw.
    view.Follow(game, board);
}
