/*
 * Maps each piece type to a small colour index, and that index to a tint and a mark's icon name.
 * The index is what cells and saved games carry, so the tint tables can change without touching a
 * save, while reordering the indices would recolour saved boards. Saving appends one colour per
 * cell to the board's own text, and loading needs the board already read, because it keeps colours
 * on filled cells only.
 */
#include "board/PieceColours.h"

#include <charconv>

#include "board/Config.h"
#include "core/DataManager.h"

using engine::Color;

namespace PieceColours {

namespace {
// Warm glossy tones, each far enough from its neighbours on the board to read at a glance.
constexpr std::array<Color, COUNT> NORMAL = {Color::White(),
                                             Color::Rgb255(255, 206, 84),
                                             Color::Rgb255(96, 204, 128),
                                             Color::Rgb255(92, 140, 240),
                                             Color::Rgb255(238, 104, 110),
                                             Color::Rgb255(176, 124, 236),
                                             Color::Rgb255(246, 160, 70),
                                             Color::Rgb255(84, 206, 232)};
// Tones kept apart for the common kinds of colour blindness; the marks carry the rest.
constexpr std::array<Color, COUNT> SAFE = {Color::White(),
                                           Color::Rgb255(240, 228, 66),
                                           Color::Rgb255(0, 158, 115),
                                           Color::Rgb255(0, 114, 178),
                                           Color::Rgb255(213, 94, 0),
                                           Color::Rgb255(204, 121, 167),
                                           Color::Rgb255(230, 159, 0),
                                           Color::Rgb255(86, 180, 233)};
// Shares its index with NORMAL and SAFE, so the three tables must change together: colour 4 is the
// crown in either palette.
constexpr std::array<const char*, COUNT> MARKS = {
    "",           "icon_star", "icon_check",      "icon_close",
    "icon_crown", "icon_play", "icon_arrow_down", "icon_drop"};

// Guards every table lookup: a negative index cast to size_t would land far past the end.
bool InRange(int colour) {
    return colour >= 0 && colour < COUNT;
}
}  // namespace

// The range tests lean on the order of Config's type numbers, so a type added inside a range takes
// that range's colour. A type that matches no test gets DEFAULT.
int OfType(int type) {
    using C = Config;
    if (type == C::TYPE_BLOCK_O_VUONG_1X1) return 1;
    if (type >= C::TYPE_BLOCK_2_O_DOC && type <= C::TYPE_BLOCK_3_O_NGANG) return 2;  // short bars
    if (type >= C::TYPE_BLOCK_4_O_DOC && type <= C::TYPE_BLOCK_5_O_NGANG) return 3;  // long bars
    if (type == C::TYPE_BLOCK_O_VUONG_2X2 || type == C::TYPE_BLOCK_O_VUONG_3X1 ||
        type == C::TYPE_BLOCK_O_VUONG_1x3)
        return 4;  // squares and blocks
    if (type >= C::TYPE_BLOCK_2_2_RU && type <= C::TYPE_BLOCK_3_3_LD) return 5;      // corners
    if (type >= C::TYPE_BLOCK_4_1_DOC && type <= C::TYPE_BLOCK_2_2_NGANG) return 6;  // Ls and Ts
    if (type >= C::TYPE_BLOCK_U_2_3 && type <= C::TYPE_BLOCK_Z_NGANG) return 7;      // the odd ones
    return DEFAULT;
}

Color Tint(int colour, bool colourBlind) {
    const int c = InRange(colour) ? colour : DEFAULT;
    return colourBlind ? SAFE[static_cast<std::size_t>(c)] : NORMAL[static_cast<std::size_t>(c)];
}

const char* Mark(int colour) {
    return InRange(colour) ? MARKS[static_cast<std::size_t>(colour)] : "";
}

std::string ToSaveText(const BoardRules::Board& board, const Grid& colours) {
    std::string text = BoardRules::ToSaveText(board);
    for (int k = 0; k < BoardRules::SIZE * BoardRules::SIZE; ++k) {
        const int x = k / BoardRules::SIZE, y = k % BoardRules::SIZE;
        // An empty cell still writes DEFAULT, since loading finds a colour by its position in the
        // list.
        const int c =
            board[x][y] != BoardRules::EMPTY && InRange(colours[x][y]) ? colours[x][y] : DEFAULT;
        text += ',';
        text += std::to_string(c);
    }
    return text;
}

Grid FromSaveText(const std::string& text, const BoardRules::Board& board) {
    Grid colours{};
    constexpr int CELLS = BoardRules::SIZE * BoardRules::SIZE;
    std::size_t pos = 0;
    // Past the board's own values first.
    for (int k = 0; k < CELLS; ++k) {
        // With the board's values separated by commas, the last comma skipped here is the one
        // written before the first colour.
        const std::size_t comma = text.find(',', pos);
        if (comma == std::string::npos) return colours;  // an older save: no colours
        pos = comma + 1;
    }
    for (int k = 0; k < CELLS && pos <= text.size(); ++k) {
        std::size_t comma = text.find(',', pos);
        if (comma == std::string::npos) comma = text.size();
        int v = DEFAULT;
        const char* last = text.data() + comma;
        const auto r = std::from_chars(text.data() + pos, last, v);
        // Must match the order in ToSaveText, where y runs fastest: with a SIZE of 9, k = 10 is x
        // 1, y 1.
        const int x = k / BoardRules::SIZE, y = k % BoardRules::SIZE;
        // The whole field must be a number, so "3x" is dropped; a bad value costs only its own
        // cell its colour.
        if (r.ec == std::errc() && r.ptr == last && InRange(v) && board[x][y] != BoardRules::EMPTY)
            colours[x][y] = v;
        pos = comma + 1;
    }
    return colours;
}

// Tint does not read this setting itself; its caller passes the choice in.
bool ColourBlind() {
    return DataManager::GetColourBlind();
}
void SetColourBlind(bool on) {
    DataManager::SetColourBlind(on);
}

}  // namespace PieceColours
