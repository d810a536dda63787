#include "board_screens/BoardEffects.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "board/CellModel.h"
#include "board/ClearMotion.h"
#include "core/DataManager.h"
#include "core/FormatNumber.h"
#include "localisation/LanguageManager.h"
#include "platform/engine/Easing.h"
#include "platform/engine/Engine.h"
#include "platform/render/Canvas.h"
#include "platform/render/UiBuild.h"
#include "platform/render/Renderable.h"

using engine::Color;
using engine::Ease;
using engine::Evaluate;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

namespace {
// Drawing orders in the world: over the placed cells (1, 2) and the held piece (2, 3).
constexpr int FLASH_ORDER = 12;
constexpr int PARTICLE_ORDER = 14;
constexpr int HIGHLIGHT_ORDER = 10;
constexpr int OUTLINE_ORDER = 40;
constexpr int BANNER_ORDER = 50;
constexpr int PULSE_ORDER = -7;  // over the board's panel and slots, under every block

constexpr float BOARD_SPAN = 6.3f;  // world units across the nine cells
// Seconds a completed line glows: one bright picture per line, fading. Short, since a big
// see-through picture costs its whole area every frame on the software renderer.
constexpr float GLOW_FLASH = 0.2f;
constexpr int GLOW_UP_TO_LINES = 3;
constexpr Color PLAIN_BLOCK = Color{0.97f, 0.91f, 0.80f, 1};
constexpr Color SPARK = Color{1.0f, 0.93f, 0.62f, 1};  // warm gold, bright on the blocks and the board

Color Brighter(Color c, float t) { return {c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, c.a}; }

Color WordColour(std::string_view sound) {
    if (sound == "Nice") return Color::Rgb255(86, 150, 246);
    if (sound == "Good") return Color::Rgb255(64, 190, 118);
    if (sound == "Great") return Color::Rgb255(246, 150, 60);
    if (sound == "Super") return Color::Rgb255(168, 104, 240);
    if (sound == "Fantastic") return Color::Rgb255(238, 92, 110);
    return Color::Rgb255(250, 176, 40);
}

GameObject& Make(engine::Engine& e, GameObject* parent, const char* name, const char* sprite, int order) {
    GameObject& o = e.CreateObject(name, parent);
    auto& s = o.AddComponent<engine::Sprite>(sprite);
    s.sortingOrder = order;
    return o;
}
}  // namespace

std::string BoardEffects::WordKey(std::string_view sound) {
    if (sound == "Nice") return "txtNice";
    if (sound == "Good") return "txtGood";
    if (sound == "Great") return "txtGreat";
    if (sound == "Super") return "txtSuper";
    if (sound == "Fantastic") return "txtFantastic";
    if (sound == "You_have_got_it") return "txtYouGotIt";
    return "";
}

void BoardEffects::Awake() {
    engine::Engine& e = engine();
    root = &e.CreateObject("BoardEffects");
    previewRoot = &e.CreateObject("Preview", root);
    banner = &e.CreateObject("ClearBanner", root);
    banner->SetPosition({0.02f, 1.0f, -3});
    GameObject& ribbon = Make(e, banner, "ClearBannerRibbon", "ribbon", BANNER_ORDER);
    bannerRibbon = ribbon.GetComponent<engine::Sprite>();
    bannerRibbon->size = BannerRibbonSize();
    // The ribbon is the word's background, so a drop shadow reads: a rim of copies would cost
    // their whole area again every frame the banner moves.
    bannerText = &engine::ui::AddLabel(e, banner, "ClearBannerText", "", {0, 0.1f, 0}, 0.62f, {3.6f, 0.8f});
    bannerText->sortingOrder = BANNER_ORDER + 1;
    bannerText->shadow = Color{0.12f, 0.03f, 0.22f, 0.75f};
    banner->SetActive(false);
}

GameObject& BoardEffects::Pooled(std::vector<GameObject*>& pool, std::size_t& used, const char* name, const char* sprite,
                                 int order, GameObject* parent) {
    if (used == pool.size()) pool.push_back(&Make(engine(), parent, name, sprite, order));
    GameObject& o = *pool[used++];
    o.SetActive(true);
    return o;
}

