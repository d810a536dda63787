// Malformed UTF-8 is drawn as replacement characters in the main font, never as a code point made
// of the bytes after a bad lead ("\xE4zz" read as U+4EBA would go to the CJK font).
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/render/sdl/TextRaster.h"

namespace {

class TextRasterText : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(TTF_Init(), 0);
        raster = std::make_unique<engine::TextRaster>();
        ASSERT_TRUE(raster->Init());
    }
    void TearDown() override {
        raster.reset();  // its fonts close before the library does
        TTF_Quit();
    }
    std::vector<std::uint32_t> Pixels(const std::string& text) {
        const engine::TextImage* t = raster->Get(text, 40, false, 0, 0);
        if (!t) return {};
        return {t->image.pixels.begin(), t->image.pixels.end()};
    }
    std::unique_ptr<engine::TextRaster> raster;
};

TEST_F(TextRasterText, MalformedBytesDrawAsReplacementCharacters) {
    struct Case {
        const char* name;
        std::string text, drawnAs;
    };
    const Case cases[] = {
        {"a lead byte before a non-continuation byte", "\xC3(", "\xEF\xBF\xBD("},
        {"a three-byte lead before ASCII", "\xE4zz", "\xEF\xBF\xBDzz"},
        {"a lead byte cut by the end", "ab\xE2\x82", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a stray continuation byte",
         "a\x80"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"an overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        const auto drawn = Pixels(c.text);
        ASSERT_FALSE(drawn.empty()) << c.name;
        EXPECT_TRUE(drawn == Pixels(c.drawnAs)) << c.name;
    }
}

}  // namespace
