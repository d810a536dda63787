// What the board screen adds to the game's moments: the landing preview of a held piece, and a
// clear's flash, bursts, banner, board pulse and flying diamonds. Everything moves by game time in
// Update, so a stopped clock stops it; all of a clear but its banner is gone when the clear's half
// second ends, and the banner stays a little longer so the word can be read.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "board/GameGrainfit.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace engine {
class GameObject;
class Sprite;
class Text;
}  // namespace engine

class BoardEffects : public engine::Component {
public:
    GameGrainfit* game = nullptr;
    engine::GameObject* flyLayer = nullptr;  // a canvas object above the HUD, for flying diamonds
    engine::Vec3 diamondTarget;              // where flying diamonds land, in that canvas
    engine::GameObject* diamondCounter = nullptr;  // a clear's diamonds fly only while it shows
    std::function<void()> onDiamondArrived;  // one call per diamond that reached the counter

    engine::GameObject* boardPanel = nullptr;  // the board's panel, whose edge a big clear lights

    static constexpr float BANNER_FROM_LINES = 2;
    static constexpr float BANNER_SECONDS = 0.9f;  // from the clear's start to the banner gone
    static constexpr int PULSE_FROM_LINES = 3;
    static constexpr float PULSE_SECONDS = 0.36f;
    static constexpr float SCREEN_HALF_WIDTH = 3.6f, SCREEN_HALF_HEIGHT = 6.4f;  // world units
    static constexpr float SCREEN_MARGIN = 0.24f;  // what a floating number or banner keeps from the edge

    // The x (or y) nearest to `at` where something `half` wide (or tall) either side stays on
    // screen with the margin.
    static float InsideScreen(float at, float half);
    static float InsideScreenY(float at, float half);

    // The landing cells as bright outlines and the lines the drop would complete lit; nothing when
    // `landing` is empty.
    void ShowPreview(const GameGrainfit::Cells& landing, const BoardRules::Lines& completes);
    void PlayClear(const GameGrainfit::Clear& clear);
    // `count` diamonds fly from `from` to `to` (canvas units), starting `delay` seconds from now,
    // each `seconds` long; `arrived` runs once per diamond that lands.
    void FlyDiamonds(engine::Vec3 from, engine::Vec3 to, int count, float delay, float seconds,
                     std::function<void()> arrived);
    // A panel's balance after a watched video paid `diamonds`: up to ten fly from `from` to `to`,
    // and `shown` and `label` count up to the stored balance as they land; at once without effects.
    static void PayOut(BoardEffects* effects, engine::GameObject* from, engine::GameObject* to, engine::Text* label,
                       int& shown, int diamonds);
    // Something of a clear or a flight is still on screen.
    bool Busy() const;
    static engine::Vec2 BannerRibbonSize();  // the ribbon's size at scale 1, world units
    int ParticleCount() const;
    // The banner's word key for a clear's sound; empty for a one-line clear.
    static std::string WordKey(std::string_view sound);
    engine::Vec3 ClearCentre(const GameGrainfit::Clear& clear) const;
    float BannerHeight(const GameGrainfit::Clear& clear) const;  // world y of the clear's banner
    // An object's place in the units of the canvas it is drawn in (the canvas sits at its origin).
    static engine::Vec3 CanvasPosition(const engine::GameObject& o);

protected:
    void Awake() override;
    void Update() override;

private:
    struct Particle {
        engine::GameObject* o;
        engine::Sprite* s;
        engine::Vec2 pos, vel;
        float delay, age, life, size, spin;
        engine::Color color;
    };
    struct Flash {
        engine::GameObject* o;
        engine::Sprite* s;
        float age, life, alpha, grow;
        engine::Vec2 size;
    };
    struct Flight {
        engine::GameObject* o;
        engine::Vec3 from, to, bend;
        float delay, age, life;
        std::function<void()> arrived;
    };

    engine::GameObject& Pooled(std::vector<engine::GameObject*>& pool, std::size_t& used, const char* name,
                               const char* sprite, int order, engine::GameObject* parent);
    void AddFlash(engine::Vec3 at, engine::Vec2 size, const char* sprite, float alpha, float life, float grow);
    void StartBanner(const GameGrainfit::Clear& clear);
    void StepBanner(float dt);
    void StartPulse();
    void StepPulse(float dt);

    engine::GameObject* root = nullptr;
    engine::GameObject* previewRoot = nullptr;
    std::vector<engine::GameObject*> outlines, highlights, squareHighlights, flashPool, particlePool, flightPool;
    std::size_t outlinesUsed = 0, highlightsUsed = 0, squaresUsed = 0;
    std::vector<Particle> particles;
    std::vector<Flash> flashes;
    std::vector<Flight> flights;
    engine::GameObject* banner = nullptr;
    engine::Sprite* bannerRibbon = nullptr;
    engine::Text* bannerText = nullptr;
    float bannerAge = -1, bannerScale = 1;
    int bannerLines = 0;
    float bannerY = 1;
    float pulseAge = -1;
    std::vector<engine::GameObject*> pulseBars;  // along the panel's edges: top, bottom, left, right
    bool previewOn = false;
    unsigned seed = 1;  // the bursts' own sequence, apart from the game's random numbers
};
