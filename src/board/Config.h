// The fixed catalogue of the block puzzle: the 31 piece shapes with their points, and the geometry
// and price constants shared by the board, the pieces and the HUD.
#pragma once

#include <vector>

class Config {
public:
    // A shape is indexed [x][y]: x the column from the left, y the row from the bottom; 1 is filled.
    using Shape = std::vector<std::vector<int>>;

    static constexpr int DIAMOND_CHANGE = 20;
    static constexpr float CELL_SIZE = 0.68f;
    static constexpr float CELL_SCALE_SMALL = 0.5f;
    static constexpr float CELL_SCALE_SELECTION =
        1.0f;  // the board's own size: held over its landing it covers it
    static constexpr float CELL_SCALE_NORMAL = 1.0f;
    static constexpr float SCREEN_WIDTH = 7.2f;
    static constexpr float SCREEN_HEIGHT = 12.8f;
    static constexpr int TOTAL_BLOCK = 31;

    static constexpr int TYPE_BLOCK_O_VUONG_1X1 = 0;
    static constexpr int TYPE_BLOCK_2_O_DOC = 1;
    static constexpr int TYPE_BLOCK_2_O_NGANG = 2;
    static constexpr int TYPE_BLOCK_3_O_DOC = 3;
    static constexpr int TYPE_BLOCK_3_O_NGANG = 4;
    static constexpr int TYPE_BLOCK_4_O_DOC = 5;
    static constexpr int TYPE_BLOCK_4_O_NGANG = 6;
    static constexpr int TYPE_BLOCK_5_O_DOC = 7;
    static constexpr int TYPE_BLOCK_5_O_NGANG = 8;
    static constexpr int TYPE_BLOCK_O_VUONG_2X2 = 9;
    static constexpr int TYPE_BLOCK_2_2_RU = 10;
    static constexpr int TYPE_BLOCK_2_2_LU = 11;
    static constexpr int TYPE_BLOCK_2_2_RD = 12;
    static constexpr int TYPE_BLOCK_2_2_LD = 13;
    static constexpr int TYPE_BLOCK_3_3_RU = 14;
    static constexpr int TYPE_BLOCK_3_3_LU = 15;
    static constexpr int TYPE_BLOCK_3_3_RD = 16;
    static constexpr int TYPE_BLOCK_3_3_LD = 17;
    static constexpr int TYPE_BLOCK_4_1_DOC = 18;
    static constexpr int TYPE_BLOCK_4_1_NGANG = 19;
    static constexpr int TYPE_BLOCK_3_1_DOC = 20;
    static constexpr int TYPE_BLOCK_3_1_NGANG = 21;
    static constexpr int TYPE_BLOCK_2_2_DOC = 22;
    static constexpr int TYPE_BLOCK_2_2_NGANG = 23;
    static constexpr int TYPE_BLOCK_O_VUONG_3X1 = 24;
    static constexpr int TYPE_BLOCK_O_VUONG_1x3 = 25;
    static constexpr int TYPE_BLOCK_U_2_3 = 26;
    static constexpr int TYPE_BLOCK_U_3_2 = 27;
    static constexpr int TYPE_BLOCK_X = 28;
    static constexpr int TYPE_BLOCK_Z_DOC = 29;
    static constexpr int TYPE_BLOCK_Z_NGANG = 30;

    // The shared matrix of a type, or null outside 0 to 30.
    static const Shape* GetArrayBlockFromType(int typeB);
    // Points for placing a piece of that type: 10 per filled cell; 0 outside 0 to 30.
    static int getScoreWithType(int typeB);
};
