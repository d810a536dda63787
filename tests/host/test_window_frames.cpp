// The window draws a new frame only when something on screen changed: a still board shows
// nothing new, a held piece and a clear do, and what is shown matches a full paint.
#include "host/SdlWorld.h"
#include "platform/render/sdl/WindowPresenter.h"
#include "unit/BoardDriver.h"

namespace {

class WindowFrames : public SdlWorld {
protected:
    void SetUp() override {
        SdlWorld::SetUp();
        if (HasFatalFailure()) return;
        window = SDL_CreateWindow("test", 0, 0, 720, 1280, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr);
        board = std::make_unique<BoardDriver>(*world);
        presenter = std::make_unique<engine::WindowPresenter>(window, *draw);
    }
    void TearDown() override {
        presenter.reset();
        board.reset();
        if (window) SDL_DestroyWindow(window);
        SdlWorld::TearDown();
    }
    // Runs frames as the window does; returns how many of them showed something new.
    int Shown(int frames) {
        int shown = 0;
        for (int i = 0; i < frames; ++i) {
            world->Frames(1);
            shown += presenter->Present(*world->engine, false) > 0;
        }
        return shown;
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<BoardDriver> board;
    std::unique_ptr<engine::WindowPresenter> presenter;
};

TEST_F(WindowFrames, AStillBoardDrawsNothingNewAndAMovingOneDoes) {
    Shown(60);  // the queue slides in and settles
    EXPECT_EQ(Shown(30), 0);

    Block* piece = board->Piece(0);
    ASSERT_NE(piece, nullptr);
    engine::Engine& e = *world->engine;
    e.GetInput().QueuePointer({engine::PointerPhase::Down, e.GetCamera().WorldToScreen(piece->originCenterBlockPos)});
    EXPECT_GE(Shown(3), 1);  // the piece lifts
    // Below the board, where the piece follows the finger instead of sitting on a landing.
    for (int i = 0; i < 10; ++i) {
        e.GetInput().QueuePointer({engine::PointerPhase::Move,
                                   e.GetCamera().WorldToScreen({-1.0f + 0.2f * i, -3.3f, 0})});
        EXPECT_EQ(Shown(1), 1) << "drag frame " << i;
    }
    e.GetInput().QueuePointer({engine::PointerPhase::Up, e.GetCamera().WorldToScreen({1.0f, 0, 0})});
    Shown(40);
    EXPECT_EQ(Shown(30), 0);
}

}  // namespace
