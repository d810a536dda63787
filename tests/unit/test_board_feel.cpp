// How the board's moments move: the clear's shrink curve and shake, a seven-line clear played
// through the screen (flash, bursts, banner, flying diamonds, the count-up), the landing preview,
// the pick-up, and a stopped clock stopping all of it.
#include <gtest/gtest.h>

#include <cmath>

#include "board/CellModel.h"
#include "board/ClearMotion.h"
#include "board_screens/BoardEffects.h"
#include "board_screens/UIManager.h"
#include "core/DataManager.h"
#include "core/FormatNumber.h"
#include "localisation/LanguageManager.h"
#include "platform/render/Renderable.h"
#include "unit/BoardDriver.h"

using BoardRules::Board;
using engine::GameObject;

// Checks the scale curve at its corner points. A cell's own motion takes 1 - STAGGER of the clear,
// beginning at its start: a cell starting at 0 is gone at 1 - STAGGER, and one starting at STAGGER
// is gone at 1.
TEST(ClearMotionCurve, StartsAndEndsAtTheClearsTimes) {
    using namespace ClearMotion;
    // The swell takes the share SWELL of a cell's own motion, so for a cell that starts at 0 it
    // peaks at this point of the whole clear.
    const float swellTop = SWELL * (1 - STAGGER);
    struct Row {
        float p, start, scale;
    } rows[] = {
        {0, 0, 1},                            // nothing has moved before the first frame
        {STAGGER * 0.5f, STAGGER, 1},         // the farthest cell waits for its turn
        {swellTop, 0, 1 + SWELL_SIZE},        // the swell tops out before the shrink
        {1 - STAGGER, 0, 0},                  // the nearest cell is gone early
        {1, STAGGER, 0},                      // the farthest is gone exactly at the end
        {1.02f, STAGGER, 0},                  // a last frame past the end stays at nothing
    };
    for (const Row& r : rows) EXPECT_NEAR(ScaleAt(r.p, r.start), r.scale, 1e-5f) << "p " << r.p << " start " << r.start;
    EXPECT_GT(ScaleAt(0.98f, STAGGER), 0.0f) << "the farthest cell is still there just before the end";
    // Past the swell's top a cell only ever gets smaller.
    for (float p = STAGGER + swellTop; p < 1; p += 0.01f)
        EXPECT_GE(ScaleAt(p, STAGGER), ScaleAt(p + 0.01f, STAGGER)) << p;
}

TEST(ClearMotionCurve, StaggerRunsOutwardFromThePlacedPiece) {
    const std::vector<std::array<int, 2>> placed{{4, 4}};
    const std::vector<std::array<int, 2>> row{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}};
    const float far = ClearMotion::Farthest(row, placed);
    // The row's ends, x 0 and x 8, are both 4 cells from the placed cell at x 4. That greatest
    // distance sets the scale: distance 0 starts at 0 and distance 4 at STAGGER.
    EXPECT_FLOAT_EQ(far, 4);
    EXPECT_FLOAT_EQ(ClearMotion::StartOf(4, 4, placed, far), 0);
    EXPECT_FLOAT_EQ(ClearMotion::StartOf(0, 4, placed, far), ClearMotion::STAGGER);
    EXPECT_LT(ClearMotion::StartOf(3, 4, placed, far), ClearMotion::StartOf(1, 4, placed, far));
}

TEST(ClearMotionCurve, OnlyBigClearsShakeAndOnlyEarly) {
    // One line fewer than the threshold does not shake even early on, when a seven-line clear
    // would.
    EXPECT_FLOAT_EQ(ClearMotion::ShakeAt(0.1f, ClearMotion::SHAKE_FROM - 1).x, 0);
    EXPECT_FLOAT_EQ(ClearMotion::ShakeAt(0.5f, 7).x, 0);
    EXPECT_FLOAT_EQ(ClearMotion::ShakeAt(0.7f, 7).y, 0);
    float most = 0;
    for (float p = 0.01f; p < 0.5f; p += 0.01f) {
        const engine::Vec2 s = ClearMotion::ShakeAt(p, 7);
        // The shake swings to both sides, so the size of each axis counts, whatever its sign.
        // Sampling begins just after 0 and ends before the half where the shake is over.
        most = std::max({most, std::fabs(s.x), std::fabs(s.y)});
    }
    EXPECT_GT(most, 0.03f) << "a seven-line clear is felt";
    EXPECT_LT(most, 0.13f) << "and stays small: at most 13 px";
}

