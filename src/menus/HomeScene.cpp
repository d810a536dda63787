/*
 * Builds the home screen as one tree of objects under a canvas and wires it to the HomeManager on
 * the same root. Each builder makes its widgets, stores in HomeManager the pointers it will
 * refresh later, and gives the buttons handlers that call back into it. The settings and shop
 * panels are built once and left hidden, each with its own list of buttons. The order of the
 * builder calls matters, since it sets the keyboard order of homeButtons. MenuKeys comes last and
 * asks HomeManager which buttons can be reached and what Escape does.
 */
#include "menus/HomeScene.h"

#include <cmath>

#include "core/Palette.h"
#include "localisation/LanguageManager.h"
#include "menus/HomeManager.h"
#include "menus/LeaderPanel.h"
#include "menus/MenuKeys.h"
#include "menus/MenuWidgets.h"
#include "menus/PanelInfo.h"
#include "menus/ScreenMotion.h"
#include "menus/ShopManager.h"
#include "platform/engine/Engine.h"
#include "platform/render/Canvas.h"
#include "platform/render/Renderable.h"
#include "platform/render/UiBuild.h"

using engine::Button;
using engine::Canvas;
using engine::Color;
using engine::GameObject;
using engine::Text;
using engine::Vec2;
using engine::Vec3;
using namespace engine::ui;
using namespace MenuWidgets;