// ---------------------------------------------------------------- preview

void BoardEffects::ShowPreview(const GameGrainfit::Cells& landing, const BoardRules::Lines& completes) {
    for (GameObject* o : outlines) o->SetActive(false);
    for (GameObject* o : highlights) o->SetActive(false);
    for (GameObject* o : squareHighlights) o->SetActive(false);
    outlinesUsed = highlightsUsed = squaresUsed = 0;
    previewOn = !landing.empty();
    if (!previewOn || !game) return;
    for (const auto& [x, y] : landing) {
        GameObject& o = Pooled(outlines, outlinesUsed, "PreviewOutline", "cell_outline", OUTLINE_ORDER, previewRoot);
        const Vec3 c = game->CellCenter(x, y);
        o.SetPosition({c.x, c.y, -2.5f});
        auto* s = o.GetComponent<engine::Sprite>();
        s->size = Vec2{0.78f, 0.78f};
        s->color = Color::White();
    }
    const Vec3 mid = game->CellCenter(4, 4);
    auto bar = [&](Vec3 at, bool upright) {
        GameObject& o = Pooled(highlights, highlightsUsed, "PreviewLine", "line_marker", HIGHLIGHT_ORDER, previewRoot);
        o.SetPosition({at.x, at.y, -0.5f});
        auto* s = o.GetComponent<engine::Sprite>();
        s->SetSprite(upright ? "line_marker_v" : "line_marker");
        s->size = upright ? Vec2{0.84f, BOARD_SPAN + 0.3f} : Vec2{BOARD_SPAN + 0.3f, 0.84f};
        s->color = Color::White(0.7f);
    };
    for (int y : completes.rows) bar({mid.x, game->CellCenter(0, y).y, 0}, false);
    for (int x : completes.cols) bar({game->CellCenter(x, 0).x, mid.y, 0}, true);
    for (int s : completes.squares) {
        GameObject& o = Pooled(squareHighlights, squaresUsed, "PreviewSquare", "square_marker", HIGHLIGHT_ORDER, previewRoot);
        const Vec3 c = game->CellCenter(3 * (s / 3) + 1, 3 * (s % 3) + 1);
        o.SetPosition({c.x, c.y, -0.5f});
        auto* sp = o.GetComponent<engine::Sprite>();
        sp->size = Vec2{2.4f, 2.4f};
        sp->color = Color::White(0.75f);
    }
}

// ---------------------------------------------------------------- clear

float BoardEffects::BannerHeight(const GameGrainfit::Clear& clear) const {
    return std::clamp(ClearCentre(clear).y, -1.25f, 3.25f);
}

Vec3 BoardEffects::ClearCentre(const GameGrainfit::Clear& clear) const {
    if (!game || clear.cells.empty()) return {0, 1, 0};
    Vec3 sum{0, 0, 0};
    for (const auto& c : clear.cells) sum += game->CellCenter(c.x, c.y);
    const float n = static_cast<float>(clear.cells.size());
    return {sum.x / n, sum.y / n, 0};
}

void BoardEffects::AddFlash(Vec3 at, Vec2 size, const char* sprite, float alpha, float life, float grow) {
    std::size_t used = 0;
    // Flashes share one pool; take the first one that is not showing.
    GameObject* o = nullptr;
    for (GameObject* f : flashPool)
        if (!f->ActiveSelf() && std::string_view(f->GetComponent<engine::Sprite>()->spriteName) == sprite) {
            o = f;
            break;
        }
    if (!o) {
        used = flashPool.size();
        o = &Pooled(flashPool, used, "ClearFlash", sprite, FLASH_ORDER, root);
    }
    o->SetActive(true);
    o->SetPosition({at.x, at.y, -1});
    o->SetLocalScale({1, 1, 1});
    auto* s = o->GetComponent<engine::Sprite>();
    s->size = size;
    s->color = Color::White(alpha);
    flashes.push_back({o, s, 0, life, alpha, grow, size});
}

