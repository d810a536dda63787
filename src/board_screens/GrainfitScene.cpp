#include "board_screens/GrainfitScene.h"

#include "board/Block.h"
#include "board/GameGrainfit.h"
#include "board/Tutorial.h"
#include "board_screens/OverLayer.h"
#include "board_screens/UIManager.h"
#include "board_screens/WinLayer.h"
#include "platform/engine/Engine.h"
#include "platform/render/Canvas.h"
#include "platform/render/UiBuild.h"

using engine::Button;
using engine::Canvas;
using engine::Color;
using engine::GameObject;
using engine::Text;
using engine::Vec2;
using engine::Vec3;
using namespace engine::ui;

namespace {
constexpr Color CREAM = Color::Rgb255(255, 244, 222);
constexpr Color LAVENDER = Color::Rgb255(196, 186, 255);
constexpr Color INK = Color::Rgb255(58, 46, 120);
constexpr Color GREEN = Color::Rgb255(76, 196, 122);
constexpr Color BLUE = Color::Rgb255(92, 140, 240);
constexpr Color ORANGE = Color::Rgb255(246, 160, 70);
constexpr Color CORAL = Color::Rgb255(238, 104, 110);
constexpr Color GOLD = Color::Rgb255(255, 206, 84);
constexpr Color SHADOW{0.05f, 0.02f, 0.2f, 0.45f};

Vec3 Px(float x, float y) { return Canvas::FromTopLeft(x, y); }

Text& Caption(engine::Engine& e, GameObject& parent, const char* name, const std::string& text, float size, Vec2 box,
              Color color = Color::White()) {
    Text& t = AddLabel(e, &parent, name, text, {0, 0, 0}, size, box, color);
    t.shadow = Color{0, 0, 0, 0.22f};
    return t;
}

void BuildBoard(engine::Engine& e, GameGrainfit& game) {
    AddSprite(e, nullptr, "Background", "bg_gradient", {0, 0, 10}, {7.2f, 12.8f}, Color::White(), -20);
    AddSprite(e, nullptr, "BackgroundGlow", "bg_glow", {-1.6f, 3.6f, 9}, {7.5f, 7.5f}, Color{0.55f, 0.5f, 1, 0.18f}, -19);
    const Vec3 centre{(game.botleftBoardPos.x + 2.82f) / 2, (game.botleftBoardPos.y + 3.8f) / 2, 6};
    AddSprite(e, nullptr, "BoardPanel", "board_panel", centre, {6.62f, 6.62f}, Color::White(), -10);
    const Color shades[2] = {Color::Rgb255(78, 70, 150, 0.95f), Color::Rgb255(96, 88, 176, 0.95f)};
    for (int s = 0; s < 9; ++s) {
        const int gx = s / 3, gy = s % 3;
        const Vec3 c = game.CellCenter(3 * gx + 1, 3 * gy + 1);
        AddSprite(e, nullptr, "BoardSquare" + std::to_string(s), "board_square", {c.x, c.y, 5}, {2.1f, 2.1f},
                  shades[(gx + gy) % 2], -9);
    }
    auto& slots = e.CreateObject("CellSlots");
    for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 9; ++y) {
            const Vec3 c = game.CellCenter(x, y);
            AddSprite(e, &slots, "CellSlot", "cell_slot", {c.x, c.y, 4}, {0.68f, 0.68f}, Color::White(0.8f), -8);
        }
    game.parentsBoard = &e.CreateObject("Board");
}

void BuildTopPanel(engine::Engine& e, GameObject& canvas, UIManager& ui) {
    GameObject& top = e.CreateObject("TopPanel", &canvas);
    ui.topPanel = &top;
    Button& home = AddButton(e, &top, "HomeButton", Px(72, 84), {92, 92}, "button_circle", Color::Rgb255(120, 108, 220),
                             [&ui] { ui.OnHomeButton(); });
    AddSprite(e, &home.gameObject(), "HomeIcon", "icon_home", {0, 2, 0}, {46, 46});

    GameObject& best = e.CreateObject("BestScore", &top);
    best.SetLocalPosition(Px(360, 64));
    AddSprite(e, &best, "BestIcon", "icon_crown", {-78, 2, 0}, {40, 40}, GOLD);
    ui.textBestScore = &AddLabel(e, &best, "BestScoreLabel", "0", {28, 0, 0}, 34, {170, 48}, GOLD, Text::Align::Left);
    ui.objNotLevel = {&best};
    ui.textLevel = &AddLabel(e, &top, "LevelLabel", "", Px(360, 64), 38, {260, 52}, GOLD);
    ui.textScore = &AddLabel(e, &top, "ScoreLabel", "0", Px(360, 150), 84, {420, 100}, CREAM);
    ui.textScore->shadow = SHADOW;

    AddSprite(e, &top, "DiamondPanel", "panel_dark", Px(604, 84), {196, 68}, Color::White(0.9f));
    AddSprite(e, &top, "DiamondIcon", "diamond_big", Px(540, 84), {52, 52});
    ui.textDiamond = &AddLabel(e, &top, "DiamondLabel", "0", Px(622, 84), 34, {120, 48}, CREAM);
}

