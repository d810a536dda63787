/*
 * Builds the leaderboard panel as a tree of objects and hands its parts to the LeaderManager on
 * it. The fixed parts are made once, while the ranked rows are made later through
 * leaderRowTemplate, each time a list arrives. BuildRow serves both those rows and the player's
 * own, so they share one layout. The panel is returned switched off and appears when
 * OpenLeaderBoard is called.
 */
#include "menus/LeaderPanel.h"

#include "core/Palette.h"
#include "localisation/LanguageManager.h"
#include "menus/LeaderManager.h"
#include "menus/MenuWidgets.h"
#include "platform/render/Picture.h"
#include "platform/render/ScrollView.h"
#include "platform/render/UiBuild.h"

using engine::Button;
using engine::Color;
using engine::GameObject;
using engine::Text;
using engine::Vec2;
using engine::Vec3;
using namespace engine::ui;
using namespace MenuWidgets;
using namespace Palette;

namespace {
// The two row colours differ only in alpha, giving the list its stripes.
constexpr Color ROW_LIGHT{0.36f, 0.3f, 0.7f, 0.10f};
constexpr Color ROW_DARK{0.36f, 0.3f, 0.7f, 0.18f};
constexpr Color ME_ROW{1.0f, 0.8f, 0.33f, 0.38f};
// Measured in the body's coordinates. With the log-in button the list runs from 270 down to -370,
// just above the button's top edge at -398; alone it runs to -510, still inside the body, whose
// lower edge is at -555.
constexpr float LIST_TOP = 270, LIST_HEIGHT = 640, LIST_HEIGHT_ALONE = 780;
constexpr float ROW_WIDTH = 592;

// Makes the picture without an image; LeaderItem sets one when a flag or profile picture arrives.
engine::Picture& AddPicture(engine::Engine& e, GameObject& parent, const char* name, Vec3 pos, Vec2 size) {
    GameObject& o = e.CreateObject(name, &parent);
    o.SetLocalPosition(pos);
    auto& p = o.AddComponent<engine::Picture>();
    p.size = size;
    return p;
}

// One row's parts, laid out left to right: place, flag, picture, name, score.
// Parts are named after the row ("LeaderRow3Name", "LeaderMeScore") so scripts can read each one.
LeaderItem& BuildRow(engine::Engine& e, GameObject& row, Color background) {
    // The row's own name is the prefix of all its parts, so the row must be named before this
    // call.
    const std::string n = row.Name();
    // Eight units less than ROW_HEIGHT, which leaves a gap between neighbouring rows.
    AddSprite(e, &row, n + "Background", "board_square", {0, 0, 0}, {ROW_WIDTH, LeaderManager::ROW_HEIGHT - 8},
              background);
    auto& item = row.AddComponent<LeaderItem>();
    // Shares its centre with the position label, so the number sits on the medal; ShowPosition
    // turns it on for the first three places.
    item.medal = &AddSprite(e, &row, n + "Medal", "button_circle", {-255, 0, 0}, {58, 58}, GOLD);
    item.medal->SetActive(false);
    item.textPosition = &AddLabel(e, &row, n + "Position", "", {-255, 1, 0}, 32, {64, 48}, INK);
    item.imageCountry = &AddPicture(e, row, (n + "Flag").c_str(), {-178, 0, 0},
                                    {LeaderItem::FLAG_WIDTH, LeaderItem::FLAG_HEIGHT});
    const float side = LeaderItem::PICTURE_SIDE;
    GameObject& avatar = AddSprite(e, &row, n + "Avatar", "button_circle", {-102, 0, 0}, {side, side}, VIOLET);
    item.textInitial = &AddLabel(e, &avatar, n + "Initial", "", {0, 2, 0}, 34, {56, 48}, CREAM);
    // Same place and size as the avatar circle behind it. It starts off, so the initial shows
    // until DisplayProfilePic has a picture.
    item.profile_pic = &AddPicture(e, row, (n + "Picture").c_str(), {-102, 0, 0}, {side, side});
    item.profile_pic->gameObject().SetActive(false);
    // Left-aligned from -62 (52 less half of 228), just right of the picture's edge at -68. The
    // score is right-aligned to 288, inside the row's edge at 296.
    item.textName = &AddLabel(e, &row, n + "Name", "", {52, 0, 0}, 32, {228, 48}, INK, Text::Align::Left);
    item.textName->bold = false;
    item.textScore = &AddLabel(e, &row, n + "Score", "", {226, 0, 0}, 32, {124, 48}, INK, Text::Align::Right);
    return item;
}
}  // namespace

