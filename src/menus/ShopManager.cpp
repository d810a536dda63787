/*
 * Runs the shop card from opening to payout: BuyClick asks the question, a yes leads to
 * WatchVideo, and the ad callback pays the diamonds and hides the loading indicator. Since a
 * dialog or a video can outlast the shop, the callbacks look the shop up again instead of holding
 * a pointer to it. A routine beside the callback takes the indicator down when no answer comes.
 */
#include "menus/ShopManager.h"

#include "ads/VantroAdsManager.h"
#include "audio/SoundManager.h"
#include "core/DataManager.h"
#include "core/FormatNumber.h"
#include "localisation/LanguageManager.h"
#include "platform/engine/Engine.h"
#include "platform/render/CardMotion.h"
#include "platform/render/Renderable.h"
#include "platform/services/MessageDialog.h"
#include "platform/services/Services.h"

using VantroGame::SoundManager;

void ItemsManager::BuyClick() {
    SoundManager::Instance().PlaySound("click");
    // Just a negative index has something to sell; other items give the click sound and stop.
    if (index >= 0) return;
    const LanguageManager& lang = LanguageManager::Instance();
    engine().GetServices().dialog->Show(
        lang.GetData("txtMessage"),
        LanguageManager::WithNumber(ShopManager::VIDEO_REWARD)(
            lang.GetData("txtShopVideoQuestion")),
        engine::MessageDialog::Buttons::OkCancel,
        [] {
            if (ShopManager::Exists()) ShopManager::Instance().WatchVideo();
        },
        [] {});
}

void ShopManager::OpenShop() {
    SoundManager::Instance().PlaySound("click");
    gameObject().SetActive(true);
    ShowLoading(false);
    if (!bg) return;
    bg->SetActive(true);
    cardmotion::Enter(engine(), *bg, *this, OPEN_SECONDS);
}

void ShopManager::CloseShop() {
    if (bg && cardmotion::Leaving(*bg)) return;  // a second tap while it shrinks
    SoundManager::Instance().PlaySound("click");
    if (!bg) {
        gameObject().SetActive(false);
        return;
    }
    // The panel stays active until the card has shrunk, or the animation would not be seen.
    cardmotion::Leave(engine(), *bg, *this, OPEN_SECONDS).OnComplete([this] {
        gameObject().SetActive(false);
    });
}

void ShopManager::Update() {
    const int coin = DataManager::GetCoin();
    // The balance starts at -1, so a first balance of 0 is still written; after that the text is
    // rebuilt on a change.
    if (coin == shownBalance || !txtBalance) return;
    shownBalance = coin;
    txtBalance->text = FormatNumber(coin);
}

void ShopManager::ShowLoading(bool isShown) {
    if (imgLoading) imgLoading->SetActive(isShown);
}

bool ShopManager::IsOpen() const {
    return gameObject().ActiveSelf();
}

void ShopManager::WatchVideo() {
    // Must precede the routine, which ends as soon as it finds the indicator hidden.
    ShowLoading(true);
    StartRoutine(HideLoadingWhenAnswered());
    VantroGame::VantroAdsManager::Instance().ShowVideoReward([](bool earned) {
        // Paid before the shop is looked up, so a player whose shop has gone meanwhile still gets
        // the reward.
        if (earned) VantroGame::VantroAdsManager::Instance().ProcessRewardDiamond(VIDEO_REWARD);
        if (!ShopManager::Exists()) return;
        ShopManager& shop = ShopManager::Instance();
        shop.ShowLoading(false);
        if (shop.onDiamondsChanged) shop.onDiamondsChanged();
    });
}

// The networks do not always answer (no video, a skipped one): the indicator goes once a dialog
// speaks instead, once the video has come and gone, or after a few seconds with no video at all.
engine::Routine ShopManager::HideLoadingWhenAnswered() {
    bool videoSeen = false;
    // Counts real seconds, so a stopped game clock does not hold it up. A video seen at 2 s and
    // closed at 30 s keeps the loop going past 3 s until the overlay is gone.
    for (double waited = 0; waited < 3 || videoSeen;
         waited += engine().Time().UnscaledDeltaTime()) {
        co_await engine::NextFrame{};
        if (!imgLoading || !imgLoading->ActiveSelf()) co_return;
        const engine::MessageDialog* dialog = engine().GetServices().dialog;
        const bool videoUp = engine().Find("VideoOverlay") != nullptr;
        if ((dialog && dialog->Current()) || (videoSeen && !videoUp)) break;
        videoSeen = videoSeen || videoUp;
    }
    ShowLoading(false);
}