void BuildChangeButton(engine::Engine& e, GameObject& canvas, UIManager& ui) {
    Button& change = AddButton(e, &canvas, "ChangeButton", Px(556, 934), {230, 78}, "button_pill", ORANGE,
                               [&ui] { ui.OnButtonChangeBlock(); });
    GameObject& b = change.gameObject();
    ui.changeButton = &b;
    AddSprite(e, &b, "ChangeIcon", "icon_refresh", {-68, 2, 0}, {42, 42});
    AddSprite(e, &b, "PriceIcon", "diamond_big", {-10, 2, 0}, {40, 40});
    ui.textDiamondChange = &AddLabel(e, &b, "PriceLabel", "20", {48, 2, 0}, 34, {90, 48}, Color::White(), Text::Align::Left);
    ui.textDiamondChange->shadow = Color{0, 0, 0, 0.25f};
    auto& hints = b.AddComponent<ButtonChange>();
    ui.txtHelpChange = &AddLabel(e, &b, "ChangeHelpLabel", "", {0, 60, 0}, 26, {300, 40}, LAVENDER);
    hints.hintText = &ui.txtHelpChange->gameObject();
    hints.touchImage = &AddSprite(e, &b, "ChangeHelpHand", "hand", {40, -40, 0}, {60, 70});
    ui.buttonChange = &hints;
}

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
    GameObject& card = AddSprite(e, &welcome, "WelcomeCard", "panel", {0, 20, 0}, {600, 470});
    AddSprite(e, &card, "WelcomeLogo", "logo_block", {0, 130, 0}, {150, 150});
    AddLabel(e, &card, "WelcomeTitle", "Grainfit", {0, 30, 0}, 56, {500, 70}, INK);
    Button& cont = AddButton(e, &card, "ContinueButton", {0, -70, 0}, {380, 92}, "button_pill", GREEN,
                             [&ui] { ui.OnContinueWelcomeButton(); });
    ui.txtContinue = &Caption(e, cont.gameObject(), "ContinueLabel", "", 40, {320, 60});
    Button& fresh = AddButton(e, &card, "NewGameButton", {0, -178, 0}, {380, 92}, "button_pill", BLUE,
                              [&ui] { ui.OnNewWelComeButton(); });
    ui.txtNewGame = &Caption(e, fresh.gameObject(), "NewGameLabel", "", 40, {320, 60});
    welcome.SetActive(false);
}

