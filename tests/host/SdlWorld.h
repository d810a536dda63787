// A test world drawn by the SDL renderer on SDL's dummy video driver, as the host draws it.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <memory>

#include "platform/render/sdl/SdlRenderer.h"
#include "unit/TestWorld.h"

class SdlWorld : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_EQ(TTF_Init(), 0);
        world = std::make_unique<TestWorld>();
        draw = std::make_unique<engine::SdlRenderer>();
        draw->Init(world->resources, world->sheet);
    }
    void TearDown() override {
        draw.reset();  // its fonts close before the font library does
        world.reset();
        TTF_Quit();
        SDL_Quit();
    }

    std::unique_ptr<TestWorld> world;
    std::unique_ptr<engine::SdlRenderer> draw;
};