namespace {
using namespace Palette;
constexpr Color TITLE_SHADOW{0.05f, 0.02f, 0.2f, 0.55f};  // deeper, for the big title
// A faint tint, 12% opaque, shared by the settings rows and the shop's video item.
constexpr Color ROW{0.36f, 0.3f, 0.7f, 0.12f};

// Ties a label to a text key with no format. Labels that go through here can be made with an empty
// text, since the key supplies it.
Text& Keyed(Text& label, const char* key) {
    return LanguageManager::Keyed(label, key);
}

void BuildTopBar(engine::Engine& e, GameObject& canvas, HomeManager& home) {
    Button& settings = RoundButton(e, canvas, "SettingsButton", Px(72, 84), 92, VIOLET,
                                   "icon_settings", [&home] { home.ShowPanelInfo(); });
    Button& shop = AddButton(e, &canvas, "ShopButton", Px(578, 84), {256, 72}, "panel_dark",
                             Color::White(0.92f), [&home] {
                                 // Read at the click and not now: BuildShop runs after this
                                 // builder, so home.shop is still null while the bar is made.
                                 if (home.shop) home.shop->OpenShop();
                             });
    GameObject& icon =
        AddSprite(e, &shop.gameObject(), "DiamondIcon", "diamond_big", {-92, 0, 0}, {54, 54});
    icon.AddComponent<AutoMovement>().distant = 0.05f;  // world units: 5 reference pixels
    // The "0" stands until HomeManager::Start writes the stored balance; CountDiamonds writes to
    // the same label later.
    home.txtDiamond =
        &AddLabel(e, &shop.gameObject(), "DiamondLabel", "0", {4, 0, 0}, 34, {128, 48}, CREAM);
    // Sits on the shop button and opens the same shop, so it stays out of homeButtons; the
    // keyboard would otherwise stop twice for one action.
    Button& plus =
        RoundButton(e, shop.gameObject(), "ShopPlusBadge", {102, 0, 0}, 46, GREEN, "", [&home] {
            if (home.shop) home.shop->OpenShop();
        });
    AddLabel(e, &plus.gameObject(), "ShopPlusLabel", "+", {0, 3, 0}, 40, {40, 44});
    home.homeButtons.push_back(&settings);
    home.homeButtons.push_back(&shop);
}

void BuildTitle(engine::Engine& e, GameObject& canvas) {
    // The logo stands still: a still home screen repaints only the title's pulse and the diamond.
    AddSprite(e, &canvas, "Logo", "logo_block", Px(360, 300), {280, 280});
    Text& title =
        AddLabel(e, &canvas, "TitleLabel", "Grainfit", Px(360, 520), 104, {470, 124}, CREAM);
    title.shadow = TITLE_SHADOW;
    auto& pulse = title.gameObject().AddComponent<AutoScale>();
    pulse.scaleTo = 0.95f;
    pulse.deltaTime = 1.6f;
}

// Makes one wide button with an icon and a translated caption. The children are named after it:
// "PlayButton" gets "PlayButtonIcon" and "PlayButtonLabel". Adding it to homeButtons is left to
// the caller, which thereby sets its place in the keyboard order.
Button& ModeButton(engine::Engine& e, GameObject& canvas, const char* name, float y, Color tint,
                   const char* icon, const char* key, std::function<void()> onClick) {
    Button& b = AddButton(e, &canvas, name, Px(360, y), {480, 112}, "button_pill", tint,
                          std::move(onClick));
    AddSprite(e, &b.gameObject(), std::string(name) + "Icon", icon, {-170, 2, 0}, {56, 56});
    Keyed(Caption(e, b.gameObject(), (std::string(name) + "Label").c_str(), 46, {300, 64},
                  {10, 2, 0}),
          key);
    return b;
}

// The centres lie 130 apart and a button is 112 high, which leaves 18 between neighbours.
void BuildModes(engine::Engine& e, GameObject& canvas, HomeManager& home) {
    home.homeButtons.push_back(&ModeButton(e, canvas, "PlayButton", 720, GREEN, "icon_play",
                                           "txtBasic", [&home] { home.GrainfitClick(); }));
    home.homeButtons.push_back(&ModeButton(e, canvas, "ClassicButton", 850, ORANGE, "icon_drop",
                                           "txtClassic", [&home] { home.ClassicOrHardClick(); }));
    // Kept in a variable, unlike the two above, because the badge with the level number hangs on
    // it.
    Button& level = ModeButton(e, canvas, "LevelButton", 980, BLUE, "icon_star", "txtChallenge",
                               [&home] { home.LevelClick(); });
    GameObject& badge = AddSprite(e, &level.gameObject(), "LevelBadge", "panel_dark", {180, 2, 0},
                                  {84, 60}, Color::White(0.55f));
    // The "1" stands until HomeManager::Start writes the highest unlocked level.
    home.txtLevelNumber =
        &AddLabel(e, &badge, "LevelNumberLabel", "1", {0, 0, 0}, 32, {70, 44}, GOLD);
    home.homeButtons.push_back(&level);
}

// Six buttons 92 wide stand 110 apart. The first spans 39 to 131 and the last 589 to 681, so 39
// stays free at each side of the 720 wide layout.
void BuildBottomRow(engine::Engine& e, GameObject& canvas, HomeManager& home) {
    const float y = 1160;
    Button& sound = RoundButton(e, canvas, "SoundButton", Px(85, y), 92, VIOLET, "",
                                [&home] { home.onSoundClick(); });
    home.ButtonSound = &sound;
    // Both icons lie on the same spot and are made active; HomeManager::ShowSwitches leaves one of
    // them showing, so it needs both pointers.
    home.s_sound_on =
        &AddSprite(e, &sound.gameObject(), "SoundOnIcon", "icon_sound_on", {0, 2, 0}, {46, 46});
    home.s_sound_off =
        &AddSprite(e, &sound.gameObject(), "SoundOffIcon", "icon_sound_off", {0, 2, 0}, {46, 46});
    Button& music = RoundButton(e, canvas, "MusicButton", Px(195, y), 92, VIOLET, "",
                                [&home] { home.onMusicClick(); });
    home.ButtonMusic = &music;
    home.s_music_on =
        &AddSprite(e, &music.gameObject(), "MusicOnIcon", "icon_music_on", {0, 2, 0}, {46, 46});
    home.s_music_off =
        &AddSprite(e, &music.gameObject(), "MusicOffIcon", "icon_music_off", {0, 2, 0}, {46, 46});
    Button& best = RoundButton(e, canvas, "HighScoreButton", Px(305, y), 92, GOLD, "icon_trophy",
                               [&home] { home.HighscoreClick(); });
    Button& rate = RoundButton(e, canvas, "RateButton", Px(415, y), 92, ORANGE, "icon_star",
                               [&home] { home.onRateClick(); });
    Button& more = RoundButton(e, canvas, "MoreButton", Px(525, y), 92, BLUE, "icon_more",
                               [&home] { home.onMoreClick(); });
    Button& exit = RoundButton(e, canvas, "ExitButton", Px(635, y), 92, CORAL, "icon_exit",
                               [&home] { home.onExitClick(); });
    // Listed from left to right, to keep homeButtons in reading order.
    for (Button* b : {&sound, &music, &best, &rate, &more, &exit}) home.homeButtons.push_back(b);
}

// One row of the settings panel: a caption on the left, its control on the right.
void RowCaption(engine::Engine& e, GameObject& body, const char* name, float y, const char* key) {
    // The row spans -280 to 280 and the caption -260 to 0, so the right half is left to the
    // control. Rows are 96 high and set 100 apart, which leaves 4 between them.
    AddSprite(e, &body, std::string(name) + "Row", "board_square", {0, y, 0}, {560, 96}, ROW);
    Keyed(AddLabel(e, &body, name, "", {-130, y, 0}, 36, {260, 56}, INK, Text::Align::Left), key);
}

// Makes the button and returns pointers to its sprite and caption, through which PanelInfo can
// reach them. The caption gets no text key here, unlike the one of the row. The button is appended
// to buttons, so the order of the calls is the order in the list.
PanelInfo::Switch SwitchButton(engine::Engine& e, GameObject& body, const char* name, float y,
                               std::vector<Button*>& buttons, std::function<void()> onClick) {
    Button& b =
        AddButton(e, &body, name, {150, y, 0}, {190, 76}, "button_pill", GREEN, std::move(onClick));
    buttons.push_back(&b);
    PanelInfo::Switch s;
    s.pill = b.gameObject().GetComponent<engine::Sprite>();
    s.state = &Caption(e, b.gameObject(), (std::string(name) + "State").c_str(), 34, {160, 50});
    return s;
}

void BuildSettings(engine::Engine& e, GameObject& canvas, HomeManager& home) {
    GameObject& panel = Modal(e, canvas, "SettingsPanel");
    GameObject& body = AddSprite(e, &panel, "SettingsBody", "panel", {0, 10, 0}, {620, 720});
    // The body and not the modal around it: HomeManager animates panelInfo and switches its parent
    // on and off along with it.
    home.panelInfo = &body;
    auto& info = body.AddComponent<PanelInfo>();
    home.settings = &info;
    Keyed(AddLabel(e, &body, "SettingsTitle", "", {0, 290, 0}, 54, {460, 72}, INK), "txtSetting");
    // A reference to the panel's own list, which FocusableButtons hands out while the panel is
    // open. It fills from top to bottom: four switches, two arrows, then the close button.
    std::vector<Button*>& buttons = info.buttons;
    RowCaption(e, body, "SettingsSoundLabel", 190, "txtSound");
    // Goes to the home screen's handler, whose ShowSwitches call updates the home icons and this
    // panel together. The music switch works the same way.
    info.sound = SwitchButton(e, body, "SettingsSoundButton", 190, buttons,
                              [&home] { home.onSoundClick(); });
    RowCaption(e, body, "SettingsMusicLabel", 90, "txtMusic");
    info.music =
        SwitchButton(e, body, "SettingsMusicButton", 90, buttons, [&home] { home.onMusicClick(); });
    RowCaption(e, body, "SettingsFullScreenLabel", -10, "txtFullScreen");
    // Full screen and colour blind go to PanelInfo itself, as the home screen has no icon of
    // theirs to keep in step.
    info.fullScreen = SwitchButton(e, body, "SettingsFullScreenButton", -10, buttons,
                                   [&info] { info.OnFullScreenClick(); });
    RowCaption(e, body, "SettingsColourBlindLabel", -110, "txtColourBlind");
    info.colourBlind = SwitchButton(e, body, "SettingsColourBlindButton", -110, buttons,
                                    [&info] { info.OnColourBlindClick(); });
    RowCaption(e, body, "SettingsLanguageLabel", -210, "txtLanguage");
    // The arrows end where the switches above them end, well inside the row.
    Button& prev = RoundButton(e, body, "LanguagePrevButton", {-11, -210, 0}, 64, VIOLET,
                               "icon_arrow_left", [&info] { info.ChangeLanguage(-1); });
    // Centred between the arrows: (-11 + 213) / 2 = 101. At 150 wide it spans 26 to 176, which
    // leaves 5 to the arrow on each side.
    info.languageName =
        &AddLabel(e, &body, "LanguageNameLabel", "", {101, -210, 0}, 32, {150, 50}, INK);
    // The switches end at 150 + 95 = 245, and so does this arrow at 213 + 32. A change to the
    // switch width or position has to be carried over here.
    Button& next = RoundButton(e, body, "LanguageNextButton", {213, -210, 0}, 64, VIOLET,
                               "icon_arrow_right", [&info] { info.ChangeLanguage(1); });
    buttons.push_back(&prev);
    buttons.push_back(&next);
    AddLabel(e, &body, "SettingsFooter", "Grainfit", {0, -295, 0}, 28, {400, 40},
             Color{INK.r, INK.g, INK.b, 0.45f});
    Button& close = RoundButton(e, body, "SettingsCloseButton", {268, 318, 0}, 84, CORAL,
                                "icon_close", [&home] { home.ClosePanelInfo(); });
    buttons.push_back(&close);
    // Hides the modal and with it the body, which stays active itself; ShowPanelInfo switches both
    // on.
    panel.SetActive(false);
}

void BuildShop(engine::Engine& e, GameObject& canvas, HomeManager& home) {
    GameObject& panel = Modal(e, canvas, "ShopPanel");
    // Sits on the modal, while bg points to the visible body inside it.
    auto& shop = panel.AddComponent<ShopManager>();
    home.shop = &shop;
    // Carries no amount, because ShowDiamonds reads the new balance itself and counts to it.
    shop.onDiamondsChanged = [&home] { home.ShowDiamonds(); };
    GameObject& body = AddSprite(e, &panel, "ShopBody", "panel", {0, 20, 0}, {620, 640});
    shop.bg = &body;
    Keyed(AddLabel(e, &body, "ShopTitle", "", {0, 250, 0}, 54, {460, 72}, INK), "txtShop");

    GameObject& item =
        AddSprite(e, &body, "ShopVideoItem", "board_square", {0, -10, 0}, {540, 380}, ROW);
    AddSprite(e, &item, "ShopItemGlow", "bg_glow", {0, 90, 0}, {300, 300},
              Color{0.4f, 0.8f, 1, 0.35f});
    GameObject& gem =
        AddSprite(e, &item, "ShopItemDiamond", "diamond_big", {-70, 100, 0}, {110, 110});
    // A pulse, not a bob: the panel grows from nothing as it opens, and a bob would start from
    // there.
    auto& pulse = gem.AddComponent<AutoScale>();
    pulse.scaleTo = 0.88f;
    pulse.deltaTime = 0.9f;
    // This label and the sentence below both take their number from VIDEO_REWARD, so a changed
    // reward shows in both.
    Text& amount =
        AddLabel(e, &item, "ShopRewardLabel", "+" + std::to_string(ShopManager::VIDEO_REWARD),
                 {80, 100, 0}, 56, {140, 70}, Color::Rgb255(40, 150, 200), Text::Align::Left);
    amount.shadow = Color{1, 1, 1, 0.5f};
    LanguageManager::Keyed(AddLabel(e, &item, "ShopVideoInfo", "", {0, -5, 0}, 30, {480, 80}, INK),
                           "txtShopVideo", LanguageManager::WithNumber(ShopManager::VIDEO_REWARD));
    // Made without a handler, because the click needs the ItemsManager that is added to this very
    // button next; onClick is set once that exists.
    Button& watch =
        AddButton(e, &item, "ShopVideoButton", {0, -110, 0}, {420, 96}, "button_pill", GREEN, {});
    auto& video = watch.gameObject().AddComponent<ItemsManager>();
    video.index = -1;
    watch.onClick = [&video] { video.BuyClick(); };
    shop.listItems.push_back(&video);
    AddSprite(e, &watch.gameObject(), "ShopVideoIcon", "icon_video", {-150, 2, 0}, {50, 50});
    Keyed(Caption(e, watch.gameObject(), "ShopVideoLabel", 38, {290, 56}, {20, 2, 0}),
          "txtWatchVideo");
    AddSprite(e, &body, "ShopBalanceIcon", "diamond_big", {-40, -258, 0}, {44, 44});
    // The icon ends at -40 + 22 = -18 and this label begins at 65 - 75 = -10. Aligned left, the
    // number keeps its distance of 8 from the icon however long it grows.
    shop.txtBalance = &AddLabel(e, &body, "ShopBalanceLabel", "", {65, -258, 0}, 34, {150, 48}, INK,
                                Text::Align::Left);
    shop.imgLoading = &Spinner(e, body, "ShopLoading", {200, -258, 0});

    Button& close = RoundButton(e, body, "ShopCloseButton", {268, 278, 0}, 84, CORAL, "icon_close",
                                [&shop] { shop.CloseShop(); });
    // The same two buttons as on the panel, in keyboard order: the video first, then close.
    shop.buttons = {&watch, &close};
    panel.SetActive(false);
}
}  // namespace