namespace {
// Rows and columns each keep one hole outside the middle, so only the drop completes lines.
Board SevenLineBoard() {
    // Indexed by x, then y; 0 is a filled cell and -1 an empty one. Filling 3,4 to 5,4 completes
    // row 4, columns 3 to 5 and the three 3 by 3 squares stacked in those columns: 1 + 3 + 3 = 7.
    Board b;
    for (auto& c : b) c.fill(0);
    for (int x = 3; x <= 5; ++x) b[x][4] = -1;
    for (auto [x, y] : {std::array{0, 0}, {1, 3}, {2, 6}, {6, 1}, {7, 5}, {8, 8}, {0, 7}, {8, 2}}) b[x][y] = -1;
    return b;
}

int CountActive(const engine::Engine& e, const std::string& name) {
    int n = 0;
    std::function<void(const GameObject&)> walk = [&](const GameObject& o) {
        // An inactive object hides its children as well, so the walk does not go below it.
        if (!o.ActiveSelf()) return;
        if (o.Name() == name) ++n;
        for (const GameObject* c : o.Children()) walk(*c);
    };
    for (const GameObject* o : e.Objects())
        if (!o->Parent()) walk(*o);
    return n;
}

class SevenLineClear : public ::testing::Test {
protected:
    void SetUp() override {
        // Stored before the board is set up, so the balance starts at a known 100 and one
        // collected diamond makes 101.
        w.store.SetInt("coin", 100);
        d.Setup(SevenLineBoard(), {Config::TYPE_BLOCK_3_O_NGANG, -1, -1}, true);
    }
    // Drops the three-long piece into the middle hole and runs until the clear has begun.
    void DropIt(int framesAfter = 2) { d.Drop(0, 3, 4, framesAfter); }
    BoardEffects& Effects() { return *w.engine->FindObjectOfType<BoardEffects>(); }
    CellModel& Cell(int x, int y) { return d.Cell(x, y); }
    std::string Label(const char* name) { return w.engine->Find(name)->GetComponent<engine::Text>()->text; }
    // The finger goes down, moves or lifts at a point of the world.
    void Touch(engine::PointerPhase phase, engine::Vec3 at) {
        // Pointer events are queued in screen coordinates, so the world point goes through the
        // camera first. The touch takes effect when the next frame runs, not here.
        w.engine->GetInput().QueuePointer({phase, w.engine->GetCamera().WorldToScreen(at)});
    }

    // Declared before the driver, which is built on it and so must be destroyed first.
    TestWorld w;
    BoardDriver d{w, 3};
};
}  // namespace

TEST_F(SevenLineClear, FlashBurstsBannerAndDiamondsAreThereDuringTheClearAndGoneAfterIt) {
    DropIt();
    EXPECT_EQ(Cell(4, 4).spriteCell->spriteName, "brick_flash") << "the blocks light up as their clear begins";
    ASSERT_NE(w.engine->Find("ClearBanner"), nullptr);
    EXPECT_EQ(Label("ClearBannerText"), LanguageManager::Instance().GetData("txtYouGotIt"));
    d.Frames(12);  // 0.2 s in
    // The cell at 4,3 is one step from the drop and 4,0 is four, so at the same moment the nearer
    // one must have shrunk further.
    EXPECT_GT(Effects().ParticleCount(), 0);
    EXPECT_LT(Cell(4, 3).gameObject().LocalScale().x, Cell(4, 0).gameObject().LocalScale().x)
        << "the cells next to the drop go first";
    // 2 + 12 + 19 = 33 frames, or 0.55 s, just past the half second.
    d.Frames(19);  // the clear's half second is over
    EXPECT_EQ(Effects().ParticleCount(), 0);
    for (const char* name : {"ClearFlash", "ClearParticle", "FlyingDiamond", "PreviewOutline", "PreviewLine"})
        EXPECT_EQ(CountActive(*w.engine, name), 0) << name;
    // The word stays to be read a little longer, then goes too.
    EXPECT_NE(w.engine->Find("ClearBanner"), nullptr) << "the banner outlasts the clear";
    // Runs the time by which the banner outlives the clear, plus one frame because the cast cuts
    // off a fraction.
    d.Frames(static_cast<int>((BoardEffects::BANNER_SECONDS - ClearMotion::DURATION) * 60) + 1);
    EXPECT_FALSE(Effects().Busy());
    EXPECT_EQ(w.engine->Find("ClearBanner"), nullptr);
    // Nothing of the clear is left on the board: the cells are hidden, unlit, whole and in place.
    for (int x = 3; x <= 5; ++x)
        for (int y = 0; y < 9; ++y) {
            // All 27 cells of columns 3 to 5 belong to the clear. The next piece to land here uses
            // the same cells, so a leftover scale, offset or flash would show on it.
            const GameObject& o = Cell(x, y).gameObject();
            EXPECT_FALSE(o.ActiveSelf()) << x << "," << y;
            EXPECT_NE(Cell(x, y).spriteCell->spriteName, "brick_flash");
            EXPECT_FLOAT_EQ(o.LocalScale().x, 1);
            EXPECT_NEAR(o.Position().x, d.Game().CellCenter(x, y).x, 1e-5f);
            EXPECT_NEAR(o.Position().y, d.Game().CellCenter(x, y).y, 1e-5f);
        }
}