void BoardEffects::PlayClear(const GameGrainfit::Clear& clear) {
    if (!game || clear.cells.empty()) return;
    const Vec3 mid = game->CellCenter(4, 4);
    // The flash: the blocks light up as they swell (the board does that); small clears also get a
    // glow along each line, which big ones leave out to stay inside the frame budget.
    const bool glow = clear.lines.Count() <= GLOW_UP_TO_LINES;
    for (int y : glow ? clear.lines.rows : std::vector<int>{}) {
        const Vec3 at{mid.x, game->CellCenter(0, y).y, 0};
        AddFlash(at, {BOARD_SPAN + 0.2f, 0.78f}, "line_marker", 1, GLOW_FLASH, 0);
    }
    for (int x : glow ? clear.lines.cols : std::vector<int>{}) {
        const Vec3 at{game->CellCenter(x, 0).x, mid.y, 0};
        AddFlash(at, {0.78f, BOARD_SPAN + 0.2f}, "line_marker_v", 1, GLOW_FLASH, 0);
    }
    for (int s : glow ? clear.lines.squares : std::vector<int>{}) {
        // A square that completed lines already light all over needs no flash of its own; a big
        // see-through picture costs its whole area each frame.
        const int gx = 3 * (s / 3), gy = 3 * (s % 3);
        const auto covers = [](const std::vector<int>& lines, int from) {
            return std::count_if(lines.begin(), lines.end(), [from](int v) { return v >= from && v < from + 3; }) == 3;
        };
        if (covers(clear.lines.cols, gx) || covers(clear.lines.rows, gy)) continue;
        const Vec3 at = game->CellCenter(gx + 1, gy + 1);
        AddFlash(at, {2.3f, 2.3f}, "square_marker", 1, GLOW_FLASH, 0);
    }

    // A burst per cell in the block's own colour, each leaving as its cell starts to go.
    GameGrainfit::Cells positions;
    for (const auto& c : clear.cells) positions.push_back({c.x, c.y});
    const float farthest = ClearMotion::Farthest(positions, clear.placed);
    const Vec3 centre = ClearCentre(clear);
    auto rnd = [this] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f;
    };
    const int perCell = clear.cells.size() > 30 ? 1 : 2;
    for (const auto& c : clear.cells) {
        const Vec3 at = game->CellCenter(c.x, c.y);
        // The burst leaves as the cell stops swelling and starts to go.
        const float start = (ClearMotion::StartOf(c.x, c.y, clear.placed, farthest) +
                             ClearMotion::SWELL * (1 - ClearMotion::STAGGER)) * ClearMotion::DURATION;
        const Color base = c.number > 0 ? CellModel::ColorForNumber(c.number) : PLAIN_BLOCK;
        // Bursts run along the cell's own cleared line and stay inside the cleared bands, which are
        // repainted anyway while their cells shrink: a burst over the still board costs its area
        // times every layer under it, each frame.
        const bool inRow = std::find(clear.lines.rows.begin(), clear.lines.rows.end(), c.y) != clear.lines.rows.end();
        const bool inCol = std::find(clear.lines.cols.begin(), clear.lines.cols.end(), c.x) != clear.lines.cols.end();
        (void)centre;
        for (int k = 0; k < perCell; ++k) {
            GameObject* o = nullptr;
            for (GameObject* p : particlePool)
                if (!p->ActiveSelf()) {
                    o = p;
                    break;
                }
            if (!o) {
                std::size_t used = particlePool.size();
                o = &Pooled(particlePool, used, "ClearParticle", "spark", PARTICLE_ORDER, root);
            }
            o->SetActive(true);  // taken, but unseen until its burst begins
            const float sign = rnd() < 0.5f ? -1.0f : 1.0f;
            const float along = sign * (0.8f + 1.6f * rnd());
            const float across = (rnd() - 0.5f) * 0.5f;
            Vec2 vel;
            if (inRow && (!inCol || k % 2 == 0))
                vel = {along, across};
            else if (inCol)
                vel = {across, along};
            else  // a square only: a small spray inside it
                vel = {(rnd() - 0.5f) * 1.4f, (rnd() - 0.5f) * 1.4f};
            const float delay = start + 0.03f * rnd();
            // Gone before the clear ends, wherever in it the burst began.
            const float life = std::min(0.4f, ClearMotion::DURATION - 0.02f - delay);
            auto* s = o->GetComponent<engine::Sprite>();
            s->SetSprite(k == 0 ? "spark" : "circle_soft");
            s->color.a = 0;
            particles.push_back({o, s, {at.x + (rnd() - 0.5f) * 0.3f, at.y + (rnd() - 0.5f) * 0.3f}, vel, delay, 0,
                                 std::max(0.05f, life), (k == 0 ? 0.36f : 0.26f) * (0.7f + 0.6f * rnd()),
                                 (rnd() - 0.5f) * 720, k == 0 ? SPARK : Brighter(base, 0.3f)});
        }
    }
    if (clear.lines.Count() >= BANNER_FROM_LINES) StartBanner(clear);
    if (clear.lines.Count() >= PULSE_FROM_LINES) StartPulse();

    // The diamonds the clear collects fly to the counter, all landing inside the clear.
    if (diamondCounter && !diamondCounter->ActiveInHierarchy()) return;
    int diamonds = 0;
    for (const auto& c : clear.cells) {
        if (!c.diamond && !c.hit) continue;
        const Vec3 at = game->CellCenter(c.x, c.y);
        const float stagger = std::min(0.03f, 0.12f / static_cast<float>(std::max(1, diamonds)));
        FlyDiamonds({at.x * 100, at.y * 100, 0}, diamondTarget, 1, 0.06f + stagger * static_cast<float>(diamonds), 0.3f,
                    onDiamondArrived);
        ++diamonds;
    }
}

