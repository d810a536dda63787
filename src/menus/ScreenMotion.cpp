#include "menus/ScreenMotion.h"

#include "platform/engine/Engine.h"
#include "platform/render/Canvas.h"

int MobileScaler::GetMatch(float w, float h, engine::Vec2 reference) {
    return w / reference.x < h / reference.y ? 0 : 1;
}

void MobileScaler::Start() {
    width = engine().ScreenWidth();
    height = engine().ScreenHeight();
    if (auto* canvas = gameObject().GetComponent<engine::Canvas>())
        canvas->matchWidthOrHeight =
            static_cast<float>(GetMatch(static_cast<float>(width), static_cast<float>(height)));
}

void AutoScale::Start() {
    engine()
        .Tweens()
        .Scale(gameObject(), {scaleTo, scaleTo, 1}, deltaTime, *this)
        .SetEase(engine::Ease::Linear)
        .SetLoops(-1, engine::LoopType::Yoyo)
        .SetAmbient();
}

void AutoMovement::Start() {
    engine()
        .Tweens()
        .MoveY(gameObject(), gameObject().Position().y + distant, 1, *this)
        .SetEase(engine::Ease::Linear)
        .SetLoops(-1, engine::LoopType::Yoyo)
        .SetAmbient();
}

void Rotate::Start() {
    trans = &gameObject();
    rotation = trans->LocalEuler();
    // Start runs after the first OnEnable; the first spin begins here.
    if (!started) StartRoutine(UpdateRotate());
    started = true;
}

void Rotate::OnEnable() {
    if (started) StartRoutine(UpdateRotate());
}

// Steps by whole 1/60 s of game time, the remainder carried on, so a slow frame turns as far as
// the frames it stands for and a stopped clock turns nothing.
engine::Routine Rotate::UpdateRotate() {
    double owed = 0;
    for (;;) {
        co_await engine::NextFrame{};
        if (!trans) co_return;
        owed += DeltaTime();
        while (owed >= STEP - 1e-9) {
            rotation.z -= speed;
            owed -= STEP;
        }
        trans->SetLocalEuler(rotation);
    }
}