TEST_F(SevenLineClear, TheScoreCountsUpToTheExactScoreAndTheDiamondsLandOnTheBalance) {
    DropIt(3);
    const int score = d.Game().Score();
    EXPECT_EQ(score, 30 + 70);
    EXPECT_LT(UIManager::Instance().ShownScore(), score) << "still counting";
    // The count-up runs on the game clock; the extra frame makes up for the fraction lost in the
    // cast.
    d.Frames(static_cast<int>(UIManager::COUNT_UP_SECONDS * 60) + 1);
    EXPECT_EQ(Label("ScoreLabel"), FormatNumber(score));
    // The diamonds are given more time than the score, since they have to fly to the balance
    // before its label is right.
    d.Frames(40);
    EXPECT_EQ(Label("DiamondLabel"), FormatNumber(DataManager::GetCoin()));
    EXPECT_EQ(DataManager::GetCoin(), 101) << "the piece's diamond, collected once";
}

TEST_F(SevenLineClear, AStoppedClockStopsEveryMotion) {
    // Nine frames are 0.15 s, in the middle of the clear, with its effects still running.
    DropIt(9);
    struct Snapshot {
        std::vector<float> values;
        std::string score;
        // Compares the list of values and the score text exactly, without a tolerance: under a
        // stopped clock nothing may drift even slightly.
        bool operator==(const Snapshot&) const = default;
    };
    auto take = [&] {
        Snapshot s;
        for (int x = 3; x <= 5; ++x)
            for (int y = 0; y < 9; ++y) {
                const GameObject& o = Cell(x, y).gameObject();
                s.values.insert(s.values.end(), {o.LocalScale().x, o.Position().x, o.Position().y});
            }
        for (const char* name : {"ClearBanner", "AddScoreTextOutline"}) {
            // An object that is gone adds no values, so an effect that ended in between makes the
            // lists differ in length and the comparison fail.
            const GameObject* o = w.engine->Find(name);
            if (o) s.values.insert(s.values.end(), {o->LocalScale().x, o->Position().y});
        }
        for (auto* sprite : w.engine->FindObjectsOfType<engine::Sprite>()) {
            const GameObject& o = sprite->gameObject();
            if (!o.ActiveInHierarchy()) continue;
            if (o.Name() == "ClearParticle" || o.Name() == "ClearFlash" || o.Name() == "FlyingDiamond")
                s.values.insert(s.values.end(), {o.Position().x, o.Position().y, sprite->color.a, o.LocalScale().y});
        }
        s.score = Label("ScoreLabel");
        return s;
    };
    w.engine->Time().SetTimeScale(0);
    const Snapshot before = take();
    // The 27 cells give 81 values by themselves; more than that proves at least one effect was
    // captured and the test is not comparing an idle board.
    EXPECT_GT(before.values.size(), 27u * 3) << "effects were running when the clock stopped";
    // Frames still run here, a full second of them, but with a time scale of 0 they carry no game
    // time.
    d.Frames(60);
    EXPECT_TRUE(take() == before);
    w.engine->Time().SetTimeScale(1);
    // Long enough for a whole banner, though part of it was over before the stop, so every effect
    // has had time to finish.
    d.Frames(static_cast<int>(BoardEffects::BANNER_SECONDS * 60));
    EXPECT_FALSE(Effects().Busy());
    EXPECT_EQ(Label("ScoreLabel"), FormatNumber(d.Game().Score()));
}

