/*
 * Runs the online ranking panel: it fills the rows, keeps the player's own record in step with the
 * local best score and handles the social log-in. Opening leads to StartLeader, which picks one of
 * three paths: list only for a guest, a profile request for a signed-in player without a stored
 * record, or a score check for one who has it. Both the one-off request and the live listener hand
 * their lists to ProcessData, which rebuilds all rows. The replies come later through callbacks
 * wrapped in WhileAlive, and fbId must be set before ProcessFinishLogin runs, because the record
 * is looked up by it.
 */
#include "menus/LeaderManager.h"

#include <cmath>

#include "audio/SoundManager.h"
#include "core/DataManager.h"
#include "core/FormatNumber.h"
#include "core/PlayerAccount.h"
#include "core/VantroExecute.h"
#include "localisation/LanguageManager.h"
#include "online/FirebaseManager.h"
#include "online/GameFirebaseConfig.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Utf8.h"
#include "platform/render/CardMotion.h"
#include "platform/render/Picture.h"
#include "platform/render/PictureFiles.h"
#include "platform/render/PngDecode.h"
#include "platform/render/Renderable.h"
#include "platform/render/ScrollView.h"
#include "platform/services/JsonRead.h"
#include "platform/services/Log.h"
#include "platform/services/MessageDialog.h"
#include "platform/services/Resources.h"
#include "platform/services/Services.h"

using VantroGame::FirebaseManager;
using VantroGame::GameFirebaseConfig;
using VantroGame::SoundManager;

namespace {
// Asks for a square larger than the PICTURE_SIDE of 68 it is shown at, so RoundPicture scales it
// down.
constexpr const char* PICTURE_QUERY = "/picture?type=square&height=128&width=128";

engine::SocialSdk& Social() { return *engine::Engine::Current().GetServices().social; }

// A square picture cut to a soft-edged circle, at the size it is shown.
std::shared_ptr<const engine::Image> RoundPicture(const engine::Image& texture, int side) {
    // Works on a scaled copy, since the picture handed in is const and may be in use elsewhere.
    auto image = std::make_shared<engine::Image>(engine::ScaleImage(texture, side, side));
    const float r = side / 2.0f;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Distance from the pixel's centre, hence the 0.5, to the middle of the picture.
            const float d = std::hypot(x + 0.5f - r, y + 0.5f - r);
            // Share of the pixel that stays, falling from 1 to 0 over the last pixel of the
            // radius. With side 68 the radius is 34: a distance of 33 or less keeps everything,
            // 33.75 keeps a quarter, and a corner at about 47 keeps nothing.
            const float keep = std::clamp(r - d, 0.0f, 1.0f);
            if (keep >= 1) continue;
            std::uint32_t& p = image->pixels[static_cast<std::size_t>(y) * side + x];
            auto scaled = [keep](std::uint32_t c) { return static_cast<std::uint32_t>(c * keep + 0.5f); };
            // All four bytes shrink by the same factor, the top one included, so they stay in
            // proportion to each other: 200 at a keep of 0.25 becomes 50.
            p = scaled(p >> 24) << 24 | scaled(p >> 16 & 0xFF) << 16 | scaled(p >> 8 & 0xFF) << 8 | scaled(p & 0xFF);
        }
    return image;
}

// The first letter of a name, for the default picture.
std::string Initial(const std::string& name) {
    // Next reads one whole code point, so a name that starts with a multi-byte letter is not cut
    // in the middle. Only a to z are raised, by 32 ('a' 97 to 'A' 65); other letters stay as
    // written. An empty name or one that can't be decoded gives "?".
    std::size_t i = 0;
    if (name.empty()) return "?";
    const auto cp = engine::Utf8::Next(name, i);
    if (!cp) return "?";
    std::string out;
    engine::Utf8::Append(out, *cp >= 'a' && *cp <= 'z' ? *cp - 32 : *cp);
    return out;
}
}  // namespace

// --- LeaderItem ---

