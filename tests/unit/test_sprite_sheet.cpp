/*
 * Feeds small JSON texts to SpriteSheet::Parse and JsonRead and checks what comes out for good and
 * bad values. A bad value inside a frame costs only that value: Parse still returns true, the
 * default stands in and a log line names the key. A "frames" that is not an object makes Parse
 * itself return false. LogCapture is declared ahead of the Parse it watches, so that the messages
 * of that call land in it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <optional>

#include "platform/render/SpriteSheet.h"
#include "platform/services/JsonRead.h"
#include "unit/TestWorld.h"

using engine::SpriteSheet;

TEST(SpriteSheetTest, ReadsTheRealSheet) {
    TestWorld w;
    ASSERT_GT(w.sheet.Size(), 10u);
    const auto* panel = w.sheet.Frame("board_panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->w, 128);
    EXPECT_EQ(panel->ppu, 200);
    EXPECT_TRUE(panel->Sliced());
    EXPECT_EQ(w.sheet.ImageFile(), "sheet.pix");
}

// A value of the wrong type or out of range logs and reads as the default; the rest of the frame
// and the other frames still load.
TEST(SpriteSheetTest, BadValuesGiveDefaultsAndALogLine) {
    struct Case {
        const char* what;
        const char* json;
        int x, y, w, h;
        float ppu;
        int border0;
        const char* logged;
    };
    // The defaults are 100 for ppu and 0 for the rest. Checks can span several values: x =
    // 2147483647 with w = 2 resets x but keeps w, and a border of 11 on a frame 10 wide falls back
    // to 0 while w and h stay 10. A fraction is no error: 3.9 reads as 3 and logs nothing.
    const Case cases[] = {
        {"ppu an array", R"({"frames":{"f":{"ppu":[],"w":8}}})", 0, 0, 8, 0, 100, 0, "\"ppu\""},
        {"ppu tiny", R"({"frames":{"f":{"ppu":1e-300,"w":8}}})", 0, 0, 8, 0, 100, 0, "\"ppu\""},
        {"ppu negative", R"({"frames":{"f":{"ppu":-5}}})", 0, 0, 0, 0, 100, 0, "\"ppu\""},
        {"x a text", R"({"frames":{"f":{"x":"12","y":3}}})", 0, 3, 0, 0, 100, 0, "\"x\""},
        {"w past an int", R"({"frames":{"f":{"w":1e300,"h":4}}})", 0, 0, 0, 4, 100, 0, "\"w\""},
        {"x past the atlas", R"({"frames":{"f":{"x":2147483647,"w":2}}})", 0, 0, 2, 0, 100, 0, "\"x\""},
        {"negative y", R"({"frames":{"f":{"y":-1}}})", 0, 0, 0, 0, 100, 0, "\"y\""},
        {"border wider than the frame", R"({"frames":{"f":{"w":10,"h":10,"border":[11,1,1,1]}}})", 0, 0, 10, 10,
         100, 0, "\"border\""},
        {"border of three", R"({"frames":{"f":{"w":10,"border":[1,1,1]}}})", 0, 0, 10, 0, 100, 0, "\"border\""},
        {"fraction cut", R"({"frames":{"f":{"x":3.9,"ppu":50}}})", 3, 0, 0, 0, 50, 0, nullptr},
    };
    for (const Case& c : cases) {
        LogCapture log;
        SpriteSheet sheet;
        EXPECT_TRUE(sheet.Parse(c.json)) << c.what;
        const auto* f = sheet.Frame("f");
        ASSERT_NE(f, nullptr) << c.what;
        EXPECT_EQ(f->x, c.x) << c.what;
        EXPECT_EQ(f->y, c.y) << c.what;
        EXPECT_EQ(f->w, c.w) << c.what;
        EXPECT_EQ(f->h, c.h) << c.what;
        EXPECT_EQ(f->ppu, c.ppu) << c.what;
        EXPECT_EQ(f->border[0], c.border0) << c.what;
        // A null `logged` demands silence, so an unexpected message fails the row too.
        if (c.logged)
            EXPECT_TRUE(log.Contains(c.logged)) << c.what;
        else
            EXPECT_TRUE(log.lines.empty()) << c.what;
    }
}

// The message must name both the key and the value used in its place.
TEST(SpriteSheetTest, TheStartUpAbortOfAWrongTypeIsGone) {
    LogCapture log;
    SpriteSheet sheet;
    EXPECT_TRUE(sheet.Parse(R"({"frames":{"":{"ppu":[]}}})"));
    EXPECT_TRUE(sheet.Has(""));
    EXPECT_TRUE(log.Contains("\"ppu\" is not usable; using 100"));
}

TEST(SpriteSheetTest, ImageMustBeAPlainFileName) {
    // A number, a path with directories and a missing key all end at the default name, and Parse
    // still succeeds.
    const std::pair<const char*, const char*> rows[] = {
        {R"({"image":"atlas.png","frames":{}})", "atlas.png"}, {R"({"image":7,"frames":{}})", "sheet.pix"},
        {R"({"image":"../../etc/x.png","frames":{}})", "sheet.pix"}, {R"({"image":"","frames":{}})", "sheet.pix"},
        {R"({"frames":{}})", "sheet.pix"}};
    for (const auto& [json, image] : rows) {
        SpriteSheet sheet;
        EXPECT_TRUE(sheet.Parse(json)) << json;
        EXPECT_EQ(sheet.ImageFile(), image) << json;
    }
    SpriteSheet broken;
    // Declared after the loop, so the messages of the rows above cannot satisfy the check below.
    LogCapture log;
    EXPECT_FALSE(broken.Parse(R"({"frames":[]})"));
    EXPECT_TRUE(log.Contains("not valid"));
}

TEST(JsonReadTest, IntegerAndNumberTable) {
    using nlohmann::json;
    struct Row {
        json value;
        std::optional<long long> integer;  // within 0 .. 100
    };
    // Both bounds are inclusive, and a value outside them is refused, not clamped: 100 passes, 101
    // gives nullopt. NaN needs its own row because it compares false with both bounds, so a plain
    // "below min or above max" test would let it through.
    const Row rows[] = {
        {json(5), 5},        {json(0), 0},         {json(100), 100},    {json(101), std::nullopt},
        {json(-1), std::nullopt}, {json(7.9), 7},  {json(1e300), std::nullopt}, {json("5"), std::nullopt},
        {json::array(), std::nullopt}, {json(nullptr), std::nullopt}, {json(true), std::nullopt},
        {json(18446744073709551615ull), std::nullopt}, {json(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(engine::JsonRead::Integer(r.value, 0, 100), r.integer) << r.value.dump();
    // 2^63 is about 9.22e18, so 9.3e18 has no long long value and converting it would be
    // undefined. The range must be checked while the value is still a double.
    EXPECT_EQ(engine::JsonRead::Integer(json(9.3e18), LLONG_MIN, LLONG_MAX), std::nullopt) << "past 2^63";
    EXPECT_EQ(engine::JsonRead::Number(json(0.5), 0, 1), 0.5);
    EXPECT_EQ(engine::JsonRead::Number(json("0.5"), 0, 1), std::nullopt);
    // The byte 0xFF is not valid UTF-8, and nlohmann's dump() throws on it by default. Dump puts
    // U+FFFD in its place.
    EXPECT_EQ(engine::JsonRead::Dump(json(std::string("a\xff"))), "\"a\xEF\xBF\xBD\"");
}