Vec2 BoardEffects::BannerRibbonSize() { return {5.4f, 1.06f}; }

float BoardEffects::InsideScreen(float at, float half) {
    const float room = std::max(0.0f, SCREEN_HALF_WIDTH - SCREEN_MARGIN - half);
    return std::clamp(at, -room, room);
}

float BoardEffects::InsideScreenY(float at, float half) {
    const float room = std::max(0.0f, SCREEN_HALF_HEIGHT - SCREEN_MARGIN - half);
    return std::clamp(at, -room, room);
}

void BoardEffects::StartBanner(const GameGrainfit::Clear& clear) {
    const std::string key = WordKey(clear.word);
    if (key.empty() || !banner) return;
    bannerText->text = LanguageManager::Instance().GetData(key);
    bannerRibbon->color = WordColour(clear.word);
    // A bigger clear gets a bigger banner: from about two thirds of the screen's width for two
    // lines to nearly all of it for seven.
    bannerScale = 0.86f + 0.06f * static_cast<float>(std::min(clear.lines.Count(), 7) - 2);
    bannerAge = 0;
    bannerLines = clear.lines.Count();
    // Over the clear itself, whose area is redrawn anyway, and never hanging off the board.
    bannerY = BannerHeight(clear);
    banner->SetActive(true);
    StepBanner(0);
}

void BoardEffects::StepBanner(float dt) {
    if (bannerAge < 0 || !banner) return;
    bannerAge += dt;
    const float t = bannerAge;
    if (t >= BANNER_SECONDS) {
        banner->SetActive(false);
        bannerAge = -1;
        return;
    }
    // A punch in past its size, a still hold while the word is read, then a punch out: it swells
    // and rises as it fades. The hold does not move, so it costs nothing to keep on screen.
    constexpr float IN = 0.16f, OUT = 0.18f;
    float scale = 1, alpha = 1, rise = 0;
    if (t < IN) {
        const float q = t / IN;
        scale = 0.3f + 0.7f * Evaluate(Ease::OutBack, q);
        alpha = std::min(1.0f, q * 2.5f);
    } else if (t > BANNER_SECONDS - OUT) {
        const float q = (t - (BANNER_SECONDS - OUT)) / OUT;
        scale = 1 + 0.14f * Evaluate(Ease::OutQuad, q);
        alpha = 1 - Evaluate(Ease::InQuad, q);
        rise = 0.2f * Evaluate(Ease::OutQuad, q);
    }
    const Vec2 shake = ClearMotion::ShakeAt(t / ClearMotion::DURATION, bannerLines);
    // However big the clear, the ribbon keeps the screen's margin.
    const Vec2 ribbon = BannerRibbonSize();
    const float widest = (SCREEN_HALF_WIDTH - SCREEN_MARGIN - 0.02f - std::fabs(shake.x)) * 2 / ribbon.x;
    const float s = std::min(scale * bannerScale, widest);
    const float y = InsideScreenY(bannerY + rise + shake.y, ribbon.y * s / 2);
    banner->SetPosition({0.02f + shake.x, y, -3});
    banner->SetLocalScale({s, s, 1});
    bannerRibbon->color.a = alpha;
    bannerText->color.a = alpha;
}