void BuildGameOver(engine::Engine& e, GameObject& canvas, UIManager& ui) {
    GameObject& panel = Modal(e, canvas, "GameOverPanel", 0.0f);
    ui.gameOver = &panel;
    panel.SetActive(false);  // before its manager is added, so it starts only at the first game over

    GameObject& banner = AddSprite(e, &panel, "NoMovesBanner", "ribbon", {-700, 0, 0}, {640, 126}, CORAL);
    banner.SetLocalPosition({-700, 60, 0});
    Text& noMoves = Caption(e, banner, "NoMovesLabel", "", 46, {440, 70});

    GameObject& board = AddSprite(e, &panel, "ResultBoard", "panel", {0, 40, 0}, {620, 700});
    AddSprite(e, &board, "ResultDim", "white", {0, -40, -1}, {720, 1280}, Color{0.03f, 0.02f, 0.1f, 0.55f}, -1);
    Text& caption = AddLabel(e, &board, "ScoreCaption", "", {0, 250, 0}, 40, {480, 56}, INK);
    Text& final = AddLabel(e, &board, "FinalScoreLabel", "0", {0, 170, 0}, 92, {520, 110}, INK);
    AddSprite(e, &board, "RewardIcon", "diamond_big", {-70, 78, 0}, {58, 58});
    Text& reward = AddLabel(e, &board, "RewardLabel", "+ 0", {42, 78, 0}, 44, {150, 60}, Color::Rgb255(40, 150, 200),
                            Text::Align::Left);

    Button& video = AddButton(e, &board, "RewardButton", {0, -20, 0}, {420, 96}, "button_pill", GREEN,
                              [] { OverLayer::Instance().RewardClick(); });
    AddSprite(e, &video.gameObject(), "RewardVideoIcon", "icon_video", {-90, 2, 0}, {52, 52});
    AddSprite(e, &video.gameObject(), "RewardButtonDiamond", "diamond_big", {-10, 2, 0}, {44, 44});
    Text& videoReward = Caption(e, video.gameObject(), "RewardButtonLabel", "", 40, {120, 56});
    videoReward.gameObject().SetLocalPosition({60, 2, 0});

    Button& replay = AddButton(e, &board, "ReplayButton", {0, -130, 0}, {420, 96}, "button_pill", BLUE,
                               [] { OverLayer::Instance().ReplayClick(); });
    Text& newGame = Caption(e, replay.gameObject(), "ReplayLabel", "", 40, {360, 60});
    Button& home = AddButton(e, &board, "OverHomeButton", {-110, -250, 0}, {100, 100}, "button_circle",
                             Color::Rgb255(120, 108, 220), [] { OverLayer::Instance().HomeClick(); });
    AddSprite(e, &home.gameObject(), "OverHomeIcon", "icon_home", {0, 2, 0}, {48, 48});
    Button& rate = AddButton(e, &board, "RateButton", {110, -250, 0}, {100, 100}, "button_circle", GOLD,
                             [] { OverLayer::Instance().RateClick(); });
    AddSprite(e, &rate.gameObject(), "RateIcon", "icon_star", {0, 2, 0}, {48, 48});

    auto& over = panel.AddComponent<OverLayer>();
    over.objNoMoves = &banner;
    over.objBoard = &board;
    over.textScore = &final;
    over.txtCoinReward = &reward;
    over.txtScore = &caption;
    over.txtNewGame = &newGame;
    over.txtNoMoves = &noMoves;
    over.txtVideoReward = &videoReward;
}
void BuildWin(engine::Engine& e, GameObject& canvas, UIManager& ui) {
    GameObject& panel = Modal(e, canvas, "LevelCompletePanel", 0.6f);
    ui.winLayer = &panel;
    panel.SetActive(false);
    GameObject& card = AddSprite(e, &panel, "LevelCompleteCard", "panel", {0, 20, 0}, {620, 640});
    Text& title = AddLabel(e, &card, "LevelCompleteTitle", "", {0, 240, 0}, 50, {520, 70}, INK);
    AddSprite(e, &card, "WinStarLeft", "star", {-130, 130, 0}, {100, 100});
    AddSprite(e, &card, "WinStarMiddle", "star", {0, 150, 0}, {130, 130});
    AddSprite(e, &card, "WinStarRight", "star", {130, 130, 0}, {100, 100});
    AddSprite(e, &card, "WinRewardIcon", "diamond_big", {-70, 40, 0}, {58, 58});
    Text& reward = AddLabel(e, &card, "WinRewardLabel", "+ 0", {42, 40, 0}, 44, {150, 60}, Color::Rgb255(40, 150, 200),
                            Text::Align::Left);
    Button& video = AddButton(e, &card, "WinRewardButton", {0, -60, 0}, {420, 96}, "button_pill", GREEN,
                              [] { WinLayer::Instance().RewardClick(); });
    AddSprite(e, &video.gameObject(), "WinRewardVideoIcon", "icon_video", {-40, 2, 0}, {52, 52});
    AddLabel(e, &video.gameObject(), "WinRewardTimes", "x2", {30, 2, 0}, 40, {80, 56});
    Button& next = AddButton(e, &card, "NextLevelButton", {0, -170, 0}, {420, 96}, "button_pill", BLUE,
                             [] { WinLayer::Instance().NextLevelClick(); });
    Text& nextLabel = Caption(e, next.gameObject(), "NextLevelLabel", "", 40, {360, 60});
    Button& back = AddButton(e, &card, "BackButton", {0, -270, 0}, {260, 76}, "button_pill",
                             Color::Rgb255(120, 108, 220), [] { WinLayer::Instance().BackClick(); });
    Text& backLabel = Caption(e, back.gameObject(), "BackLabel", "", 34, {220, 50});
    auto& win = panel.AddComponent<WinLayer>();
    win.txtDiamond = &reward;
    win.txtLevelFinish = &title;
    win.txtNextLevel = &nextLabel;
    win.txtBack = &backLabel;
}