std::shared_ptr<const engine::Image> LeaderItem::FlagOf(engine::Engine& e, const std::string& code) {
    // The code becomes part of a file path, so nothing but a country code or the default flag's
    // name gets past this line. Each later step that finds nothing also ends in null.
    if (!GameFirebaseConfig::IsCountryCode(code) && code != "_generic") return nullptr;
    const engine::Services& services = e.GetServices();
    if (!services.resources || !services.pictures) return nullptr;
    const auto file = services.resources->Find("Flags/" + code, {".png"});
    if (!file) return nullptr;
    return services.pictures->Get(*file, FLAG_WIDTH, FLAG_HEIGHT);
}

// The waiting counterpart of FlagOf, with the same checks first. A refused code gives an empty
// connection and show is not called; the same silence follows when the file is found but gives no
// picture, so callers need a fallback of their own.
engine::Connection LeaderItem::WhenFlag(
    const std::string& code, std::function<void(std::shared_ptr<const engine::Image>)> show) {
    if (!GameFirebaseConfig::IsCountryCode(code) && code != "_generic") return {};
    const engine::Services& services = engine().GetServices();
    if (!services.resources || !services.pictures) return {};
    engine::PictureFiles* pictures = services.pictures;
    return services.resources->WhenFound(
        "Flags/" + code, {".png"},
        [pictures, show = std::move(show)](const std::filesystem::path& file) {
            if (auto flag = pictures->Get(file, FLAG_WIDTH, FLAG_HEIGHT)) show(std::move(flag));
        });
}

// Two waits can run side by side: one for the row's own flag and one for the default. Whichever
// order they end in, the own flag wins: its arrival disconnects the default's wait, and the
// default is set only while the picture is still empty.
void LeaderItem::ShowFlag(const std::string& code) {
    if (!imageCountry) return;
    flagWait = WhenFlag(code, [this](std::shared_ptr<const engine::Image> flag) {
        imageCountry->SetImage(std::move(flag));
        genericWait.Disconnect();
    });
    // The row's default flag, read when first needed.
    if (!imageCountry->GetImage())
        genericWait = WhenFlag("_generic", [this](std::shared_ptr<const engine::Image> flag) {
            if (!imageCountry->GetImage()) imageCountry->SetImage(std::move(flag));
        });
}

// Covers three cases: 2 shows "2" with the medal, 0 shows the translated text for a place beyond
// the ranking, and a negative value such as POSITION_UNKNOWN clears the text. The medal is set on
// each call, so a row that drops from place 3 to 4 loses it.
void LeaderItem::ShowPosition(int position) {
    if (textPosition && position == 0)
        LanguageManager::Keyed(*textPosition, "txtRankBeyond");
    else if (textPosition)
        textPosition->SetText(position > 0 ? std::to_string(position) : std::string());
    if (medal) medal->SetActive(position >= 1 && position <= 3);
}

void LeaderItem::SetLeader(int position, const LeaderConfig& record) {
    ShowPosition(position);
    if (textName) textName->text = record.UserName;
    if (textScore) textScore->text = FormatNumber(record.Score);
    if (textInitial) textInitial->text = Initial(record.UserName);
    ShowFlag(record.CountryCode);
    // Only a key-shaped id goes into the address, and encoded: it is the server's text.
    if (!FirebaseManager::IsValidKey(record.FbId)) return;
    // The reply may come after ProcessData has replaced this row, so the callback is tied to the
    // row's life.
    Social().API("/" + FirebaseManager::PercentEncode(record.FbId) + PICTURE_QUERY,
                 WhileAlive([this](const engine::SocialSdk::GraphResult& result) { DisplayProfilePic(result); }));
}

// The picture object starts switched off over the name's initial. A failed or empty reply returns
// early, so the initial simply stays.
void LeaderItem::DisplayProfilePic(const engine::SocialSdk::GraphResult& result) {
    if (!result.texture || result.texture->Empty() || !profile_pic) return;
    profile_pic->SetImage(RoundPicture(*result.texture, PICTURE_SIDE));
    profile_pic->gameObject().SetActive(true);
}

// --- LeaderManager ---

