#include "levelsim.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "board/Config.h"
#include "platform/engine/Random.h"

namespace levelcheck {

using BoardRules::Board;
using BoardRules::SIZE;

namespace {
bool IsLayoutOfNineByNine(const std::string& text) {
    std::size_t pos = 0;
    for (int line = 0; line < SIZE; ++line)
        for (int k = 0; k < SIZE; ++k) {
            if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return false;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
            const char gap = k + 1 < SIZE ? ' ' : '\n';
            if (pos >= text.size() || text[pos] != gap) return false;
            ++pos;
        }
    return pos == text.size();
}
}  // namespace

std::vector<std::string> FormatProblems(const std::string& text) {
    std::vector<std::string> problems;
    if (text.empty()) return {"empty"};
    if (text[0] < '0' || text[0] > '9') problems.push_back("does not begin with a digit");
    if (text.back() != '\n') problems.push_back("does not end with a newline");
    if (!IsLayoutOfNineByNine(text))
        problems.push_back("not 9 lines of 9 numbers separated by single spaces");
    const auto items = BoardRules::SplitAtNonDigits(text);
    if (items.size() != SIZE * SIZE)
        problems.push_back(std::to_string(items.size()) + " items, not 81");
    int numbered = 0, free = 0;
    for (std::size_t k = 0; k < items.size() && k < SIZE * SIZE; ++k) {
        const std::string& item = items[k];
        if (item.find_first_not_of('0') == std::string::npos)
            ++free;  // 0, or empty: both read as an empty cell
        else
            ++numbered;
        // One digit each: a cell shows at most 9, and "05" would be a typo.
        if (item.size() != 1)
            problems.push_back("item " + std::to_string(k + 1) + " is " +
                               (item.empty() ? "empty" : "\"" + item + "\"") + ", not 0 to 9");
    }
    if (free == 0) problems.push_back("no free cell");
    if (numbered == 0) problems.push_back("no numbered cell");
    if (numbered > MAX_NUMBERED)
        problems.push_back(std::to_string(numbered) + " numbered cells, more than " +
                           std::to_string(MAX_NUMBERED));
    return problems;
}

namespace {
using Flags = std::array<std::array<bool, SIZE>, SIZE>;

// How many cells of each row, column and square are filled: 0-8 rows, 9-17 columns, 18-26 squares.
// Plain loops over raw cells, as this runs for every candidate placement.
using LineCounts = std::array<int, 27>;
LineCounts FilledPerLine(const Board& b) {
    LineCounts n{};
    int* count = n.data();
    for (int x = 0; x < SIZE; ++x) {
        const int* col = b[x].data();
        for (int y = 0; y < SIZE; ++y)
            if (BoardRules::IsFilled(col[y])) {
                ++count[y];
                ++count[SIZE + x];
                ++count[2 * SIZE + 3 * (x / 3) + y / 3];
            }
    }
    return n;
}

struct State {
    Board board;
    Flags numbered;  // a numbered cell showing 1 has value 0 like a placed cell, so it is tracked
    int hitsLeft = 0;
};

bool AnyLineComplete(const Board& b) {
    const LineCounts n = FilledPerLine(b);
    return std::find(n.begin(), n.end(), SIZE) != n.end();
}

// Places the piece, clears, and returns the hits.
int PlaceAndClear(State& s, const Config::Shape& shape, int bx, int by, int* lines = nullptr) {
    for (std::size_t x = 0; x < shape.size(); ++x)
        for (std::size_t y = 0; y < shape[x].size(); ++y)
            if (shape[x][y] >= 1) s.board[bx + x][by + y] = BoardRules::OCCUPIED;
    if (lines) *lines = 0;
    if (!AnyLineComplete(s.board)) return 0;  // most placements; spares the rules' allocations
    const BoardRules::Lines found = BoardRules::FindLines(s.board);
    if (lines) *lines = found.Count();
    int hits = 0;
    for (const auto& [x, y] : BoardRules::ClearedCells(found)) {
        if (!s.numbered[x][y]) continue;
        ++hits;
        if (s.board[x][y] == 0) s.numbered[x][y] = false;
    }
    BoardRules::Clear(s.board, found, true);
    s.hitsLeft -= hits;
    return hits;
}

// How good a plan is: its hits first, then its clears, then how open it leaves the board (free
// cells, few cells walled in, short borders between free and filled) and how close the lines
// through numbered cells are to complete.
double Rate(const State& s, int hits, int lines) {
    const Board& b = s.board;
    int free = 0, holes = 0, edges = 0;
    std::array<bool, 27> wantedLines{};
    bool* wanted = wantedLines.data();
    for (int x = 0; x < SIZE; ++x) {
        const int* col = b[x].data();
        const int* left = x > 0 ? b[x - 1].data() : nullptr;
        const int* right = x < SIZE - 1 ? b[x + 1].data() : nullptr;
        const bool* numbered = s.numbered[x].data();
        for (int y = 0; y < SIZE; ++y) {
            if (numbered[y])
                wanted[y] = wanted[SIZE + x] = wanted[2 * SIZE + 3 * (x / 3) + y / 3] = true;
            if (!BoardRules::IsFree(col[y])) continue;
            ++free;
            // The wall counts as filled: cells along it are hard to fill.
            const int open = (left && BoardRules::IsFree(left[y])) +
                             (right && BoardRules::IsFree(right[y])) +
                             (y > 0 && BoardRules::IsFree(col[y - 1])) +
                             (y < SIZE - 1 && BoardRules::IsFree(col[y + 1]));
            edges += 4 - open;
            holes += open == 0;
        }
    }
    const LineCounts filledLines = FilledPerLine(b);
    const int* filled = filledLines.data();
    int progress = 0;
    for (int i = 0; i < 27; ++i)
        if (wanted[i]) progress += filled[i] * filled[i];
    return 1000.0 * hits + 200.0 * lines + 2.0 * free - 25.0 * holes - 12.0 * edges + progress;
}

struct Move {
    std::size_t slot = 0;  // in the queue as it is when the move is made
    int x = 0, y = 0;
};

// Fixed-size, so the thousands of nodes of a plan cost no allocations.
struct Node {
    State state;
    std::array<int, 3> queue{};
    std::array<Move, 3> plan{};
    std::size_t queued = 0, planned = 0;
    int hits = 0, lines = 0;
    double rating = 0;
    bool stuck = false;  // a piece is left that fits nowhere
};

struct Planned {
    std::vector<Move> moves;
    bool stuck = true;
};

// Plans the whole queue: a beam over the orders and places of the waiting pieces, so the last
// piece is not left without room. Ends early on a win; a plan that gets stuck is a last resort.
Planned Plan(const State& start, const std::vector<int>& queue, std::size_t beam) {
    Node root{start};
    for (int t : queue) root.queue[root.queued++] = t;
    std::vector<Node> frontier{root}, next;
    Node best;
    bool haveBest = false;
    auto offer = [&](const Node& n) {
        if (haveBest && n.rating <= best.rating) return;
        best = n;
        haveBest = true;
    };
    // Keeps the `beam` best, best first; an equal rating does not displace an earlier node.
    auto keep = [&](const Node& n) {
        if (next.size() == beam && n.rating <= next.back().rating) return;
        auto at = std::find_if(next.begin(), next.end(),
                               [&](const Node& o) { return n.rating > o.rating; });
        next.insert(at, n);
        if (next.size() > beam) next.pop_back();
    };
    Node c;
    while (!frontier.empty()) {
        next.clear();
        for (Node& n : frontier) {
            bool moved = false;
            for (std::size_t slot = 0; slot < n.queued; ++slot) {
                const Config::Shape& shape = *Config::GetArrayBlockFromType(n.queue[slot]);
                for (int x = 0; x < SIZE; ++x)
                    for (int y = 0; y < SIZE; ++y) {
                        if (!BoardRules::FitsAt(n.state.board, shape, x, y)) continue;
                        moved = true;
                        c = n;
                        int lines = 0;
                        c.hits += PlaceAndClear(c.state, shape, x, y, &lines);
                        c.lines += lines;
                        std::copy(c.queue.begin() + slot + 1, c.queue.begin() + c.queued,
                                  c.queue.begin() + slot);
                        --c.queued;
                        c.plan[c.planned++] = {slot, x, y};
                        if (c.state.hitsLeft <= 0) {
                            c.rating = 1e9 - static_cast<double>(c.planned);
                            offer(c);
                            continue;
                        }
                        c.rating = Rate(c.state, c.hits, c.lines);
                        if (c.queued == 0)
                            offer(c);
                        else
                            keep(c);
                    }
            }
            if (!moved && n.planned > 0) {
                n.rating -= 1e6;  // the game would end with pieces waiting
                n.stuck = true;
                offer(n);
            }
        }
        std::swap(frontier, next);
    }
    if (!haveBest) return {};
    return {{best.plan.begin(), best.plan.begin() + static_cast<std::ptrdiff_t>(best.planned)},
            best.stuck};
}

std::vector<int> NewQueue(const Board& b, engine::Random& random) {
    std::vector<int> types(Config::TOTAL_BLOCK);
    std::iota(types.begin(), types.end(), 0);
    std::vector<int> shuffled;
    while (!types.empty()) {
        const int index = random.Range(0, static_cast<int>(types.size()));
        shuffled.push_back(types[index]);
        types.erase(types.begin() + index);
    }
    return BoardRules::QueueTypes(b, shuffled);
}
}  // namespace

Game Play(const BoardRules::Level& level, std::uint64_t seed, int cap) {
    State s{level.board, {}, level.levelNumber};
    for (int x = 0; x < SIZE; ++x)
        for (int y = 0; y < SIZE; ++y) s.numbered[x][y] = s.board[x][y] >= 0;
    engine::Random random(seed);
    Game game;
    while (game.placements < cap) {
        std::vector<int> queue = NewQueue(s.board, random);
        Planned plan = Plan(s, queue, 8);
        // A plan that leaves a piece without room would end the game: look wider first.
        if (plan.stuck) plan = Plan(s, queue, 64);
        if (plan.moves.empty()) return game;
        for (const Move& move : plan.moves) {
            const Config::Shape& shape = *Config::GetArrayBlockFromType(queue[move.slot]);
            PlaceAndClear(s, shape, move.x, move.y);
            queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(move.slot));
            ++game.placements;
            if (s.hitsLeft <= 0) {
                game.won = true;
                return game;
            }
        }
        if (!queue.empty()) return game;  // stuck with pieces waiting
    }
    return game;
}

}  // namespace levelcheck
