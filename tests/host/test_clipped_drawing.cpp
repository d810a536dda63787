// What the renderer paints of run-time pictures and of what lies below a scroll view: a picture
// repaints when it changes and costs nothing while it does not; content below a view shows
// exactly as it would without the view, but only inside the view.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include "host/SdlWorld.h"
#include "platform/render/Canvas.h"
#include "platform/render/Picture.h"
#include "platform/render/ScrollView.h"
#include "platform/render/UiBuild.h"
#include "platform/render/sdl/SdlRenderer.h"
#include "unit/TestWorld.h"

namespace {

constexpr int W = 720, H = 1280;

std::shared_ptr<const engine::Image> Solid(int w, int h, std::uint32_t argb) {
    auto im = std::make_shared<engine::Image>();
    im->width = w;
    im->height = h;
    im->pixels.assign(static_cast<std::size_t>(w) * h, argb);
    return im;
}

// Stripes of changing colour, so a row or column out of place shows.
std::shared_ptr<const engine::Image> Stripes(int w, int h) {
    auto im = std::make_shared<engine::Image>();
    im->width = w;
    im->height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            im->pixels.push_back(0xFF000000u | static_cast<std::uint32_t>(x * 4) << 16 | static_cast<std::uint32_t>(y * 4) << 8 | 0x40);
    return im;
}

class ClippedDrawing : public SdlWorld {
protected:
    void SetUp() override {
        SdlWorld::SetUp();
        if (HasFatalFailure()) return;
        canvas = &world->engine->CreateObject("Canvas");
        canvas->AddComponent<engine::Canvas>();
        pixels.assign(static_cast<std::size_t>(W) * H, 0);
    }
    engine::PixelTarget Target() { return {pixels.data(), W, W, H}; }
    // Paints what changed, as the window does; returns how many rectangles were repainted.
    std::size_t Paint(float scale = 1, engine::Vec2 offset = {0, 0}) {
        world->Frames(1);
        const auto rects = draw->Draw(*world->engine, Target(), scale, offset);
        draw->EndFrame();
        return rects.size();
    }
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * W + x] | 0xFF000000u; }

    // A 300 x 200 view in the middle (x 210..510, y 540..740) whose content holds a striped
    // picture across its top edge and a label across its bottom edge; or, without the view, the
    // same content where the view would have put it.
    engine::GameObject* BuildList(bool withView) {
        engine::Engine& e = *world->engine;
        engine::GameObject& holder = e.CreateObject("List", canvas);
        engine::GameObject& content = e.CreateObject("Rows", &holder);
        if (withView) {
            auto& view = holder.AddComponent<engine::ScrollView>();
            view.size = {300, 200};
            view.content = &content;
            view.contentHeight = 600;
            view.ScrollTo(0);
        } else {
            content.SetLocalPosition({0, 100, 0});
        }
        engine::GameObject& flag = e.CreateObject("Flag", &content);
        flag.SetLocalPosition({-40, 10, 0});  // 80 x 60: y 30 above the top edge to 30 below
        flag.AddComponent<engine::Picture>().SetImage(Stripes(80, 60));
        engine::ui::AddLabel(e, &content, "Name", "Grainfit 1,234,567", {30, -195, 0}, 44, {260, 60});
        return &content;
    }

    engine::GameObject* canvas = nullptr;
    std::vector<std::uint32_t> pixels;
};

}  // namespace