void LeaderManager::OpenLeaderBoard() {
    // The panel is switched on before the card motion and the requests start. The listener is
    // added last and feeds the same ProcessData as the first request; as each list replaces all
    // rows, it doesn't matter which of the two answers first.
    gameObject().SetActive(true);
    if (bg) {
        cardmotion::Enter(engine(), *bg, *this, OPEN_SECONDS);
    }
    StartLeader();
    // A score written elsewhere shows while the panel is open.
    GameFirebaseConfig::Instance().ListenRanking(
        WhileAlive([this](int status, std::vector<LeaderConfig> list) { ProcessData(status, list); }));
}

void LeaderManager::OnDestroy() {
    // Exists is asked first, so that tearing down the panel doesn't call on a config object that
    // isn't there.
    if (GameFirebaseConfig::Exists()) GameFirebaseConfig::Instance().StopListening();
}

bool LeaderManager::IsOpen() const { return gameObject().ActiveSelf(); }

// Decides what the panel needs from the stored account and record. Each path either asks for the
// list directly or reaches it through a later step, such as SendScore after a successful save.
void LeaderManager::StartLeader() {
    ShowLoading(false);
    const PlayerAccount account = PlayerAccount::Stored();
    if (!account.SignedIn()) {
        ShowLogin(true);
        ShowMe(false);
        SendGetList();
        return;
    }
    ShowLogin(false);
    std::optional<LeaderConfig> me = GameFirebaseConfig::OwnRecord();
    if (!me) {
        ShowLoading(true);
        // ProcessFinishLogin looks up and creates the record by fbId, so it has to be set before
        // the request goes out.
        fbId = account.Id();
        Social().API("/me?fields=name", WhileAlive([this](const engine::SocialSdk::GraphResult& r) {
                         ProcessFinishLogin(r);
                     }));
        return;
    }
    ShowMe(true);
    // Kept before the next line overwrites it with the local best; the comparison below needs
    // both. With 120 stored and a best of 150, the row shows 150 and the record is sent; with 150
    // in both, only the list is fetched.
    const int storedScore = me->Score;
    me->Score = DataManager::GetBest();
    if (leaderMe) leaderMe->SetLeader(POSITION_UNKNOWN, *me);
    // A best made since the last upload goes up now; otherwise the table would keep the old one.
    if (me->Score > storedScore) {
        DataManager::SetMeLeader(*me);
        SendScore(*me);
        return;
    }
    SendGetList();
}

// The loading indicator switched on here is switched off by ProcessData, whatever the status.
void LeaderManager::SendGetList() {
    ShowLoading(true);
    GameFirebaseConfig::Instance().GetRankByScore(
        WhileAlive([this](int status, std::vector<LeaderConfig> list) { ProcessData(status, list); }));
}

// Rebuilds the list from nothing. A status of 0 or less counts as a failure: the old rows still
// go, but the "empty" text stays hidden and the own row keeps its last position, since nothing is
// known about the ranking.
void LeaderManager::ProcessData(int status, const std::vector<LeaderConfig>& list) {
    ShowLoading(false);
    if (!parentLeader) return;
    for (engine::GameObject* row : parentLeader->Children()) engine().Destroy(*row);
    float height = 0;
    if (status > 0 && leaderRowTemplate) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            LeaderItem& row = leaderRowTemplate(*parentLeader, static_cast<int>(i));
            row.SetLeader(static_cast<int>(i) + 1, list[i]);
        }
        // The scroll range follows the number of records: 12 rows of 100 make 1200. After a
        // failure it stays 0, so there is no empty stretch to scroll through.
        height = static_cast<float>(list.size()) * ROW_HEIGHT;
    }
    if (txtEmpty) txtEmpty->gameObject().SetActive(status > 0 && list.empty());
    // Found by the player's key, never by what a record says of itself; out of the list: "50+".
    if (status > 0 && leaderMe)
        leaderMe->ShowPosition(GameFirebaseConfig::PositionOf(list, PlayerAccount::Stored().Id()));
    if (scroll) {
        scroll->contentHeight = height;
        scroll->ScrollTo(0);
    }
}