TEST_F(SevenLineClear, TheLandingShowsWhileTheHeldPieceFitsAndGoesWhenItDoesNot) {
    Block* piece = d.Piece(0);
    ASSERT_NE(piece, nullptr);
    Touch(engine::PointerPhase::Down, piece->originCenterBlockPos);
    d.Frames(1);
    // TouchFor turns the wanted landing into the finger position that brings the piece there.
    Touch(engine::PointerPhase::Move, BoardDriver::TouchFor(*piece, 3, 4));
    d.Frames(6);
    EXPECT_EQ(CountActive(*w.engine, "PreviewOutline"), 3);
    EXPECT_EQ(CountActive(*w.engine, "PreviewLine"), 1 + 3) << "the row and the three columns it would complete";
    // The three stacked 3 by 3 squares the drop would complete, the same ones that count towards
    // the seven lines.
    EXPECT_EQ(CountActive(*w.engine, "PreviewSquare"), 3);
    // Over a filled place it does not fit: nothing shows.
    Touch(engine::PointerPhase::Move, BoardDriver::TouchFor(*piece, 3, 6));
    d.Frames(2);
    for (const char* name : {"PreviewOutline", "PreviewLine", "PreviewSquare"})
        EXPECT_EQ(CountActive(*w.engine, name), 0) << name;
}

TEST_F(SevenLineClear,
       ThePickUpRisesOverAnEighthOfASecondSwellingPastItsHeldSizeAndEndsExactlyOnIt) {
    Block* piece = d.Piece(0);
    ASSERT_NE(piece, nullptr);
    Touch(engine::PointerPhase::Down, piece->originCenterBlockPos);
    const GameObject& cell = piece->listCellModel[0]->gameObject();
    const GameObject* shadow = cell.FindChild("Shadow");
    ASSERT_NE(shadow, nullptr);
    float most = 0, lastAlpha = 0;
    int settled = -1;
    for (int f = 1; f <= 14; ++f) {
        d.Frames(1);
        const float s = cell.LocalScale().x;
        most = std::max(most, s);
        // Compared exactly on purpose: the motion must end on the held size itself and not near
        // it. The first such frame is kept.
        if (settled < 0 && s == Config::CELL_SCALE_SELECTION) settled = f;
        const float alpha = shadow->GetComponent<engine::Sprite>()->color.a;
        EXPECT_TRUE(shadow->ActiveSelf()) << "a lifted piece throws a shadow, frame " << f;
        EXPECT_GE(alpha, lastAlpha) << "the shadow only deepens while it rises, frame " << f;
        lastAlpha = alpha;
    }
    // Frames of 1/60 s: settled in the frame that reaches 0.12 to 0.15 s.
    EXPECT_GE(settled, 8) << "the lift lasts long enough to be seen";
    EXPECT_LE(settled, 9);
    EXPECT_GT(most, Config::CELL_SCALE_SELECTION);
    EXPECT_LT(most, Config::CELL_SCALE_SELECTION * 1.1f) << "a touch past, not a bounce";
    EXPECT_FLOAT_EQ(cell.LocalScale().x, Config::CELL_SCALE_SELECTION);
    EXPECT_GT(lastAlpha, 0.5f);
    EXPECT_LT(shadow->LocalPosition().y, 0.0f) << "the shadow falls below the lifted cell";
}

