/*
 * Keeps a grid of drawn cells in step with the game by answering its events. A laid board makes
 * the cells anew, a preview or a placed piece restyles some of them, and a clear is animated by a
 * routine and tidied up when the game says it has ended. The stamps tie these together: laying a
 * board or a block raises the number of its cells, and a clear works on a cell just while the
 * number it noted at its start still holds. A placement has to be reported before the clear it
 * causes, or the clear would note numbers that are soon out of date.
 */
#include "board_screens/BoardView.h"

#include <algorithm>

#include "board/Block.h"
#include "board/CellModel.h"
#include "board/ClearMotion.h"
#include "board/PieceColours.h"
#include "platform/engine/Engine.h"

using BoardRules::EMPTY;
using engine::Vec3;

// Keeps both pointers without owning them. No cell exists until the first onBoardLaid, which is
// why the other handlers check `drawn` for null.
void BoardView::Follow(GameGrainfit& g, engine::GameObject& cellParent) {
    game = &g;
    parent = &cellParent;
    GameGrainfit::Events& on = g.events;
    connections += on.onBoardLaid.Connect([this] { Rebuild(); });
    connections += on.onPreview.Connect(
        [this](const GameGrainfit::Cells& landing, const BoardRules::Lines&) { Preview(landing); });
    connections +=
        on.onPlaced.Connect([this](const GameGrainfit::Cells& placed) { Placed(placed); });
    connections +=
        on.onClear.Connect([this](const GameGrainfit::Clear& clear) { StartClear(clear); });
    connections +=
        on.onClearEnded.Connect([this](const GameGrainfit::Clear& clear) { EndClear(clear); });
}

// A whole new grid, so nothing of the last board (a squash, a flash, a shake) is left on it.
void BoardView::Rebuild() {
    // The tweens work on cells that are about to be destroyed, so they stop first.
    for (engine::TweenId id : settles) engine().Tweens().Kill(id);
    settles.clear();
    const bool numbered = game->IsLevelMode();
    const BoardRules::Board& board = game->Board();
    const GameGrainfit::CellGrid& carried = game->CellsOnBoard();
    for (int x = 0; x < BoardRules::SIZE; ++x)
        for (int y = 0; y < BoardRules::SIZE; ++y) {
            if (drawn[x][y]) engine().Destroy(drawn[x][y]->gameObject());
            CellModel& cell = CellModel::Create(
                engine(), parent, "o_cot: " + std::to_string(x) + ",dong: " + std::to_string(y), 0,
                numbered);
            cell.gameObject().SetPosition(GameGrainfit::CellCenter(x, y));
            drawn[x][y] = &cell;
            // A clear still running noted the old number, so it lets the new cell be.
            ++stamps[x][y];
            // Three cases: below zero the cell is free and hidden, from BLOCKED up it is drawn as
            // brick_1 with no carried colour, and anything between is a block in the colour its
            // cell carries.
            const int v = board[x][y];
            cell.SetSpriteCell(v < 0 ? "Empty" : v >= BoardRules::BLOCKED ? "brick_1" : "brick");
            cell.SetActive(v >= 0);
            if (v < 0) continue;
            if (v < BoardRules::BLOCKED) cell.SetColour(carried[x][y].colour);
            if (carried[x][y].number > 0) cell.SetNumber(carried[x][y].number);
            if (carried[x][y].diamond) cell.SetDiamond(true);
        }
}

// The free cells show nothing but the landing, drawn as faint blocks.
void BoardView::Preview(const GameGrainfit::Cells& landing) {
    // Free cells are wiped before the landing is drawn, so the last preview goes when the piece
    // moves, and an empty landing simply clears it.
    const BoardRules::Board& board = game->Board();
    for (int x = 0; x < BoardRules::SIZE; ++x)
        for (int y = 0; y < BoardRules::SIZE; ++y)
            if (board[x][y] == EMPTY && drawn[x][y]) {
                drawn[x][y]->SetSpriteCell("Empty");
                drawn[x][y]->SetActive(false);
            }
    // With no piece held, the landing falls back to the default colour.
    const Block* held = game->Held();
    const int colour = held ? PieceColours::OfType(held->type) : PieceColours::DEFAULT;
    for (const auto& [x, y] : landing) {
        CellModel* cell = drawn[x][y];
        if (!cell) continue;
        cell->SetSpriteCell("brick");
        cell->SetColour(colour);
        cell->gameObject().SetLocalScale({Config::CELL_SCALE_NORMAL, Config::CELL_SCALE_NORMAL, 1});
        cell->SetGhost(true);
        cell->SetActive(true);
    }
}

