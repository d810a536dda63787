#include "levelsim.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "board/BoardBits.h"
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
using BoardBits::Bits;
constexpr int LINES = 27;  // BoardBits::LINES: rows, columns, squares

// Each piece's cells as bits and every place its box lies on the board, in the order the plan
// tries them (x, then y): the candidates of a plan are thousands of fit tests.
struct Place {
    Bits cells;
    int x, y;
    // The lines through its cells, each once, with how many of its cells (five at most) lie on it.
    std::array<std::uint8_t, 15> lines, cellsOnLine;
    int lineCount;
};
struct Piece {
    BoardBits::ShapeBits bits;
    std::vector<Place> places;
};
const std::array<Piece, Config::TOTAL_BLOCK>& Pieces() {
    static const auto pieces = [] {
        std::array<Piece, Config::TOTAL_BLOCK> out;
        for (int t = 0; t < Config::TOTAL_BLOCK; ++t) {
            Piece& p = out[t];
            p.bits = BoardBits::FromShape(*Config::GetArrayBlockFromType(t));
            for (int x = 0; x < SIZE; ++x)
                for (int y = 0; y < SIZE; ++y) {
                    if (!BoardBits::OnBoard(p.bits, x, y)) continue;
                    Place place{BoardBits::At(p.bits, x, y), x, y, {}, {}, 0};
                    for (int line = 0; line < LINES; ++line)
                        if (const int on = BoardBits::Count(place.cells & BoardBits::LINES[line])) {
                            place.lines[place.lineCount] = static_cast<std::uint8_t>(line);
                            place.cellsOnLine[place.lineCount++] = static_cast<std::uint8_t>(on);
                        }
                    p.places.push_back(place);
                }
        }
        return out;
    }();
    return pieces;
}

struct State {
    Board board;
    Bits free = 0;    // the EMPTY cells of board
    Bits filled = 0;  // its cells that count towards a line
    // A numbered cell showing 1 has value 0 like a placed cell, so it is tracked.
    Bits numbered = 0;
    int hitsLeft = 0;
    // Kept as pieces land, so a rating needs no count over the lines.
    std::array<std::uint8_t, LINES> filledPerLine{};
    std::uint32_t wanted = 0;   // the lines through numbered cells, one bit each
    int progress = 0;           // the sum over wanted lines of their filled cells squared
    bool lineComplete = false;  // a line is full before any piece lands (numbered cells only)
};

// Works out the bits and the line counts from the board and the numbered cells.
void Recount(State& s) {
    s.free = BoardBits::Free(s.board);
    s.filled = BoardBits::Filled(s.board);
    s.wanted = 0;
    s.progress = 0;
    s.lineComplete = false;
    for (int i = 0; i < LINES; ++i) {
        const int filled = BoardBits::Count(s.filled & BoardBits::LINES[i]);
        s.filledPerLine[i] = static_cast<std::uint8_t>(filled);
        s.lineComplete |= filled == SIZE;
        if (s.numbered & BoardBits::LINES[i]) {
            s.wanted |= 1u << i;
            s.progress += filled * filled;
        }
    }
}

struct Landing {
    int progress;  // the state's progress once the piece is down
    bool clears;   // a line is full then
};
// What the piece landing on the place makes of the lines: a wanted line going from n to n + m
// filled cells adds 2nm + m * m to the progress.
Landing Land(const State& s, const Place& place) {
    Landing l{s.progress, s.lineComplete};
    for (int k = 0; k < place.lineCount; ++k) {
        const int line = place.lines[k], n = s.filledPerLine[line], m = place.cellsOnLine[k];
        if (s.wanted >> line & 1) l.progress += 2 * n * m + m * m;
        l.clears |= n + m == SIZE;
    }
    return l;
}

// Marks the place's cells occupied.
void Occupy(State& s, const Place& place) {
    for (Bits left = place.cells; left; left &= left - 1) {
        const auto low = static_cast<std::uint64_t>(left);
        const int i = low ? __builtin_ctzll(low)
                          : 64 + __builtin_ctzll(static_cast<std::uint64_t>(left >> 64));
        s.board[i / SIZE][i % SIZE] = BoardRules::OCCUPIED;
    }
    const Landing landed = Land(s, place);
    s.progress = landed.progress;
    s.lineComplete = landed.clears;
    for (int k = 0; k < place.lineCount; ++k)
        s.filledPerLine[place.lines[k]] += place.cellsOnLine[k];
    s.free &= ~place.cells;
    s.filled |= place.cells;
}

