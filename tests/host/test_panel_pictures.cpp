// What the renderer keeps of a panel once it is closed: the text pictures of its growth and of its
// labels are let go a while after it closes, and when it opens again it looks exactly as before.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include "app/GameScenes.h"
#include "host/SdlWorld.h"
#include "core/SceneNames.h"
#include "menus/HomeManager.h"
#include "menus/ShopManager.h"
#include "platform/render/sdl/SdlRenderer.h"
#include "unit/TestWorld.h"

namespace {

// The size of the window the game opens on a 1024-pixel-high display: panels draw at a scale
// other than the reference one, as they do for a player.
constexpr int W = 529, H = 942;

class PanelPictures : public SdlWorld {
  protected:
    void SetUp() override {
        SdlWorld::SetUp();
        if (HasFatalFailure()) return;
        world->store.SetInt("run_tutorial", 0);
        pixels.assign(static_cast<std::size_t>(W) * H, 0);
        engine::Engine& e = *world->engine;
        // The title's pulse holds still soon, so what the screen draws settles.
        e.SetAmbientRestAfter(0.5);
        RegisterGameScenes(e);
        e.LoadSceneNow(Scenes::SPLASH);
        Frames(3);
        e.LoadSceneNow(Scenes::HOME);
        Frames(engine::TextRaster::KEEP_FRAMES + 30);  // the sizes of the title's pulse go too
    }
    // Frames as the window runs them: the engine's, then the paint, then the end of the frame.
    void Frames(int n) {
        const float scale = static_cast<float>(H) / 1280.0f;
        for (int i = 0; i < n; ++i) {
            world->Frames(1);
            draw->Draw(*world->engine, {pixels.data(), W, W, H}, scale, {(W - 720 * scale) / 2, 0});
            draw->EndFrame();
        }
    }

    std::vector<std::uint32_t> pixels;
};

}  // namespace

TEST_F(PanelPictures, AClosedPanelsTextPicturesGoAndItComesBackTheSame) {
    const std::size_t home = draw->Texts().PictureBytes();
    ASSERT_GT(home, 0u);
    HomeManager& menu = HomeManager::Instance();
    struct Panel {
        const char* name;
        std::function<void()> open, close;
    };
    const Panel panels[] = {
        {"settings", [&menu] { menu.ShowPanelInfo(); }, [&menu] { menu.ClosePanelInfo(); }},
        {"shop", [&menu] { menu.shop->OpenShop(); }, [&menu] { menu.shop->CloseShop(); }},
    };
    for (const Panel& p : panels) {
        SCOPED_TRACE(p.name);
        p.open();
        Frames(60);  // it grows from nothing in half a second, a size of each label a frame
        const std::vector<std::uint32_t> open = pixels;
        const std::size_t grown = draw->Texts().PictureBytes();
        EXPECT_GT(grown, home);
        Frames(engine::TextRaster::KEEP_FRAMES + 1);
        const std::size_t settled = draw->Texts().PictureBytes();
        EXPECT_LT(settled, grown) << "the sizes of its growth went";
        EXPECT_GT(settled, home) << "its labels are still drawn";

        p.close();
        Frames(60 + engine::TextRaster::KEEP_FRAMES + 1);
        EXPECT_EQ(draw->Texts().PictureBytes(), home) << "closed: only the home screen's labels";

        p.open();
        Frames(60);
        EXPECT_TRUE(pixels == open) << "opened again, the same pixels";
        p.close();
        Frames(60);
    }
}