// A glow runs out from the board's edge and fades: the whole board is felt to pulse, while only
// thin strips outside it are repainted (the board itself changing would repaint all of it).
void BoardEffects::StepPulse(float dt) {
    if (pulseAge < 0 || pulseBars.size() != 4 || !boardPanel) return;
    pulseAge += dt;
    const float q = std::min(1.0f, pulseAge / PULSE_SECONDS);
    const Vec3 c = boardPanel->Position();
    const auto* panel = boardPanel->GetComponent<engine::Sprite>();
    const Vec2 half = (panel && panel->size ? *panel->size : Vec2{6.62f, 6.62f}) * 0.5f;
    const float out = 0.02f + 0.08f * Evaluate(Ease::OutQuad, q);  // the glow's middle, past the edge
    const float thick = 0.2f + 0.06f * q;
    const float alpha = q >= 1 ? 0 : 0.95f * std::sin(3.14159265f * std::sqrt(q));
    const Vec3 at[4] = {{c.x, c.y + half.y + out, -0.4f},
                        {c.x, c.y - half.y - out, -0.4f},
                        {c.x - half.x - out, c.y, -0.4f},
                        {c.x + half.x + out, c.y, -0.4f}};
    for (int i = 0; i < 4; ++i) {
        GameObject* o = pulseBars[static_cast<std::size_t>(i)];
        o->SetActive(q < 1);
        o->SetPosition(at[i]);
        auto* s = o->GetComponent<engine::Sprite>();
        const float along = 2 * (i < 2 ? half.x : half.y) + 2 * out;
        s->size = i < 2 ? Vec2{along, thick} : Vec2{thick, along};
        s->color = SPARK.WithAlpha(alpha);
    }
    if (q >= 1) pulseAge = -1;
}

void BoardEffects::StartPulse() {
    if (!boardPanel) return;
    if (pulseBars.empty())
        for (int i = 0; i < 4; ++i)
            pulseBars.push_back(&Make(engine(), root, "BoardPulse", i < 2 ? "line_marker" : "line_marker_v", PULSE_ORDER));
    pulseAge = 0;
    StepPulse(0);
}

// ---------------------------------------------------------------- flights

void BoardEffects::FlyDiamonds(Vec3 from, Vec3 to, int count, float delay, float seconds, std::function<void()> arrived) {
    if (!flyLayer) return;
    for (int i = 0; i < count; ++i) {
        GameObject* o = nullptr;
        for (GameObject* f : flightPool)
            if (!f->ActiveSelf()) {
                o = f;
                break;
            }
        if (!o) {
            std::size_t used = flightPool.size();
            o = &Pooled(flightPool, used, "FlyingDiamond", "diamond_big", 0, flyLayer);
            o->GetComponent<engine::Sprite>()->size = Vec2{46, 46};
        }
        o->SetActive(true);  // taken, but unseen until it sets off
        o->GetComponent<engine::Sprite>()->color.a = 0;
        o->SetLocalPosition(from);
        // Each one bows out to the side a little differently, so a handful reads as a stream.
        const float side = (i % 2 ? -1.0f : 1.0f) * (60 + 25.0f * static_cast<float>(i % 3));
        flights.push_back({o, from, to, {side, 140, 0}, delay + 0.05f * static_cast<float>(i), 0, seconds, arrived});
    }
}

// ---------------------------------------------------------------- per frame

