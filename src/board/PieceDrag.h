// The player's touches on the board screen as the game's moves: a press on a waiting piece picks
// it up, the finger carries it, letting go drops it. Touches that begin on the UI are not its own.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

class GameGrainfit;

class PieceDrag : public engine::Component {
  public:
    GameGrainfit* game = nullptr;

  protected:
    void Update() override;

  private:
    void Press();
    void Release();
    engine::Vec3 Finger() const;  // the pointer in the board's world, on its plane
    engine::Routine Carry();
    engine::RoutineId carrying = 0;
};