void BuildHomeScene(engine::Engine& e) {
    auto& root = e.CreateObject("HomeCanvas");
    root.AddComponent<Canvas>();
    root.AddComponent<MobileScaler>();
    // Added before the builders run, because they store their widgets in it and the click handlers
    // hold a reference to it. It has to live as long as those buttons, which hang under the same
    // root.
    HomeManager& home = root.AddComponent<HomeManager>();

    AddSprite(e, &root, "Background", "bg_gradient", {0, 0, 0}, {720, 1280});
    AddSprite(e, &root, "GlowTop", "bg_glow", {-160, 380, 0}, {760, 760},
              Color{0.55f, 0.5f, 1.0f, 0.22f});
    AddSprite(e, &root, "GlowBottom", "bg_glow", {220, -420, 0}, {640, 640},
              Color{0.4f, 0.7f, 1.0f, 0.14f});
    // The keyboard goes through the buttons in the order they are made: the ways of play first.
    BuildTitle(e, root);
    BuildModes(e, root, home);
    BuildBottomRow(e, root, home);
    BuildTopBar(e, root, home);
    // From here on nothing is added to homeButtons by the settings and the shop; their buttons go
    // into lists of their own.
    BuildSettings(e, root, home);
    BuildShop(e, root, home);
    home.leaderboard = &BuildLeaderPanel(e, root);

    auto& keys = root.AddComponent<MenuKeys>();
    // A function and not a fixed list, so the reachable buttons change as panels open and close.
    keys.buttons = [&home] { return home.FocusableButtons(); };
    keys.back = [&home] { home.Back(); };
    // Starts hidden, at the centre and with a size that fits no button in particular; MenuKeys
    // holds the pointer.
    keys.ring = &AddSprite(e, &root, "FocusRing", "square_marker", {0, 0, 0}, {120, 120});
    keys.ring->SetActive(false);
}