TEST_F(ClippedDrawing, APictureRepaintsWhenItChangesAndOnlyThen) {
    engine::GameObject& o = world->engine->CreateObject("Photo", canvas);
    auto& picture = o.AddComponent<engine::Picture>();
    const auto red = Solid(64, 64, 0xFFFF0000u), blue = Solid(64, 64, 0xFF0000FFu);
    picture.SetImage(red);
    EXPECT_GT(Paint(), 0u);
    EXPECT_EQ(At(360, 640), 0xFFFF0000u);
    EXPECT_EQ(picture.LocalSize(), (engine::Vec2{64, 64}));  // its own pixels, as reference pixels
    EXPECT_EQ(Paint(), 0u);

    struct Step {
        const char* what;
        std::function<void()> change;
        std::uint32_t centre;
    };
    const Step steps[] = {
        {"another picture", [&] { picture.SetImage(blue); }, 0xFF0000FFu},
        {"the same picture set again", [&] { picture.SetImage(blue); }, 0xFF0000FFu},
        {"a tint", [&] { picture.color = engine::Color{1, 1, 1, 0.5f}; }, 0},
        {"a size", [&] { picture.size = engine::Vec2{200, 20}; }, 0},
        {"no picture", [&] { picture.SetImage(nullptr); }, engine::SdlRenderer::BACKGROUND},
    };
    for (const Step& s : steps) {
        s.change();
        EXPECT_GT(Paint(), 0u) << s.what;
        if (s.centre) {
            EXPECT_EQ(At(360, 640), s.centre) << s.what;
        }
        EXPECT_EQ(Paint(), 0u) << s.what << ": still";
    }
    picture.SetImage(red);
    picture.color = engine::Color::White();
    Paint();
    EXPECT_EQ(At(300, 640), 0xFFFF0000u);  // 200 wide
    EXPECT_EQ(At(360, 660), engine::SdlRenderer::BACKGROUND);  // 20 high
}

TEST_F(ClippedDrawing, ContentShowsExactlyAsWithoutTheViewButOnlyInsideIt) {
    engine::GameObject* content = BuildList(false);
    Paint();
    const std::vector<std::uint32_t> open = pixels;
    world->engine->Destroy(content->Parent() ? *content->Parent() : *content);
    world->Frames(1);
    BuildList(true);
    draw->Invalidate();
    Paint();
    int inside = 0, differing = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool in = x >= 210 && x < 510 && y >= 540 && y < 740;
            const std::uint32_t want = in ? open[static_cast<std::size_t>(y) * W + x] | 0xFF000000u
                                          : engine::SdlRenderer::BACKGROUND;
            inside += in && want != engine::SdlRenderer::BACKGROUND;
            if (At(x, y) != want && differing++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << (in ? " inside" : " outside") << " is " << std::hex
                              << At(x, y) << ", expected " << want;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(inside, 3000);  // the picture's lower half and the label's upper half show
    EXPECT_EQ(At(220, 545), engine::SdlRenderer::BACKGROUND);  // beside the picture
    EXPECT_NE(At(330, 540), engine::SdlRenderer::BACKGROUND);  // the picture's first row inside
    EXPECT_EQ(At(330, 539), engine::SdlRenderer::BACKGROUND);  // and the row above it
}

TEST_F(ClippedDrawing, ScaledDownNothingLeavesTheView) {
    BuildList(true);
    const float scale = 0.7f;
    const engine::Vec2 offset{13, 7};
    Paint(scale, offset);
    // The view's rectangle in target pixels, as the renderer snaps it.
    const int x0 = static_cast<int>(std::lround(210 * scale + offset.x)), x1 = static_cast<int>(std::lround(510 * scale + offset.x));
    const int y0 = static_cast<int>(std::lround(540 * scale + offset.y)), y1 = static_cast<int>(std::lround(740 * scale + offset.y));
    const int gx0 = 13, gx1 = 13 + static_cast<int>(std::lround(W * scale)), gy1 = 7 + static_cast<int>(std::lround(H * scale));
    int drawn = 0, outside = 0;
    for (int y = 7; y < gy1 && y < H; ++y)
        for (int x = gx0; x < gx1 && x < W; ++x) {
            const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
            const bool painted = At(x, y) != engine::SdlRenderer::BACKGROUND;
            drawn += in && painted;
            if (!in && painted && outside++ < 5) ADD_FAILURE() << "painted outside the view at " << x << "," << y;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(drawn, 1000);
}

TEST_F(ClippedDrawing, AStillListPaintsNothingAndAScrolledOneDoes) {
    BuildList(true);
    auto* view = world->engine->FindObjectOfType<engine::ScrollView>();
    ASSERT_NE(view, nullptr);
    Paint();
    EXPECT_EQ(Paint(), 0u);
    view->ScrollTo(40);
    EXPECT_GT(Paint(), 0u);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(Paint(), 0u) << "frame " << i;
}
