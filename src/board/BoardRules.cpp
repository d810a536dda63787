/*
 * Decides placement, line completion, clearing and queue contents on a plain grid of ints, and
 * turns that grid into and out of text. FindLines yields line numbers, ClearedCells turns them
 * into distinct cells, and Clear lowers or empties those cells. FitsAnywhere and FindLines work on
 * bit masks from BoardBits, while FitsAt reads the cells one by one. Nothing is kept between
 * calls, and Clear alone changes a board passed in.
 */
#include "board/BoardRules.h"

#include <charconv>

#include "board/BoardBits.h"

namespace BoardRules {

Board EmptyBoard() {
    Board b;
    for (auto& col : b) col.fill(EMPTY);
    return b;
}

bool FitsAt(const Board& b, const Config::Shape& shape, int bx, int by) {
    const int w = static_cast<int>(shape.size());
    // The height comes from the first column, which exists only when w is not 0; the other columns
    // are taken to be as tall.
    const int h = w ? static_cast<int>(shape[0].size()) : 0;
    // This must come before the cell loop, which indexes b without further checks. A shape 3 wide
    // passes at bx = 6 (6 + 3 = 9) and fails at 7.
    if (bx < 0 || by < 0 || bx + w > SIZE || by + h > SIZE) return false;
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            if (shape[x][y] >= 1 && !IsFree(b[bx + x][by + y])) return false;
    return true;
}

bool FitsAnywhere(const Board& b, const Config::Shape& shape) {
    // The board is read once; each place is then one test of the shape's cells against it.
    const BoardBits::ShapeBits s = BoardBits::FromShape(shape);
    const BoardBits::Bits taken = ~BoardBits::Free(b);
    for (int bx = 0; bx + s.w <= SIZE; ++bx)
        for (int by = 0; by + s.h <= SIZE; ++by)
            if (!(BoardBits::At(s, bx, by) & taken)) return true;
    return false;
}

bool HasFreeCell(const Board& b) {
    for (const auto& col : b)
        for (int v : col)
            if (IsFree(v)) return true;
    return false;
}

Lines FindLines(const Board& b) {
    Lines l;
    const BoardBits::Bits filled = BoardBits::Filled(b);
    // LINES holds rows at 0 to 8, columns at 9 to 17 and squares at 18 to 26, hence the offsets in
    // the calls below.
    auto full = [filled](int line) {
        return (filled & BoardBits::LINES[line]) == BoardBits::LINES[line];
    };
    for (int s = 0; s < SIZE; ++s)
        if (full(2 * SIZE + s)) l.squares.push_back(s);
    for (int x = 0; x < SIZE; ++x)
        if (full(SIZE + x)) l.cols.push_back(x);
    for (int y = 0; y < SIZE; ++y)
        if (full(y)) l.rows.push_back(y);
    return l;
}

std::vector<std::array<int, 2>> ClearedCells(const Lines& lines) {
    std::array<std::array<bool, SIZE>, SIZE> taken{};
    std::vector<std::array<int, 2>> cells;
    // A cell shared by two lines must be listed once, or Clear would lower it twice in level mode.
    // One row crossing one column gives 9 + 9 - 1 = 17 cells.
    auto take = [&](int x, int y) {
        if (taken[x][y]) return;
        taken[x][y] = true;
        cells.push_back({x, y});
    };
    for (int y : lines.rows)
        for (int x = 0; x < SIZE; ++x) take(x, y);
    for (int x : lines.cols)
        for (int y = 0; y < SIZE; ++y) take(x, y);
    // Square 5 covers x 3 to 5 (5 / 3 = 1) and y 6 to 8 (5 % 3 = 2).
    for (int s : lines.squares)
        for (int x = 3 * (s / 3); x < 3 * (s / 3) + 3; ++x)
            for (int y = 3 * (s % 3); y < 3 * (s % 3) + 3; ++y) take(x, y);
    return cells;
}

void Clear(Board& b, const Lines& lines, bool levelMode) {
    for (const auto& [x, y] : ClearedCells(lines)) {
        int& v = b[x][y];
        // In level mode a 2 becomes 1 and a 0 becomes EMPTY; outside it the cell is emptied
        // whatever it held.
        v = levelMode && v >= 1 ? v - 1 : EMPTY;
    }
}

std::vector<int> QueueTypes(const Board& board, const std::vector<int>& shuffled) {
    std::vector<int> types;
    // Shared by all slots and never reset, so a type once tried is not drawn from the list again.
    std::size_t i = 0;
    for (int slot = 0; slot < 3; ++slot) {
        for (;;) {
            const int t = i < shuffled.size() ? shuffled[i] : Config::TYPE_BLOCK_O_VUONG_1X1;
            ++i;
            const Config::Shape* shape = Config::GetArrayBlockFromType(t);
            if (shape && FitsAnywhere(board, *shape)) {
                types.push_back(t);
                break;
            }
            // With 31 types, i reaches 32 only after the fallback piece itself has been tried, so
            // the loop always ends.
            if (i > shuffled.size()) return types;  // not even the 1 x 1 piece fits
        }
    }
    return types;
}

std::vector<std::string> SplitAtNonDigits(const std::string& text) {
    std::vector<std::string> items;
    if (text.empty()) return items;
    std::string current;
    // Makes a run of separators close one item only: "12, 3" gives "12" and "3". A minus sign is a
    // separator too.
    bool inGap = false;
    for (char c : text) {
        const bool digit = c >= '0' && c <= '9';
        if (digit) {
            current += c;
            inGap = false;
        } else if (!inGap) {
            items.push_back(current);  // empty when the text starts with a non-digit
            current.clear();
            inGap = true;
        }
    }
    // A text ending in a separator gets no empty last item: "5," is one item.
    if (!inGap) items.push_back(current);
    return items;
}

namespace {
bool ReadItem(const std::vector<std::string>& items, std::size_t k, int& out) {
    if (k >= items.size() || items[k].empty()) return false;
    const std::string& s = items[k];
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole item must be read; a number too large for int sets ec and also counts as
    // unreadable.
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
}  // namespace

Level ParseLevel(const std::string& text) {
    Level level;
    const auto items = SplitAtNonDigits(text);
    level.items = items.size();
    if (items.empty()) return level;
    for (int x = 0; x < SIZE; ++x)
        for (int y = 0; y < SIZE; ++y) {
            int n = 0;
            // Row by row: x = 2, y = 1 reads item 11. The limit of 100 keeps the stored value at
            // 99 or less, below BLOCKED.
            if (ReadItem(items, static_cast<std::size_t>(9 * y + x), n) && n >= 1 && n <= 100) {
                level.board[x][y] = n - 1;
                level.levelNumber += n;
            } else {
                level.board[x][y] = EMPTY;
            }
        }
    return level;
}

Board ParseTutorial(const std::string& text) {
    Board b = EmptyBoard();
    const auto items = SplitAtNonDigits(text);
    for (int x = 0; x < SIZE; ++x)
        for (int y = 0; y < SIZE; ++y) {
            int n = 0;
            // Column by column, unlike ParseLevel: x = 2, y = 1 reads item 19. A rejected item
            // leaves the cell as EmptyBoard set it.
            if (ReadItem(items, static_cast<std::size_t>(9 * x + y), n) && n >= 0 && n <= 101) b[x][y] = n - 1;
        }
    return b;
}

std::string ToSaveText(const Board& b) {
    std::string text;
    for (int k = 0; k < SIZE * SIZE; ++k) {
        if (k) text += ',';
        text += std::to_string(b[k / SIZE][k % SIZE]);
    }
    return text;
}

Board FromSaveText(const std::string& text) {
    Board b = EmptyBoard();
    std::size_t pos = 0;
    // After the last item pos is text.size() + 1, which ends the loop before a pointer past the
    // text is formed.
    for (int k = 0; k < SIZE * SIZE && pos <= text.size(); ++k) {
        std::size_t comma = text.find(',', pos);
        if (comma == std::string::npos) comma = text.size();
        int v = EMPTY;
        const char* first = text.data() + pos;
        const char* last = text.data() + comma;
        const auto r = std::from_chars(first, last, v);
        const bool known = v == EMPTY || v == OCCUPIED || v == BLOCKED;  // a standard board has no other values
        b[k / SIZE][k % SIZE] = (r.ec == std::errc() && r.ptr == last && known) ? v : EMPTY;
        pos = comma + 1;
    }
    return b;
}

}  // namespace BoardRules