LeaderManager& BuildLeaderPanel(engine::Engine& e, GameObject& canvas) {
    GameObject& panel = Modal(e, canvas, "LeaderboardPanel");
    // The component lives on the panel itself, so the button callbacks below can hold a reference
    // to it: the buttons are children of the same panel.
    auto& leader = panel.AddComponent<LeaderManager>();
    GameObject& body = AddSprite(e, &panel, "LeaderboardBody", "panel", {0, -10, 0}, {660, 1110});
    leader.bg = &body;

    AddSprite(e, &body, "LeaderboardIcon", "icon_trophy", {-200, 478, 0}, {60, 60}, GOLD);
    LanguageManager::Keyed(
        AddLabel(e, &body, "LeaderboardTitle", "", {10, 478, 0}, 50, {360, 70}, INK),
        "txtLeaderboard");
    leader.buttonClose = &RoundButton(e, body, "LeaderboardCloseButton", {288, 506, 0}, 84, CORAL, "icon_close",
                                      [&leader] { leader.CloseLeaderBoard(); });

    GameObject& me = e.CreateObject("LeaderMe", &body);
    // The own row and the log-in hint share this spot. ShowMe and ShowLogin switch them, so code
    // that shows one has to hide the other.
    me.SetLocalPosition({0, 372, 0});
    leader.leaderMe = &BuildRow(e, me, ME_ROW);
    me.SetActive(false);
    leader.txtLoginHint = &LanguageManager::Keyed(
        AddLabel(e, &body, "LoginHint", "", {0, 372, 0}, 30, {560, 84}, INK), "txtLoginHint");
    leader.txtLoginHint->bold = false;

    GameObject& list = e.CreateObject("LeaderList", &body);
    list.SetLocalPosition({0, LIST_TOP - LIST_HEIGHT / 2, 0});
    auto& scroll = list.AddComponent<engine::ScrollView>();
    scroll.size = {ROW_WIDTH + 8, LIST_HEIGHT};
    GameObject& rows = e.CreateObject("LeaderRows", &list);
    // The container's origin is at the top edge of the view, half the height above its centre, so
    // rows are placed downwards from 0.
    rows.SetLocalPosition({0, LIST_HEIGHT / 2, 0});
    scroll.content = &rows;
    leader.scroll = &scroll;
    // ShowLogin resizes and moves the list from these three values; they must agree with the
    // position and size given above.
    leader.listTop = LIST_TOP;
    leader.listHeightWithLogin = LIST_HEIGHT;
    leader.listHeightAlone = LIST_HEIGHT_ALONE;
    leader.parentLeader = &rows;
    // Holds the engine by reference, so the engine must outlive the panel. Index 0 becomes
    // "LeaderRow1" at -50 and index 1 "LeaderRow2" at -150: each row is centred in its own band of
    // 100, which matches the content height set by ProcessData.
    leader.leaderRowTemplate = [&e](GameObject& parent, int index) -> LeaderItem& {
        GameObject& row = e.CreateObject("LeaderRow" + std::to_string(index + 1), &parent);
        row.SetLocalPosition({0, -(index + 0.5f) * LeaderManager::ROW_HEIGHT, 0});
        return BuildRow(e, row, index % 2 ? ROW_DARK : ROW_LIGHT);
    };

    leader.txtEmpty = &LanguageManager::Keyed(
        AddLabel(e, &body, "LeaderEmpty", "", {0, LIST_TOP - 140, 0}, 36, {560, 60}, INK),
        "txtNoScores");
    leader.txtEmpty->bold = false;
    // Off until ProcessData gets a successful answer with no records in it.
    leader.txtEmpty->gameObject().SetActive(false);

    Button& login = AddButton(e, &body, "LoginButton", {0, -448, 0}, {440, 100}, "button_pill", BLUE,
                              [&leader] { leader.LoginFacebookClick(); });
    AddSprite(e, &login.gameObject(), "LoginIcon", "icon_login", {-160, 2, 0}, {52, 52});
    LanguageManager::Keyed(Caption(e, login.gameObject(), "LoginLabel", 40, {280, 60}, {24, 2, 0}),
                           "txtLogin");
    leader.buttonLogin = &login;

    // Centred on the list at its smaller height; ShowLogin moves it when the list grows.
    leader.panelLoading = &Spinner(e, body, "LeaderLoading", {0, LIST_TOP - LIST_HEIGHT / 2, 0});
    leader.panelLoading->SetActive(false);
    // Switched off last, once all the parts are in place.
    panel.SetActive(false);
    return leader;
}
