// Small components for the screens: how a canvas fits the screen's shape, and the endless pulse,
// bob and spin of decorative elements. All of them move by game time, so time scale 0 stops them.
// The pulse and the bob are ambient: in a window they hold still while the player is away.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Routine.h"

namespace engine {
class GameObject;
}

// Sets its canvas to scale by width on screens relatively narrower than 720 x 1280, else by height.
class MobileScaler : public engine::Component {
  public:
    int width = 0, height = 0;  // the screen size recorded at start, in pixels
    // 0 (by width) when width / reference x is less than height / reference y, else 1 (by height).
    static int GetMatch(float width, float height, engine::Vec2 reference = {720, 1280});

  protected:
    void Start() override;
};

// Pulses the element's scale to `scaleTo` and back, `deltaTime` seconds each way, forever.
class AutoScale : public engine::Component {
  public:
    float scaleTo = 0.9f;
    float deltaTime = 2;

  protected:
    void Start() override;
};

// Bobs the element `distant` units up and back down, one second each way, forever.
class AutoMovement : public engine::Component {
  public:
    float distant = 20;

  protected:
    void Start() override;
};

// Turns the element clockwise by `speed` degrees every 1/60 s of game time while it is active.
class Rotate : public engine::Component {
  public:
    static constexpr double STEP = 1.0 / 60;  // seconds of game time per step
    float speed = 0;
    engine::GameObject* trans = nullptr;
    engine::Vec3 rotation{};  // degrees

  protected:
    void Start() override;
    void OnEnable() override;

  private:
    engine::Routine UpdateRotate();
    bool started = false;
};