std::size_t LeaderManager::RowCount() const {
    if (!parentLeader) return 0;
    std::size_t n = 0;
    // Rows that ProcessData has destroyed can still be among the children, so they are left out of
    // the count.
    for (engine::GameObject* row : parentLeader->Children())
        if (!row->IsDestroyed()) ++n;
    return n;
}

nlohmann::ordered_json LeaderManager::AutomationState() const {
    // Reads each object's own switch and takes null as not shown, so parts that were not built
    // report false.
    auto shown = [](const engine::GameObject* o) { return o && o->ActiveSelf(); };
    return {{"open", IsOpen()},
            {"rows", RowCount()},
            {"loading", shown(panelLoading)},
            {"login", buttonLogin && shown(&buttonLogin->gameObject())},
            {"me", leaderMe && shown(&leaderMe->gameObject())},
            {"empty", txtEmpty && shown(&txtEmpty->gameObject())},
            {"live", GameFirebaseConfig::Exists() && GameFirebaseConfig::Instance().Listening()}};
}

void LeaderManager::LoginFacebookClick() {
    SoundManager::Instance().PlaySound("click");
    const LanguageManager& lang = LanguageManager::Instance();
    // The sign-in panel gets its texts before the log-in starts, read anew on each click so they
    // match the current language.
    Social().SetPanelTexts({lang.GetData("txtSignInTitle"), lang.GetData("txtSignInHint"),
                            lang.GetData("txtSignInName"), lang.GetData("txtSignIn"), lang.GetData("txtCancel")});
    ShowLoading(true);
    Social().LogInWithReadPermissions(
        {"public_profile"}, WhileAlive([this](const engine::SocialSdk::LoginResult& r) { AuthCallback(r); }));
}

void LeaderManager::AuthCallback(const engine::SocialSdk::LoginResult& result) {
    const engine::SocialSdk::AccessToken* token = Social().CurrentAccessToken();
    // All three must hold: the log-in succeeded, a token is there, and the account accepted it. On
    // success the loading indicator stays on, because ProcessFinishLogin continues from here;
    // everything else falls through to the message below.
    if (result.loggedIn && token && PlayerAccount::SignIn(token->userId, token->tokenString)) {
        fbId = token->userId;
        Social().API("/me?fields=name", WhileAlive([this](const engine::SocialSdk::GraphResult& r) {
                         ProcessFinishLogin(r);
                     }));
        return;
    }
    ShowLoading(false);
    // The server's own words go to the log: the player is told in their language.
    if (!result.error.empty()) engine::Log::Warn("Log-in failed: " + result.error);
    const LanguageManager& lang = LanguageManager::Instance();
    // An error outweighs a cancel: a result with both is shown as a failure, and so is an account
    // that SignIn refused.
    const bool cancelled = result.cancelled && result.error.empty();
    engine().GetServices().dialog->Show(
        lang.GetData("txtMessage"),
        lang.GetData(cancelled ? "txtLoginCancelled" : "txtLoginFailed"),
        engine::MessageDialog::Buttons::Ok);
}

