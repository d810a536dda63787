/*
 * Turns board moves into automation console commands, working out the saved board's text and the
 * finger's position here and sending each command through GameProcess, which waits for its answer
 * before the next.
 */
#include "scenario/BoardMoves.h"

#include <sstream>

std::string DeadEndBoard() {
    int b[9][9];
    for (auto& col : b)
        for (int& v : col) v = 0;
    // Columns 0 to 8 get their blocked cell in rows 0, 3, 6, 1, 4, 7, 2, 5 and 8, which touches
    // each row and each 3 x 3 square once.
    for (int x = 0; x < 9; ++x) b[x][(3 * (x % 3) + x / 3) % 9] = 100;
    b[0][8] = b[4][0] = b[8][4] = -1;
    std::string text;
    for (int k = 0; k < 81; ++k) text += (k ? "," : "") + std::to_string(b[k / 9][k % 9]);
    return text;
}

namespace {
std::string Num(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}
}  // namespace

std::string DropPoint(int x, int y) {
    // The division undoes a vertical gain of 1.3 measured from y = -4.68, where the drag starts:
    // cell [4, 4] has its centre at (0.02, 1.0) and gives about (0.02, -0.572).
    const float cx = -2.78f + 0.7f * x, cy = -1.8f + 0.7f * y, half = 0.68f * 0.5f;
    const float tx = cx - half + 0.34f, ty = -4.68f + (cy - half + 4.68f) / 1.3f;
    return Num(tx) + " " + Num(ty);
}

void DragSingle(GameProcess& g, int slot, int x, int y, float secondsAfter) {
    const std::string at = DropPoint(x, y);
    // Slots 0, 1 and 2 lie at x = -2, 0 and 2.
    g.Send("world down " + std::to_string((slot - 1) * 2) + " -4.68");
    g.Send("world move " + at);
    g.Send("step 0.1");
    g.Send("world up " + at);
    g.Send("step " + Num(secondsAfter));
}

void StartWithSavedGame(GameProcess& g, const std::string& board, int score, int coin) {
    g.Send("store set run_tutorial 0");
    g.Send("store set savegamegrainfit \"" + board + "\"");
    g.Send("store set currentScoregrainfit " + std::to_string(score));
    g.Send("store set coin " + std::to_string(coin));
    g.Send("load GrainfitScene");
    g.Send("step 0.2");
}
