#include "menus/HomeScene.h"

#include "ads/VantroAdsManager.h"
#include "platform/engine/Engine.h"
#include "platform/render/Canvas.h"
#include "platform/render/Renderable.h"
#include "platform/render/UiBuild.h"

using engine::Canvas;
using engine::Color;
using engine::Vec2;

namespace {
// Sets up the rewarded videos each time the home screen starts.
class HomeVideoSetup : public engine::Component {
protected:
    void Start() override { VantroGame::VantroAdsManager::Instance().setup(); }
};

}  // namespace

void BuildHomeScene(engine::Engine& e) {
    auto& root = e.CreateObject("HomeCanvas");
    root.AddComponent<Canvas>();
    root.AddComponent<HomeVideoSetup>();

    engine::ui::AddSprite(e, &root, "Background", "bg_gradient", {0, 0, 0}, {720, 1280});
    engine::ui::AddSprite(e, &root, "GlowTop", "bg_glow", {-160, 380, 0}, {760, 760}, Color{0.55f, 0.5f, 1.0f, 0.22f});
    engine::ui::AddSprite(e, &root, "GlowBottom", "bg_glow", {220, -420, 0}, {640, 640}, Color{0.4f, 0.7f, 1.0f, 0.14f});

    auto& logo = engine::ui::AddSprite(e, &root, "Logo", "logo_block", Canvas::FromTopLeft(360, 380), {300, 300});
    e.Tweens().Scale(logo, {1.04f, 1.04f, 1}, 1.6).SetEase(engine::Ease::InOutSine).SetLoops(-1, engine::LoopType::Yoyo);

    auto& title = e.CreateObject("TitleLabel", &root);
    title.SetLocalPosition(Canvas::FromTopLeft(360, 600));
    auto& t = title.AddComponent<engine::Text>();
    t.text = "Grainfit";
    t.fontSize = 104;
    t.box = {640, 130};
    t.color = Color::Rgb255(255, 244, 222);
    t.shadow = Color{0.05f, 0.02f, 0.2f, 0.55f};
}