// Places the piece, clears, and returns the hits.
int PlaceAndClear(State& s, const Place& place, int* lines = nullptr) {
    Occupy(s, place);
    if (lines) *lines = 0;
    if (!s.lineComplete) return 0;  // most placements; spares the rules' allocations
    const BoardRules::Lines found = BoardRules::FindLines(s.board);
    if (lines) *lines = found.Count();
    int hits = 0;
    for (const auto& [x, y] : BoardRules::ClearedCells(found)) {
        const Bits cell = BoardBits::Cell(x, y);
        if (!(s.numbered & cell)) continue;
        ++hits;
        if (s.board[x][y] == 0) s.numbered &= ~cell;
    }
    BoardRules::Clear(s.board, found, true);
    Recount(s);
    s.hitsLeft -= hits;
    return hits;
}

// How good a plan is: its hits first, then its clears, then how open it leaves the board (free
// cells, few cells walled in, short borders between free and filled) and how close the lines
// through numbered cells are to complete (`progress`). Read from the free cells' bits, so a
// placement that clears nothing is rated before any copy.
double Rate(Bits f, int progress, int hits, int lines) {
    constexpr Bits BOTTOM = BoardBits::LINES[0], TOP = BoardBits::LINES[SIZE - 1];
    // A free cell's free neighbours, one direction at a time: bit i is set when that neighbour
    // of cell i is free. The wall counts as filled: cells along it are hard to fill.
    const Bits left = (f << SIZE) & BoardBits::ALL, right = f >> SIZE;
    const Bits below = (f << 1) & ~BOTTOM & BoardBits::ALL, above = (f >> 1) & ~TOP;
    const int free = BoardBits::Count(f);
    const int open = BoardBits::Count(f & left) + BoardBits::Count(f & right) +
                     BoardBits::Count(f & below) + BoardBits::Count(f & above);
    const int edges = 4 * free - open;
    const int holes = BoardBits::Count(f & ~(left | right | below | above));
    return 1000.0 * hits + 200.0 * lines + 2.0 * free - 25.0 * holes - 12.0 * edges + progress;
}

struct Move {
    std::size_t slot = 0;  // in the queue as it is when the move is made
    const Place* place = nullptr;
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
                const int type = n.queue[slot];
                for (const Place& place : Pieces()[type].places) {
                    if (place.cells & ~n.state.free) continue;
                    moved = true;
                    const Landing landing = Land(n.state, place);
                    const bool clears = landing.clears;
                    const bool last = n.queued == 1;
                    // Most placements clear nothing: they are rated from the bits, and copied
                    // only when the beam or the best plan would take them.
                    if (!clears && n.state.hitsLeft > 0) {
                        const double rating =
                            Rate(n.state.free & ~place.cells, landing.progress, n.hits, n.lines);
                        if (last ? haveBest && rating <= best.rating
                                 : next.size() == beam && rating <= next.back().rating)
                            continue;
                    }
                    c = n;
                    int lines = 0;
                    if (clears) {
                        c.hits += PlaceAndClear(c.state, place, &lines);
                    } else {
                        Occupy(c.state, place);
                    }
                    c.lines += lines;
                    std::copy(c.queue.begin() + slot + 1, c.queue.begin() + c.queued,
                              c.queue.begin() + slot);
                    --c.queued;
                    c.plan[c.planned++] = {slot, &place};
                    if (c.state.hitsLeft <= 0) {
                        c.rating = 1e9 - static_cast<double>(c.planned);
                        offer(c);
                        continue;
                    }
                    c.rating = Rate(c.state.free, c.state.progress, c.hits, c.lines);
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
    State s{level.board, 0, 0, 0, level.levelNumber};
    for (int x = 0; x < SIZE; ++x)
        for (int y = 0; y < SIZE; ++y)
            if (s.board[x][y] >= 0) s.numbered |= BoardBits::Cell(x, y);
    Recount(s);
    engine::Random random(seed);
    Game game;
    while (game.placements < cap) {
        std::vector<int> queue = NewQueue(s.board, random);
        Planned plan = Plan(s, queue, 8);
        // A plan that leaves a piece without room would end the game: look wider first.
        if (plan.stuck) plan = Plan(s, queue, 64);
        if (plan.moves.empty()) return game;
        for (const Move& move : plan.moves) {
            PlaceAndClear(s, *move.place);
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
