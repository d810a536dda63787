// Malformed UTF-8 is drawn as replacement characters in the main font, never as a code point made
// of the bytes after a bad lead ("\xE4zz" read as U+4EBA would go to the CJK font). The pictures
// are kept while they are drawn and let go after, and one asked for again is the same picture.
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
    std::vector<std::uint32_t> Pixels(const std::string& text, int size = 40, bool bold = false,
                                      int maxWidth = 0, int maxHeight = 0) {
        const engine::TextImage* t = raster->Get(text, size, bold, maxWidth, maxHeight);
        if (!t) return {};
        std::vector<std::uint32_t> out(t->image.pixels.begin(), t->image.pixels.end());
        out.push_back(static_cast<std::uint32_t>(t->image.width));
        return out;
    }
    void EndFrames(int n) {
        for (int i = 0; i < n; ++i) raster->EndFrame();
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

// Each face keeps a few fonts, the oldest set to a new size when more sizes are asked for: a text
// drawn after others of other sizes and faces (more sizes of each face than it keeps fonts) is the
// same picture as one drawn by a raster that never drew anything else.
TEST_F(TextRasterText, ATextIsTheSamePictureWhateverWasDrawnBeforeIt) {
    struct Case {
        const char* text;
        int size;
        bool bold;
        int maxWidth;
    };
    const Case cases[] = {
        {"Grainfit", 76, true, 0},           {"Grainfit", 73, true, 0},
        {"1,234,567", 13, false, 0},         {"Ayarlar \xC3\xA7\xC4\x9F", 54, true, 0},
        {"\xE8\xAE\xBE\xE7\xBD\xAE Sound", 36, true, 0},  // CJK and Latin in one line
        {"\xE8\xAE\xBE\xE7\xBD\xAE", 36, false, 0},
        {"Watch a video for twenty diamonds", 30, true, 200},  // wrapped
        {"x", 4, false, 0},                  {"Grainfit", 400, true, 0},
        {"+70", 84, false, 0},               {"23", 34, false, 0},
    };
    std::vector<std::vector<std::uint32_t>> alone;
    for (const Case& c : cases) {
        raster = std::make_unique<engine::TextRaster>();
        ASSERT_TRUE(raster->Init());
        alone.push_back(Pixels(c.text, c.size, c.bold, c.maxWidth));
        ASSERT_GT(alone.back().size(), 1u) << c.text;
    }
    raster = std::make_unique<engine::TextRaster>();
    ASSERT_TRUE(raster->Init());
    // Backwards, then forwards again once every picture was let go: each size follows others.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t k = 0; k < std::size(cases); ++k) {
            const std::size_t i = pass == 0 ? std::size(cases) - 1 - k : k;
            const Case& c = cases[i];
            EXPECT_TRUE(Pixels(c.text, c.size, c.bold, c.maxWidth) == alone[i])
                << c.text << " at " << c.size << ", pass " << pass;
        }
        EndFrames(engine::TextRaster::KEEP_FRAMES + 2);
        EXPECT_EQ(raster->Pictures(), 0u);
    }
}

// A picture stays while it is drawn, goes KEEP_FRAMES frames after it was last drawn (or at a
// trim, when the last frame did not draw it), and comes back as the same pixels.
TEST_F(TextRasterText, APictureIsKeptWhileDrawnAndLetGoAfter) {
    const auto title = Pixels("Grainfit", 76, true);
    const auto score = Pixels("1,234", 40, true);
    ASSERT_EQ(raster->Pictures(), 2u);
    const std::size_t bytes = raster->PictureBytes();
    EXPECT_EQ(bytes, (title.size() - 1 + score.size() - 1) * 4);

    // Drawn every frame, the title stays; the score, not drawn, goes after KEEP_FRAMES.
    for (int i = 0; i < engine::TextRaster::KEEP_FRAMES; ++i) {
        Pixels("Grainfit", 76, true);
        raster->EndFrame();
    }
    EXPECT_EQ(raster->Pictures(), 2u) << "the score was last drawn KEEP_FRAMES frames ago";
    Pixels("Grainfit", 76, true);
    raster->EndFrame();
    EXPECT_EQ(raster->Pictures(), 1u);
    EXPECT_TRUE(Pixels("1,234", 40, true) == score) << "asked for again, the same pixels";

    // A trim keeps what this frame and the last one drew, and nothing else.
    raster->EndFrame();
    Pixels("Grainfit", 76, true);
    raster->EndFrame();
    Pixels("Level", 40, true);
    raster->Trim();
    EXPECT_EQ(raster->Pictures(), 2u) << "the title (last frame) and the level (this one)";
    EXPECT_TRUE(Pixels("Grainfit", 76, true) == title);
    EXPECT_EQ(raster->Pictures(), 2u);
}

// A label whose box changes size (one that pulses) asks for many boxes; those that lay the text
// out the same way share one picture, and a box that wraps or shrinks it has one of its own.
TEST_F(TextRasterText, BoxesThatLayATextOutTheSameWayShareItsPicture) {
    const engine::TextImage* free = raster->Get("Grainfit", 76, true, 0, 0, 1);
    for (int w = 400; w < 420; ++w)
        EXPECT_EQ(raster->Get("Grainfit", 76, true, w, 100 + w % 7, 1), free) << "box " << w;
    EXPECT_EQ(raster->Pictures(), 1u);
    const engine::TextImage* shrunk = raster->Get("Grainfit", 76, true, 150, 0, 1);
    EXPECT_NE(shrunk, free);
    EXPECT_LT(shrunk->image.width, free->image.width);
    const engine::TextImage* wrapped = raster->Get("Grain fit", 76, true, 250, 0, 1);
    EXPECT_GT(wrapped->image.height, free->image.height) << "two lines";
    EXPECT_EQ(raster->Pictures(), 3u);
    // Every request drawn keeps the shared picture: none is let go while one of them is drawn.
    for (int i = 0; i <= engine::TextRaster::KEEP_FRAMES; ++i) {
        raster->Get("Grainfit", 76, true, 400 + i % 20, 100, 1);
        raster->EndFrame();
    }
    EXPECT_EQ(raster->Pictures(), 1u);
    EXPECT_EQ(raster->Get("Grainfit", 76, true, 0, 0, 1), free);
}

}  // namespace
