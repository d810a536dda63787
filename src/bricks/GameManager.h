// The falling-brick game controller: the well and its bricks, spawning, collisions, the ghost and
// the preview, full rows and their clearing, score and level, keys and pads, pause and the end of
// the game. It tells its screen what happened through its events and never calls a screen.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bricks/Brick.h"
#include "bricks/BrickRules.h"
#include "core/StateSource.h"
#include "core/VantroSingleton.h"
#include "platform/engine/Math.h"
#include "platform/engine/Signal.h"

class GameManager : public VantroGame::VantroSingleton<GameManager>,
                    public StateSource,
                    public BrickWell {
public:
    enum class GAMESTATE { PLAYING = 0, PAUSED = 1, ENDGAME = 2 };
    static constexpr int NUM_COL = BrickRules::NUM_COL;
    static constexpr double SPAWN_DELAY = 0.2, CLEAR_SECONDS = 0.4;  // game seconds

    // What the game tells its screen, each at the moment it happens, to every listener connected.
    // The store has been written when a signal is raised.
    struct Events {
        engine::Signal<int> onScore;
        engine::Signal<int> onBestScore;
        engine::Signal<int> onLevel;
        engine::Signal<int> onNextBrick;  // the preview shows a new type
        // Rows whose parts were just removed, in the order found; the parts above move down
        // CLEAR_SECONDS later.
        engine::Signal<const std::vector<int>&> onRowsCleared;
        engine::Signal<engine::Vec3, int> onPartCleared;  // where a cleared cell was, and its type
        engine::Signal<int, int> onLinePoints;             // rows, line points
        engine::Signal<> onPaused;
        engine::Signal<int, int> onGameOver;  // score, best
    };
    Events events;
    // Makes one drawn cell of a brick under `parent`; the screen sets it, else a plain tile.
    std::function<engine::GameObject&(engine::GameObject& parent, int type, bool shadow)> partTemplate;

    engine::GameObject* brickRegion = nullptr;  // parent of the bricks in the well
    engine::GameObject* tranScreen = nullptr;   // the play area, shifted down on tall screens
    std::vector<Brick*> bricks;                 // in order of creation, the current one included
    Brick* currentBrick = nullptr;
    Brick* nextBrick = nullptr;
    Brick* shadowBrick = nullptr;
    int totalScore = 0;
    int currDiff = 1;
    int goal = 0;
    int levelGoal = 10;
    int topRow = 0;

    // Buttons, keys and pads
    void OnLeftPressDown();
    void OnLeftPressUp();
    void OnRightPressDown();
    void OnRightPressUp();
    void OnDownPressDown();
    void OnDownPressUp();
    void OnRotatePress();
    void OnMoveFlashPress();
    void OnPauseClick();

    GAMESTATE State() const { return gameState; }  // playing, paused or ended
    // Stops a running game behind a panel; an ended game stays ended.
    void Pause();
    // Lets a paused game run on; an ended game stays ended.
    void Resume();

    // What the bricks ask
    bool IsPlaying() const override { return gameState == GAMESTATE::PLAYING; }
    bool CanMove(const Brick& brick, BrickRules::Cell delta) const override;
    bool FindPart(BrickRules::Cell cell, const Brick* exceptBrick) const;
    bool CanRotate(const Brick& brick) const override;
    void UpdateShadow() override;
    void RemoveBrick(Brick& brick) override;
    void OnBrickStopped();
    engine::GameObject& MakePart(engine::GameObject& parent, int type, bool shadow) override;
    void PartCleared(engine::Vec3 world, int type) override;

    // Flow
    void SpawnABrick(int type, bool allowHold);
    void RandomNextBrick();
    static double CalculateSpeed(int diff) { return BrickRules::CalculateSpeed(diff); }
    std::vector<int> GetClearRows() const;
    void AddScoreClassic(int points);
    void PlaySoundWhenClear(int count);
    void ShowEndGame(bool isClassic, bool complete);
    // The highest well row the state reports: where a spawned brick's top can be.
    int HighestRow() const;

    nlohmann::ordered_json AutomationState() const override;

protected:
    void Start() override;
    void Update() override;
    void OnApplicationFocus(bool focused) override;

private:
    void EnsureDisplayBricks();
    void HandleKeys();
    void ScheduleSpawn();
    engine::Routine ClearRows(std::vector<int> rows);
    bool clearing = false;
    GAMESTATE gameState = GAMESTATE::PLAYING;
};
