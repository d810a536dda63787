// The first-run tutorial's hand: slides from its resting place to the target again and again, with
// one of two hint markers; and the hand's tilting motion.
#pragma once

#include "core/VantroSingleton.h"
#include "platform/engine/Math.h"

class Tutorial : public VantroGame::VantroSingleton<Tutorial> {
public:
    engine::GameObject* fighter = nullptr;  // the hand that slides
    engine::GameObject* pointB = nullptr;   // the target of the slide
    engine::Vec3 pointA{};                  // the hand's resting place
    engine::GameObject* line1 = nullptr;    // marks a line
    engine::GameObject* line2 = nullptr;    // marks a 3 x 3 square
    int index = 1;

    void SetIndex(int step) { index = step; }
    void RunTutorial();
    void StopTutorial();

protected:
    void Start() override;

private:
    void ShowMarker();
    bool pointATaken = false;
    engine::TweenId handLoop = 0;
};

// Tilts its object about x between 0 and 30 degrees, four swings in a row, then rests for 2 s.
// Moves by game time, so it swings alike at any frame rate.
class TutorialAnimation : public engine::Component {
public:
    float speed = 2;  // degrees per 1/60 s of game time

    // Moves the tilt on by `seconds` of game time.
    void Advance(double seconds);
    float Tilt() const { return rotation.x; }

protected:
    void Start() override;
    void OnEnable() override;
    void Update() override;

private:
    engine::Vec3 rotation{};
    bool isLeft = true;
    int number = 0;
    double resting = 0;  // seconds of rest left
    bool remembered = false;
};
