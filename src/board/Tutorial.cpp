#include "board/Tutorial.h"

#include <algorithm>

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
    // One hand, one slide: a new step replaces the last one's loop instead of fighting it.
    tweens.Kill(handLoop);
    auto& seq = tweens.CreateSequence(*this);
    seq.Append(tweens.Move(*fighter, pointB->Position(), 2, *this).SetEase(engine::Ease::Linear).OnComplete([this] {
        if (line1) line1->SetActive(false);
        if (line2) line2->SetActive(false);
    }));
    seq.Append(tweens.Move(*fighter, pointA, 0.2, *this).SetEase(engine::Ease::Linear).OnComplete([this] { ShowMarker(); }));
    seq.SetLoops(-1, engine::LoopType::Restart);
    seq.SetEase(engine::Ease::OutSine);
    handLoop = seq.Id();
}

void Tutorial::StopTutorial() {
    // Only the hand's own loop: other tweens on screen (the queue sliding in, a dialog) go on.
    engine().Tweens().Kill(handLoop);
    handLoop = 0;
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
}

void TutorialAnimation::Update() {
    Advance(DeltaTime());
    gameObject().SetLocalEuler(rotation);
    // Between swings it rests, and the window with it.
    engine().WakeIn(resting > 0 ? resting / std::max(engine().Time().TimeScale(), 1e-6) : 0);
}

void TutorialAnimation::Advance(double seconds) {
    constexpr float TOP = 30;   // degrees
    constexpr int SWINGS = 4;   // up-swings before a rest
    constexpr double REST = 2;  // seconds
    const double rate = static_cast<double>(speed) * 60.0;  // degrees per second
    if (rate <= 0) return;
    // Whatever a frame lasts, the leftover of one swing goes on into the next.
    while (seconds > 0) {
        if (resting > 0) {
            const double used = std::min(seconds, resting);
            resting -= used;
            seconds -= used;
            continue;
        }
        const double left = (isLeft ? TOP - rotation.x : rotation.x) / rate;
        if (seconds < left) {
            rotation.x += static_cast<float>((isLeft ? 1 : -1) * rate * seconds);
            return;
        }
        seconds -= left;
        if (!isLeft) {
            rotation.x = 0;
            isLeft = true;
            continue;
        }
        rotation.x = TOP;
        isLeft = false;
        if (++number >= SWINGS) {
            // Back to rest straight from the top, as the hand has always done.
            number = 0;
            rotation.x = 0;
            isLeft = true;
            resting = REST;
        }
    }
}