TEST_F(SevenLineClear, AnInvalidDropGlidesBackEasedWithoutOvershootAndRestsInItsSlot) {
    Block* piece = d.Piece(0);
    ASSERT_NE(piece, nullptr);
    Touch(engine::PointerPhase::Down, piece->originCenterBlockPos);
    d.Frames(1);
    // Just below the board: no landing there.
    Touch(engine::PointerPhase::Move, {0.5f, -3.3f, 0});
    // Twenty frames let the pick-up finish and the piece come to rest under the finger, so the
    // glide back starts from a settled position.
    d.Frames(20);
    Touch(engine::PointerPhase::Up, {0.5f, -3.3f, 0});
    const engine::Vec3 slot = piece->QueuePosition();
    // Distance to the slot in the board's plane; depth is left out.
    auto away = [&] {
        const engine::Vec3 p = piece->gameObject().Position();
        return std::hypot(p.x - slot.x, p.y - slot.y);
    };
    // The huge first step lets the first frame pass, whatever distance it covers.
    float last = away(), lastStep = 1e9f;
    ASSERT_GT(last, 0.5f);
    int home = -1;
    for (int f = 1; f <= 16; ++f) {
        d.Frames(1);
        const float now = away();
        // Running past the slot would make the distance grow again, so a distance that never grows
        // rules out an overshoot lasting beyond a frame.
        EXPECT_LE(now, last) << "it never passes its slot, frame " << f;
        // The small allowance is for float rounding in steps that should be equal or shrinking.
        EXPECT_LE(last - now, lastStep + 1e-5f) << "it slows as it arrives, frame " << f;
        lastStep = last - now;
        last = now;
        // Home means a distance of exactly 0. At 60 frames a second, frame 9 is 0.15 s and frame
        // 12 is 0.2 s.
        if (home < 0 && now == 0) home = f;
    }
    EXPECT_GE(home, 9) << "the glide lasts 0.15 s or more";
    EXPECT_LE(home, 12) << "and 0.2 s at most";
    // Arriving also undoes the pick-up: the small size, no shadow and the waiting state, from
    // which the piece can be lifted again.
    EXPECT_FLOAT_EQ(piece->listCellModel[0]->gameObject().LocalScale().x, Config::CELL_SCALE_SMALL);
    EXPECT_FALSE(piece->listCellModel[0]->gameObject().FindChild("Shadow")->ActiveSelf());
    EXPECT_EQ(piece->blockState, Block::BLOCKSTATE::QUEUE);
}

// Anywhere the finger holds it over the same landing, the piece's cells cover the landing's cells
// exactly: same centres, same size.
TEST_F(SevenLineClear, HeldOverItsLandingEveryCellSitsExactlyOnItsLandingCell) {
    Block* piece = d.Piece(0);
    ASSERT_NE(piece, nullptr);
    Touch(engine::PointerPhase::Down, piece->originCenterBlockPos);
    d.Frames(1);
    const engine::Vec3 exact = BoardDriver::TouchFor(*piece, 3, 4);
    const struct {
        float dx, dy;  // of the piece, in world units
    } rows[] = {{0, 0}, {0.3f, 0}, {-0.3f, 0.2f}, {0.1f, -0.3f}, {-0.2f, -0.25f}};
    for (const auto& r : rows) {
        // The piece moves 1.3 times as far up or down as the finger, so to shift it by -0.3 the
        // finger goes about -0.23. Sideways the two move alike.
        Touch(engine::PointerPhase::Move, exact + engine::Vec3{r.dx, r.dy / 1.3f, 0});
        // Twelve frames let the cells finish moving to the landing before they are measured.
        d.Frames(12);
        for (int x = 0; x < 3; ++x) {
            const GameObject& held =
                piece->listCellModel[static_cast<std::size_t>(x)]->gameObject();
            // Cell x of the piece belongs on board cell 3 + x, whatever the offset of the finger.
            const engine::Vec3 at = held.Position(), want = GameGrainfit::CellCenter(3 + x, 4);
            EXPECT_NEAR(at.x, want.x, 1e-4f) << r.dx << "," << r.dy << " cell " << x;
            EXPECT_NEAR(at.y, want.y, 1e-4f) << r.dx << "," << r.dy << " cell " << x;
            EXPECT_FLOAT_EQ(held.LocalScale().x, Cell(3 + x, 4).gameObject().LocalScale().x)
                << "cell " << x;
        }
    }
    // Off the board it follows the finger again.
    const engine::Vec3 off{0.5f, -3.3f, 0};
    Touch(engine::PointerPhase::Move, off);
    d.Frames(2);
    const engine::Vec3 p = piece->gameObject().Position();
    // Away from a landing the piece is drawn where the finger holds it, so the pull onto the cells
    // must let go within these two frames.
    EXPECT_NEAR(p.x, piece->HeldAt().x, 1e-5f);
    EXPECT_NEAR(p.y, piece->HeldAt().y, 1e-5f);
}
