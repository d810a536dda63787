#include "board/Tutorial.h"

#include "platform/engine/Engine.h"

void Tutorial::Start() {
    // The slide-in may already have started the hand this frame; then its marker stays.
    if (pointATaken) return;
    if (fighter) pointA = fighter->Position();
    pointATaken = true;
    if (line1) line1->SetActive(false);
    if (line2) line2->SetActive(false);
}

void Tutorial::ShowMarker() {
    const bool square = index >= 3;
    if (line1) line1->SetActive(!square);
    if (line2) line2->SetActive(square);
}

void Tutorial::RunTutorial() {
    if (!fighter || !pointB) return;
    if (!pointATaken) {
        pointA = fighter->Position();
        pointATaken = true;
    }
    if (index <= 2 && line1) line1->SetLocalEuler({0, 0, index == 2 ? 90.0f : 0.0f});
    ShowMarker();
    fighter->SetPosition(pointA);
    auto& tweens = engine().Tweens();
    auto& seq = tweens.CreateSequence();
    seq.Append(tweens.Move(*fighter, pointB->Position(), 2).SetEase(engine::Ease::Linear).OnComplete([this] {
        if (line1) line1->SetActive(false);
        if (line2) line2->SetActive(false);
    }));
    seq.Append(tweens.Move(*fighter, pointA, 0.2).SetEase(engine::Ease::Linear).OnComplete([this] { ShowMarker(); }));
    seq.SetLoops(-1, engine::LoopType::Restart);
    seq.SetEase(engine::Ease::OutSine);
}

void Tutorial::StopTutorial() {
    engine().Tweens().KillAll();
    gameObject().SetActive(false);
}

void TutorialAnimation::Start() {
    if (!remembered) rotation = gameObject().LocalEuler();
    remembered = true;
}

void TutorialAnimation::OnEnable() {
    if (!remembered) {
        rotation = gameObject().LocalEuler();
        remembered = true;
    }
    StartRoutine(Tilt());
}

engine::Routine TutorialAnimation::Tilt() {
    constexpr double STEP = 1.0 / 60.0;
    co_await engine::WaitSeconds{STEP};
    for (;;) {
        if (number > 3) {
            co_await engine::WaitSeconds{2};
            number = 0;
        } else if (isLeft) {
            rotation.x += speed;
            if (rotation.x >= 30) {
                isLeft = false;
                if (++number > 3) rotation.x = 0;
            }
        } else {
            rotation.x -= speed;
            if (rotation.x <= 0) isLeft = true;
        }
        gameObject().SetLocalEuler(rotation);
        co_await engine::WaitSeconds{STEP};
    }
}
