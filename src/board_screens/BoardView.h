// The board's drawn cells: they follow the game's board and what its cells carry, show where the
// held piece would land as faint blocks, give laid blocks their settle, and play a clear's swell,
// flash, shrink and shake. The game never reads them.
#pragma once

#include <array>
#include <vector>

#include "board/GameGrainfit.h"
#include "platform/engine/Component.h"
#include "platform/engine/Signal.h"
#include "platform/engine/Tween.h"

class CellModel;

class BoardView : public engine::Component {
  public:
    // Listens to `game` for as long as the view lives; the cells are made under `parent`.
    void Follow(GameGrainfit& game, engine::GameObject& parent);
    CellModel* Cell(int x, int y) const { return drawn[x][y]; }
    // The game is over: every block on the board turns grey and drops its diamond.
    void GreyOut();

    static constexpr double SETTLE_SECONDS = 0.14;

  private:
    void Rebuild();
    void Preview(const GameGrainfit::Cells& landing);
    void Placed(const GameGrainfit::Cells& placed);
    void StartClear(const GameGrainfit::Clear& clear);
    void EndClear(const GameGrainfit::Clear& clear);
    engine::Routine PlayClear(GameGrainfit::Clear clear, std::vector<unsigned> stamps);
    bool Untouched(int x, int y, unsigned stamp) const {
        return drawn[x][y] && stamps[x][y] == stamp;
    }

    GameGrainfit* game = nullptr;
    engine::GameObject* parent = nullptr;
    std::array<std::array<CellModel*, BoardRules::SIZE>, BoardRules::SIZE> drawn{};
    // Bumped whenever a cell is drawn anew, so a running clear leaves newer cells alone.
    std::array<std::array<unsigned, BoardRules::SIZE>, BoardRules::SIZE> stamps{};
    // The stamps each running clear started with, in the order of its cells, oldest clear first.
    std::vector<std::vector<unsigned>> running;
    std::vector<engine::TweenId> settles;  // the squash of the last piece laid
    engine::Connections connections;
};