// The laid blocks give a little under their own weight; those about to clear swell instead.
void BoardView::Placed(const GameGrainfit::Cells& placed) {
    for (engine::TweenId id : settles) engine().Tweens().Kill(id);
    settles.clear();
    const GameGrainfit::CellGrid& carried = game->CellsOnBoard();
    // Worked out from the board as it stands, so the board must already hold the new piece when
    // this runs.
    const auto clearing = BoardRules::ClearedCells(BoardRules::FindLines(game->Board()));
    for (const auto& [x, y] : placed) {
        CellModel* cell = drawn[x][y];
        if (!cell) continue;
        // Takes the cell away from any clear still running on it.
        ++stamps[x][y];
        cell->gameObject().SetPosition(
            GameGrainfit::CellCenter(x, y));  // a running clear may have shaken it
        cell->SetSpriteCell("brick");
        // A level cell freed by a clear still running: its last hit is counted when that clear
        // ends, but its number no longer shows on the new block.
        if (cell->number > 0) cell->HideNumber();
        cell->SetColour(carried[x][y].colour);
        cell->SetDiamond(carried[x][y].diamond);
        cell->SetActive(true);
        cell->SetOverLayer();
        // Undoes the faint look Preview gave this same cell.
        cell->SetGhost(false);
        cell->gameObject().SetLocalScale({Config::CELL_SCALE_NORMAL, Config::CELL_SCALE_NORMAL, 1});
    }
    for (const auto& at : placed) {
        CellModel* cell = drawn[at[0]][at[1]];
        // Cells of a full line are left out, as PlayClear writes their scale every frame and a
        // settle tween would fight it.
        if (!cell || std::find(clearing.begin(), clearing.end(), at) != clearing.end()) continue;
        engine::GameObject& o = cell->gameObject();
        // Starts 10% too wide and 12% too flat; OutBack runs a little past full size before it
        // comes to rest.
        o.SetLocalScale({1.1f, 0.88f, 1});
        settles.push_back(engine()
                              .Tweens()
                              .Scale(o, {1, 1, 1}, SETTLE_SECONDS, *this)
                              .SetEase(engine::Ease::OutBack)
                              .Id());
    }
}

void BoardView::StartClear(const GameGrainfit::Clear& clear) {
    std::vector<unsigned> at;
    // One number per cell, in the order of clear.cells, because PlayClear and EndClear both look
    // them up by that index. One copy waits in `running` for the end, the other goes to the
    // routine.
    for (const auto& c : clear.cells) at.push_back(stamps[c.x][c.y]);
    running.push_back(at);
    StartRoutine(PlayClear(clear, std::move(at)));
}

// Both arguments are taken by value because the routine goes on over many frames, when the event's
// own clear may be gone.
engine::Routine BoardView::PlayClear(GameGrainfit::Clear clear, std::vector<unsigned> started) {
    const int n = clear.lines.Count();
    GameGrainfit::Cells positions;
    for (const auto& c : clear.cells) positions.push_back({c.x, c.y});
    const float farthest = ClearMotion::Farthest(positions, clear.placed);
    std::vector<float> starts;
    for (const auto& c : clear.cells)
        starts.push_back(ClearMotion::StartOf(c.x, c.y, clear.placed, farthest));
    for (float p = 0; p <= 1;) {
        // p moves on before it is used, so the last pass can lie past 1: from 0.98, a step of 0.03
        // draws at 1.01 and then the loop ends.
        p += DeltaTime() / ClearMotion::DURATION;
        const engine::Vec2 shake = ClearMotion::ShakeAt(p, n);
        for (std::size_t i = 0; i < clear.cells.size(); ++i) {
            const auto& c = clear.cells[i];
            // Asked again every frame, since a piece or a whole new board may take the cell
            // between two frames.
            if (!Untouched(c.x, c.y, started[i])) continue;
            CellModel& cell = *drawn[c.x][c.y];
            const float s = ClearMotion::ScaleAt(p, starts[i]);
            cell.gameObject().SetLocalScale({s, s, 1});
            // Lit while it swells: the flash costs nothing beyond the block already redrawn.
            cell.SetSpriteCell(ClearMotion::Flashing(p, starts[i]) ? "brick_flash" : "brick");
            // Set from the cell's centre each time, so the shakes do not add up.
            cell.gameObject().SetPosition(GameGrainfit::CellCenter(c.x, c.y) +
                                          Vec3{shake.x, shake.y, 0});
        }
        co_await engine::NextFrame{};
    }
}

// Clears end in the order they began: the oldest running one is this one.
void BoardView::EndClear(const GameGrainfit::Clear& clear) {
    if (running.empty()) return;
    const std::vector<unsigned> started = std::move(running.front());
    running.erase(running.begin());
    for (std::size_t i = 0; i < clear.cells.size() && i < started.size(); ++i) {
        const auto& c = clear.cells[i];
        CellModel* cell = drawn[c.x][c.y];
        const bool untouched = Untouched(c.x, c.y, started[i]);
        // The last frame may have left a shake offset or the lit picture behind.
        if (untouched) {
            cell->gameObject().SetPosition(GameGrainfit::CellCenter(c.x, c.y));
            cell->SetSpriteCell("brick");
        }
        // Hit cells settle their number here and skip the wipe below, which is for cells that are
        // simply emptied.
        if (c.hit) {
            if (!cell) continue;
            if (untouched)
                cell->ReduceNumber();
            else
                cell->SetNumber(0);  // a block already stands where the number was
            continue;
        }
        // A piece dropped onto this cell during the animation owns it now; leave it drawn.
        if (!untouched) continue;
        // PlayClear has scaled the cell, so its size is put back along with its look.
        cell->gameObject().SetLocalScale({1, 1, 1});
        cell->SetSpriteCell("Empty");
        cell->SetColour(PieceColours::DEFAULT);
        cell->SetDiamond(false);
        cell->SetActive(false);
    }
}

// Goes by the game's board, so free cells stay as they are, and blocked cells keep the brick_1
// picture Rebuild gave them.
void BoardView::GreyOut() {
    const BoardRules::Board& board = game->Board();
    for (int x = 0; x < BoardRules::SIZE; ++x)
        for (int y = 0; y < BoardRules::SIZE; ++y) {
            CellModel* cell = drawn[x][y];
            if (!cell || board[x][y] == EMPTY) continue;
            cell->SetSpriteCell("brick_1");
            cell->SetColour(PieceColours::DEFAULT);
            cell->SetDiamond(false);
            cell->SetActive(true);
        }
}