// The tutorial hand rests on the middle piece and shows the finger's way to the centre cell, whose
// row, column or square the step's board leaves one block short.
void BuildTutorial(engine::Engine& e, GameGrainfit& game) {
    GameObject& root = e.CreateObject("TutorialHand");
    game.tutorial = &root;
    GameObject& target = e.CreateObject("TutorialTarget", &root);
    const Vec3 centre = game.CellCenter(4, 4);
    const float half = Config::CELL_SIZE * Config::CELL_SCALE_SELECTION * 0.5f;
    // Where the finger goes so that a held 1 x 1 piece lands on the centre cell.
    target.SetPosition({centre.x - half + Config::CELL_SIZE * 0.5f,
                        Block::QUEUE_Y + (centre.y - half - Block::QUEUE_Y) / 1.3f, -2});
    GameObject& line1 = AddSprite(e, &root, "TutorialLineMarker", "line_marker", {centre.x, centre.y, -1.5f},
                                  {6.5f, 0.78f}, Color::White(0.9f), 15);
    GameObject& line2 = AddSprite(e, &root, "TutorialSquareMarker", "square_marker", {centre.x, centre.y, -1.5f},
                                  {2.3f, 2.3f}, Color::White(0.9f), 15);
    GameObject& hand = e.CreateObject("TutorialFinger", &root);
    hand.SetPosition({0.05f, Block::QUEUE_Y - 0.05f, -2});
    GameObject& picture = AddSprite(e, &hand, "TutorialHandPicture", "hand", {0.42f, -0.52f, 0}, {1.1f, 1.3f},
                                    Color::White(), 30);
    picture.AddComponent<TutorialAnimation>().speed = 2;
    auto& t = root.AddComponent<Tutorial>();
    t.fighter = &hand;
    t.pointB = &target;
    t.line1 = &line1;
    t.line2 = &line2;
    root.SetActive(false);
}
// The HUD and its panels show what the game announces; the game never calls them.
void ConnectHud(GameGrainfit& game, UIManager& ui) {
    GameGrainfit::Events& on = game.events;
    on.onScore = [&ui](int score) { ui.SetScore(score); };
    on.onBestScore = [&ui](int best) { ui.SetBestScore(best); };
    on.onLinePoints = [&ui](int points) { ui.ShowAddScore("+" + std::to_string(points)); };
    on.onDiamonds = [&ui] { ui.SetUpdateDiamond(); };
    on.onPrice = [&ui](int price) { ui.SetDiamondChange(price); };
    on.onWelcome = [&ui](bool shown) { ui.DisplayWelcome(shown); };
    on.onTopPanelHidden = [&ui](bool hidden) { ui.DisableTopPanel(hidden); };
    on.onGameOver = [&ui](int score, int best, int reward) { ui.ShowGameOver(score, best, reward); };
    on.onLevelWon = [&ui](int reward) { ui.DisplayWin(reward); };
}
}  // namespace

void BuildGrainfitScene(engine::Engine& e) {
    auto& uiObject = e.CreateObject("UIManager");
    UIManager& ui = uiObject.AddComponent<UIManager>();
    auto& controller = e.CreateObject("GameGrainfit");
    GameGrainfit& game = controller.AddComponent<GameGrainfit>();

    BuildBoard(e, game);
    GameObject& pieces = e.CreateObject("PieceArea");
    pieces.SetLocalPosition({0, 0.51f, 0});
    ui.panelBlocks = &pieces;
    GameObject& queue = e.CreateObject("PieceQueue", &pieces);
    queue.SetLocalPosition({0, -0.51f, 0});
    game.parentsBlockQueue = &queue;

    GameObject& add = e.CreateObject("AddScoreText");
    add.SetLocalPosition({0.02f, 1.3f, -1});
    Text& addText = add.AddComponent<Text>();
    addText.fontSize = 0.9f;
    addText.box = {4, 1.2f};
    addText.color = CREAM;
    addText.shadow = SHADOW;
    addText.sortingOrder = 20;
    ui.textAddScore = &addText;
    add.SetActive(false);

    GameObject& canvas = e.CreateObject("HudCanvas");
    canvas.AddComponent<Canvas>();
    BuildTopPanel(e, canvas, ui);
    BuildChangeButton(e, canvas, ui);
    BuildWelcome(e, canvas, ui);
    BuildGameOver(e, canvas, ui);
    BuildWin(e, canvas, ui);
    BuildTutorial(e, game);
    ConnectHud(game, ui);
}