void BoardEffects::Update() {
    const float dt = DeltaTime();
    if (dt <= 0) return;  // a stopped clock stops every motion here
    for (Flash& f : flashes) {
        f.age += dt;
        const float q = std::min(1.0f, f.age / f.life);
        f.s->color.a = f.alpha * (1 - Evaluate(Ease::OutQuad, q));
        const float g = 1 + f.grow * Evaluate(Ease::OutQuad, q);
        f.o->SetLocalScale({1 + (g - 1) * 0.3f, g, 1});
        if (q >= 1) f.o->SetActive(false);
    }
    std::erase_if(flashes, [](const Flash& f) { return f.age >= f.life; });

    for (Particle& p : particles) {
        if (p.delay > 0) {
            p.delay -= dt;
            if (p.delay > 0) continue;
        }
        p.age += dt;
        const float q = std::min(1.0f, p.age / p.life);
        p.vel = p.vel * std::max(0.0f, 1 - 2.2f * dt);  // they spend themselves quickly
        p.pos.x += p.vel.x * dt;
        p.pos.y += p.vel.y * dt;
        p.o->SetPosition({p.pos.x, p.pos.y, -1.5f});
        // Upright: a turned picture takes the slow path of the software renderer.
        const float size = p.size * (1 - 0.6f * q);
        p.s->size = Vec2{size, size};
        p.s->color = p.color.WithAlpha(1 - Evaluate(Ease::InQuad, q));
        if (q >= 1) p.o->SetActive(false);
    }
    std::erase_if(particles, [](const Particle& p) { return p.delay <= 0 && p.age >= p.life; });

    StepBanner(dt);
    StepPulse(dt);

    std::vector<std::function<void()>> landed;
    for (Flight& f : flights) {
        if (f.delay > 0) {
            f.delay -= dt;
            if (f.delay > 0) continue;
            f.o->GetComponent<engine::Sprite>()->color.a = 1;
        }
        f.age += dt;
        const float q = std::min(1.0f, f.age / f.life);
        const float t = Evaluate(Ease::InOutSine, q);
        // A quadratic arc through a point bowed out from the straight way.
        const Vec3 mid = (f.from + f.to) * 0.5f + f.bend;
        const Vec3 a = engine::Lerp(f.from, mid, t), b = engine::Lerp(mid, f.to, t);
        f.o->SetLocalPosition(engine::Lerp(a, b, t));
        const float s = 1 + 0.35f * std::sin(3.14159265f * q);
        f.o->SetLocalScale({s, s, 1});
        if (q >= 1) {
            f.o->SetActive(false);
            if (f.arrived) landed.push_back(f.arrived);
        }
    }
    std::erase_if(flights, [](const Flight& f) { return f.delay <= 0 && f.age >= f.life; });
    // Called once the list is settled, so a callback may start new flights.
    for (const auto& call : landed) call();
    if (Busy()) engine().WakeIn(0);
}

Vec3 BoardEffects::CanvasPosition(const GameObject& o) {
    Vec3 p{0, 0, 0};
    for (const GameObject* at = &o; at && !at->GetComponent<engine::Canvas>(); at = at->Parent()) p += at->LocalPosition();
    return p;
}

bool BoardEffects::Busy() const {
    return !flashes.empty() || !particles.empty() || !flights.empty() || bannerAge >= 0 || pulseAge >= 0;
}

int BoardEffects::ParticleCount() const { return static_cast<int>(particles.size()); }

void BoardEffects::PayOut(BoardEffects* effects, engine::GameObject* from, engine::GameObject* to, engine::Text* label,
                          int& shown, int diamonds) {
    const int target = DataManager::GetCoin();
    if (!effects || !from || !to || diamonds <= 0) {
        shown = target;
        if (label) label->text = FormatNumber(target);
        return;
    }
    const int flying = std::min(diamonds, 10);
    const int start = target - diamonds;
    auto landed = std::make_shared<int>(0);
    effects->FlyDiamonds(CanvasPosition(*from), CanvasPosition(*to), flying, 0.1f, 0.5f,
                         [&shown, label, landed, flying, start, diamonds] {
                             ++*landed;
                             shown = start + static_cast<int>(static_cast<long long>(diamonds) * *landed / flying);
                             if (label) label->text = FormatNumber(shown);
                         });
}
