/*
 * Turns test steps such as "drop this piece on that cell" into pointer events in screen
 * coordinates, with frames run between them so that each is handled before the next arrives. The
 * constructor brings the board scene up from a fixed random seed, and the other methods need that
 * scene loaded. Setup goes round the input and lays board and queue directly. ChooseMove needs no
 * driver: it tries placements on copies of the board, and its answer has the slot and cell that
 * Drop takes.
 */
#include "unit/BoardDriver.h"

#include "board/CellModel.h"
#include "board_screens/BoardView.h"
#include "board_screens/GrainfitScene.h"
#include "core/SceneNames.h"
#include "app/Composition.h"
#include "core/VantroExecute.h"

using engine::PointerPhase;
using engine::Vec3;

BoardDriver::BoardDriver(TestWorld& w, std::uint64_t seed, VantroGame::MODE_PLAY mode, bool tutorialDone, int level)
    : world(w) {
    if (tutorialDone) world.store.SetInt("run_tutorial", 0);
    world.engine->Rand().Seed(seed);
    world.engine->RegisterScene(Scenes::SPLASH, BuildSplashScene);
    world.engine->RegisterScene(Scenes::GRAINFIT, BuildGrainfitScene);
    world.engine->RegisterScene(Scenes::HOME, [](engine::Engine&) {});
    world.engine->LoadSceneNow(Scenes::SPLASH);
    Frames(2);
    // Mode and level are set before the board scene is loaded, so its building can already read
    // them.
    VantroGame::VantroExecute::Instance().modeGame = mode;
    VantroGame::VantroExecute::Instance().Level = level;
    world.engine->LoadSceneNow(Scenes::GRAINFIT);
    // Seeded again so the frames below start from the same random state however many numbers
    // loading drew.
    world.engine->Rand().Seed(seed);
    Frames(20);
}

Block* BoardDriver::Piece(int slot) const {
    for (Block* b : Game().Queue())
        if (b->queueBlockIndex == slot) return b;
    return nullptr;
}

Vec3 BoardDriver::TouchFor(const Block& piece, int x, int y) {
    const Vec3 centre = GameGrainfit::CellCenter(x, y);
    const float half = Config::CELL_SIZE * Config::CELL_SCALE_SELECTION * 0.5f;
    const float qx = centre.x - half, qy = centre.y - half;
    const float oy = piece.originCenterBlockPos.y;
    // Vertically this undoes a held piece that moves 1.3 times as far as the finger from its
    // resting height. With oy = -4 and qy = 2.5, the 6.5 to cover becomes 5 of finger travel, so y
    // = 1.
    return {qx + Config::CELL_SIZE * piece.w * 0.5f, oy + (qy - oy) / 1.3f, 0};
}

// An empty slot makes this a silent no-op, with no frames run.
void BoardDriver::Drop(int slot, int x, int y, int framesAfter) {
    Block* piece = Piece(slot);
    if (!piece) return;
    const Vec3 target = TouchFor(*piece, x, y);
    auto& input = world.engine->GetInput();
    auto& camera = world.engine->GetCamera();
    input.QueuePointer({PointerPhase::Down, camera.WorldToScreen(piece->originCenterBlockPos)});
    Frames(1);
    input.QueuePointer({PointerPhase::Move, camera.WorldToScreen(target)});
    // The finger rests on the target for several frames, so the piece is there before the release.
    Frames(6);
    input.QueuePointer({PointerPhase::Up, camera.WorldToScreen(target)});
    Frames(framesAfter);
}

bool BoardDriver::Tap(const std::string& name) {
    engine::GameObject* o = world.engine->Find(name);
    if (!o) return false;
    const auto at = world.engine->GetCamera().WorldToScreen(o->Position());
    world.engine->GetInput().QueuePointer({PointerPhase::Down, at});
    Frames(1);
    world.engine->GetInput().QueuePointer({PointerPhase::Up, at});
    Frames(1);
    return true;
}

void BoardDriver::Setup(const BoardRules::Board& board, std::array<int, 3> types, bool diamonds,
                        const GameGrainfit::CellGrid& cells) {
    Game().LayBoard(board, cells);
    Game().LayQueue(types, diamonds);
    Frames(1);
}

BoardView& BoardDriver::View() const { return *world.engine->FindObjectOfType<BoardView>(); }

std::optional<BotMove> ChooseMove(const GameGrainfit& game) {
    std::optional<BotMove> best;
    int bestLines = -1;
    for (const Block* b : game.Queue()) {
        for (int x = 0; x < 9; ++x)
            for (int y = 0; y < 9; ++y) {
                // This check also keeps the unchecked indexes x + i and y + j below on the board.
                if (!BoardRules::FitsAt(game.Board(), *b->array, x, y)) continue;
                BoardRules::Board after = game.Board();
                for (int i = 0; i < b->w; ++i)
                    for (int j = 0; j < b->h; ++j)
                        if ((*b->array)[i][j]) after[x + i][y + j] = 0;
                const int lines = BoardRules::FindLines(after).Count();
                // Starting from -1 lets a placement that clears nothing win at first; the strict
                // comparison then keeps the earliest among equals. If nothing fits, the result
                // stays empty.
                if (lines > bestLines) {
                    bestLines = lines;
                    best = BotMove{b->queueBlockIndex, x, y};
                }
            }
    }
    return best;
}