void LeaderManager::ProcessFinishLogin(const engine::SocialSdk::GraphResult& result) {
    if (!result.error.empty()) {
        engine::Log::Warn("Profile request failed: " + result.error);
        ShowLoading(false);
        // StartLeader may have hidden the button for a signed-in player, so it is brought back to
        // allow another try.
        ShowLogin(true);
        const LanguageManager& lang = LanguageManager::Instance();
        engine().GetServices().dialog->Show(lang.GetData("txtMessage"),
                                            lang.GetData("txtLoginFailed"),
                                            engine::MessageDialog::Buttons::Ok);
        return;
    }
    const int best = DataManager::GetBest();
    const nlohmann::json& answer = result.resultDictionary;
    std::string name;
    // An answer that is not an object, or a name that is missing or not text, ends as an empty
    // name rather than an error. A name with broken UTF-8 is cleared too; Initial then shows "?".
    if (answer.is_object()) name = engine::JsonRead::Text(answer.value("name", nlohmann::json())).value_or("");
    if (!engine::Utf8::IsValid(name)) name.clear();
    // The lookup answers later, so best and name are captured by value.
    GameFirebaseConfig::Instance().GetLeaderMe(
        fbId, WhileAlive([this, best, name](int status, std::optional<LeaderConfig> record) {
            ShowLoading(false);
            ShowLogin(false);
            ShowMe(true);
            if (status == 1 && record) {
                // The higher score wins on both sides. With 80 on the server and 120 here, the
                // record is raised to 120 and sent; with 200 on the server, the local best becomes
                // 200 below.
                if (record->Score < best) {
                    record->Score = best;
                    SendScore(*record);
                    DataManager::SetMeLeader(*record);
                    if (leaderMe) leaderMe->SetLeader(POSITION_UNKNOWN, *record);
                    return;
                }
                DataManager::SetBest(record->Score);
                DataManager::SetMeLeader(*record);
                if (leaderMe) leaderMe->SetLeader(POSITION_UNKNOWN, *record);
                // Nothing to write, but the list is still shown, with the player's place in it.
                SendGetList();
                return;
            }
            LeaderConfig created =
                LeaderConfig::Create(fbId, name, VantroGame::VantroExecute::Instance().CountyCode);
            // SendScore passes over a record below the local best, so the score has to be in place
            // before that call.
            created.Score = best;
            DataManager::SetMeLeader(created);
            if (leaderMe) leaderMe->SetLeader(POSITION_UNKNOWN, created);
            SendScore(created);
        }));
}

// Takes its own copy of the record. A score below the local best is not written and only the list
// is fetched; an equal one goes through, as callers have just set it to the best. After a save the
// list is fetched again only on success, so that it includes the new score.
void LeaderManager::SendScore(LeaderConfig record) {
    if (record.Score < DataManager::GetBest()) {
        SendGetList();
        return;
    }
    ShowLoading(true);
    GameFirebaseConfig::Instance().SaveScore(record, WhileAlive([this](int status) {
                                                 ShowLoading(false);
                                                 if (status > 0) SendGetList();
                                             }));
}

void LeaderManager::CloseLeaderBoard() {
    if (bg && cardmotion::Leaving(*bg)) return;  // a second tap while it shrinks
    SoundManager::Instance().PlaySound("click");
    // Listening ends before the motion starts, so live updates don't rebuild the rows of a
    // shrinking card.
    GameFirebaseConfig::Instance().StopListening();
    if (!bg) {
        gameObject().SetActive(false);
        return;
    }
    // The panel is switched off only when the motion has ended; until then IsOpen stays true.
    cardmotion::Leave(engine(), *bg, *this, OPEN_SECONDS).OnComplete([this] {
        gameObject().SetActive(false);
    });
}

// The log-in button comes first and only while it is shown, so the keyboard can't land on a hidden
// one.
std::vector<engine::Button*> LeaderManager::Buttons() const {
    std::vector<engine::Button*> list;
    if (buttonLogin && buttonLogin->gameObject().ActiveSelf()) list.push_back(buttonLogin);
    if (buttonClose) list.push_back(buttonClose);
    return list;
}

void LeaderManager::ShowLoading(bool shown) {
    if (panelLoading) panelLoading->SetActive(shown);
}

void LeaderManager::ShowLogin(bool shown) {
    if (buttonLogin) buttonLogin->gameObject().SetActive(shown);
    if (txtLoginHint) txtLoginHint->gameObject().SetActive(shown);
    // Without the button the list takes its place.
    const float height = shown ? listHeightWithLogin : listHeightAlone;
    // The top edge stays put and only the bottom moves. With the top at 270, a height of 640
    // centres the view at -50 and one of 780 at -120. A height of 0 means the builder set none,
    // and the view is left alone. The indicator moves along to stay in the middle, and the offset
    // is applied again for the new height.
    if (scroll && height > 0 && scroll->size.y != height) {
        scroll->size.y = height;
        scroll->gameObject().SetLocalPosition({0, listTop - height / 2, 0});
        if (panelLoading) panelLoading->SetLocalPosition({0, listTop - height / 2, 0});
        scroll->ScrollTo(scroll->Offset());
    }
}

void LeaderManager::ShowMe(bool shown) {
    if (leaderMe) leaderMe->gameObject().SetActive(shown);
}
