/*
 * Steps the engine by hand, mostly in frames of 1/60 s, and checks where tweens have moved their
 * targets and which callbacks ran. The first tests cover curves, loops, sequences and leftover
 * time. The later ones tie callbacks to an owner component, destroy or deactivate things half-way,
 * and change a sequence from inside its own callbacks. A count of 0 at the end shows that the
 * manager keeps nothing that has finished, been killed or lost its owner or target.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/engine/Easing.h"
#include "platform/engine/Engine.h"
#include "unit/TestWorld.h"

using engine::Ease;
using engine::Engine;
using engine::LoopType;
using engine::Vec3;

TEST(Easing, CurveTable) {
    struct Row {
        Ease ease;
        float t, expected;
    };
    // At 0.5, OutQuad gives 1 - 0.5 * 0.5 = 0.75 and InSine gives 1 - cos(45°) = 0.29289. The rows
    // with t = -1 and t = 2 show that t is clamped to 0 .. 1 first. OutBack overshoots on its way,
    // so its end value is checked to be exactly 1 again.
    const Row rows[] = {
        {Ease::Linear, 0.25f, 0.25f},   {Ease::InSine, 0.5f, 0.29289f},  {Ease::OutSine, 0.5f, 0.70711f},
        {Ease::OutQuad, 0.5f, 0.75f},   {Ease::InQuad, 0.5f, 0.25f},     {Ease::InOutSine, 0.5f, 0.5f},
        {Ease::OutSine, 0.0f, 0.0f},    {Ease::InSine, 1.0f, 1.0f},      {Ease::OutBack, 1.0f, 1.0f},
        {Ease::Linear, -1.0f, 0.0f},    {Ease::OutQuad, 2.0f, 1.0f},
    };
    for (const Row& r : rows) EXPECT_NEAR(engine::Evaluate(r.ease, r.t), r.expected, 1e-4) << static_cast<int>(r.ease);
    // The tests below that check a point half-way set Ease::Linear themselves, so their numbers do
    // not hang on this default.
    EXPECT_EQ(engine::DEFAULT_EASE, Ease::OutQuad);
}

namespace {
class Tweens : public ::testing::Test {
protected:
    void Frames(int n) {
        for (int i = 0; i < n; ++i) e.Frame(1.0 / 60.0);
    }
    Engine e;
    // Built from `e`, so it must stay declared after it. GoogleTest makes a new fixture for each
    // test, so each starts with a fresh engine and target.
    engine::GameObject& o = e.CreateObject("target");
};
}  // namespace

TEST_F(Tweens, MoveReachesTargetAndCallsBackOnce) {
    int done = 0;
    // 6 units in 0.5 s is 0.2 a frame: 0.2 after one frame, 3 after 15, and the end after 30. The
    // frames beyond that show that the target stays put and the callback does not repeat.
    e.Tweens().Move(o, {6, 0, 0}, 0.5).SetEase(Ease::Linear).OnComplete([&] { ++done; });
    Frames(1);
    EXPECT_NEAR(o.Position().x, 0.2, 1e-4);
    Frames(14);
    EXPECT_NEAR(o.Position().x, 3, 1e-3);
    Frames(30);
    EXPECT_FLOAT_EQ(o.Position().x, 6);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(e.Tweens().Count(), 0u);
}

TEST_F(Tweens, SingleAxisLeavesTheOthers) {
    o.SetPosition({1, 2, 3});
    e.Tweens().MoveX(o, 5, 0.1);
    Frames(20);
    EXPECT_EQ(o.Position(), Vec3(5, 2, 3));
}

TEST_F(Tweens, YoyoLoopsForeverGoBackAndForth) {
    // A loop count of -1 runs for ever. One second takes the scale from 1 to 2 and the next brings
    // it back, so it is 1.5 after 90 frames and 1 after 120.
    e.Tweens().Scale(o, {2, 2, 1}, 1.0).SetEase(Ease::Linear).SetLoops(-1, LoopType::Yoyo);
    Frames(60);
    EXPECT_NEAR(o.LocalScale().x, 2, 1e-3);
    Frames(30);
    EXPECT_NEAR(o.LocalScale().x, 1.5, 1e-3);
    Frames(30);
    EXPECT_NEAR(o.LocalScale().x, 1, 1e-3);
    EXPECT_EQ(e.Tweens().Count(), 1u);
}

TEST_F(Tweens, SequenceRestartsAndFiresStepCallbacksEachLoop) {
    int there = 0, back = 0;
    auto& seq = e.Tweens().CreateSequence();
    seq.Append(e.Tweens().Move(o, {2, 0, 0}, 0.5).SetEase(Ease::Linear).OnComplete([&] { ++there; }));
    seq.Append(e.Tweens().Move(o, {0, 0, 0}, 0.5).SetEase(Ease::Linear).OnComplete([&] { ++back; }));
    seq.SetLoops(-1, LoopType::Restart);
    // Append takes a tween out of the manager's own list; left there, it would be stepped twice a
    // frame.
    EXPECT_EQ(e.Tweens().Count(), 1u) << "appended tweens belong to the sequence";
    Frames(30);
    EXPECT_NEAR(o.Position().x, 2, 1e-3);
    Frames(30);
    EXPECT_NEAR(o.Position().x, 0, 1e-3);
    // Stops at 4.25 s, a quarter past the fourth loop, so rounding of the frame times cannot
    // change the counts. The next `there` would be due at 4.5 s.
    Frames(60 * 3 + 15);
    EXPECT_EQ(there, 4);
    EXPECT_EQ(back, 4);
}

TEST_F(Tweens, LeftoverTimeCarriesIntoTheNextLoop) {
    e.Tweens().MoveX(o, 1, 0.1).SetEase(Ease::Linear).SetLoops(-1, LoopType::Restart);
    e.Frame(0.01);
    e.Frame(0.25);  // two and a half loops in one frame
    // 0.26 s in all is two loops of 0.1 s with 0.06 s left over, which is 0.6 of the way. Dropping
    // the leftover at a loop's end would give another position.
    EXPECT_NEAR(o.Position().x, 0.6, 1e-3);
}

// With no duration there is no fraction to ease by, so the tween has to jump to its end and still
// call back.
TEST_F(Tweens, ZeroDurationCompletesOnItsFirstStep) {
    bool done = false;
    e.Tweens().Move(o, {1, 1, 0}, 0).OnComplete([&] { done = true; });
    Frames(2);
    EXPECT_TRUE(done);
    EXPECT_EQ(o.Position(), Vec3(1, 1, 0));
}

TEST_F(Tweens, GoneTargetFinishesQuietlyAndKillAllStopsEverything) {
    bool called = false;
    e.Tweens().Move(o, {9, 9, 0}, 1).OnComplete([&] { called = true; });
    auto& other = e.CreateObject("other");
    e.Tweens().Scale(other, {3, 3, 3}, 1);
    // Only the tween on `o` ends here; the one on `other` runs on to its end at scale 3.
    e.Destroy(o);
    Frames(90);
    EXPECT_FALSE(called);
    e.Tweens().Scale(other, {5, 5, 5}, 1);
    e.Tweens().KillAll();
    Frames(90);
    EXPECT_EQ(e.Tweens().Count(), 0u);
    // KillAll leaves the target where it is and does not jump to the end value.
    EXPECT_LT(other.LocalScale().x, 5);
}

TEST_F(Tweens, CreatedDuringAFrameStartNextFrame) {
    struct Starter : engine::Component {
        void Update() override {
            if (!done) engine().Tweens().MoveX(gameObject(), 1, 1).SetEase(Ease::Linear);
            // Update runs each frame; the flag keeps it to a single tween.
            done = true;
        }
        bool done = false;
    };
    o.AddComponent<Starter>();
    Frames(1);
    // The tween made in Update must not be stepped in that same frame. The 30 frames that follow
    // are then exactly half of its second.
    EXPECT_FLOAT_EQ(o.Position().x, 0);
    Frames(30);
    EXPECT_NEAR(o.Position().x, 0.5, 1e-3);
}

// The callback runs while the manager is stepping the very sequence that KillAll removes. x
// staying at 1 shows that the second step never began.
TEST_F(Tweens, KillAllFromACallbackIsSafe) {
    auto& seq = e.Tweens().CreateSequence();
    seq.Append(e.Tweens().MoveX(o, 1, 0.1).OnComplete([&] { e.Tweens().KillAll(); }));
    seq.Append(e.Tweens().MoveX(o, 2, 0.1));
    Frames(30);
    EXPECT_EQ(e.Tweens().Count(), 0u);
    EXPECT_NEAR(o.Position().x, 1, 1e-3);
}

namespace {
// Has no behaviour; it only gives a tween something to belong to.
struct Owner : engine::Component {};

enum class Fate { OwnerAlive, OwnerDeactivated, OwnerDestroyed, TargetDestroyed };
const char* Name(Fate f) {
    switch (f) {
        case Fate::OwnerAlive: return "owner alive";
        case Fate::OwnerDeactivated: return "owner deactivated";
        case Fate::OwnerDestroyed: return "owner destroyed";
        case Fate::TargetDestroyed: return "target destroyed";
    }
    return "";
}
}  // namespace

// Each kind of delayed callback, against what happens to its owner or target half-way.
TEST(OwnedCallbacks, RunOnceWhileTheOwnerLivesAndNeverAfter) {
    enum class Kind { Tween, SequenceStep, Sequence, ComponentInvoke, EngineInvoke };
    struct Case {
        Kind kind;
        Fate fate;
        int calls;
    };
    // Deactivating the owner does not silence a callback, only destroying it does. A tween also
    // ends without a call when its target goes. The two Invoke kinds have no target, so they have
    // no such row.
    const Case cases[] = {
        {Kind::Tween, Fate::OwnerAlive, 1},           {Kind::Tween, Fate::OwnerDeactivated, 1},
        {Kind::Tween, Fate::OwnerDestroyed, 0},       {Kind::Tween, Fate::TargetDestroyed, 0},
        {Kind::SequenceStep, Fate::OwnerAlive, 1},    {Kind::SequenceStep, Fate::OwnerDestroyed, 0},
        {Kind::SequenceStep, Fate::TargetDestroyed, 0},
        {Kind::Sequence, Fate::OwnerAlive, 1},        {Kind::Sequence, Fate::OwnerDestroyed, 0},
        {Kind::Sequence, Fate::TargetDestroyed, 0},
        {Kind::ComponentInvoke, Fate::OwnerAlive, 1}, {Kind::ComponentInvoke, Fate::OwnerDeactivated, 1},
        {Kind::ComponentInvoke, Fate::OwnerDestroyed, 0},
        {Kind::EngineInvoke, Fate::OwnerAlive, 1},    {Kind::EngineInvoke, Fate::OwnerDeactivated, 1},
        {Kind::EngineInvoke, Fate::OwnerDestroyed, 0},
    };
    for (const Case& c : cases) {
        Engine e;
        engine::GameObject& target = e.CreateObject("target");
        // The callback reads the owner's memory, so a call after its end shows up under ASan.
        struct Counting : engine::Component {
            int calls = 0;
        };
        Counting& owner = e.CreateObject("owner").AddComponent<Counting>();
        int calls = 0;
        auto callback = [&calls, o = &owner] {
            ++o->calls;
            ++calls;
        };
        auto& tweens = e.Tweens();
        switch (c.kind) {
            case Kind::Tween: tweens.MoveX(target, 1, 0.5, owner).OnComplete(callback); break;
            // Here the step has the owner and the sequence has none. The second step keeps the
            // sequence running after the callback's step has ended.
            case Kind::SequenceStep: {
                auto& seq = tweens.CreateSequence();
                seq.Append(tweens.MoveX(target, 1, 0.5, owner).OnComplete(callback));
                seq.Append(tweens.MoveX(target, 0, 0.1));
                break;
            }
            // The reverse: the sequence is owned, its step is not, and the callback sits on the
            // sequence.
            case Kind::Sequence: {
                auto& seq = tweens.CreateSequence(owner);
                seq.Append(tweens.MoveX(target, 1, 0.5));
                seq.OnComplete(callback);
                break;
            }
            case Kind::ComponentInvoke: owner.Invoke(0.5, callback); break;
            // The engine's Invoke learns the owner from the id passed in; the component's own
            // Invoke above needs none.
            case Kind::EngineInvoke: e.Invoke(0.5, callback, owner.Id()); break;
        }
        // 0.25 s, half of the 0.5 s that the callbacks wait.
        for (int f = 0; f < 15; ++f) e.Frame(1.0 / 60.0);
        switch (c.fate) {
            case Fate::OwnerAlive: break;
            case Fate::OwnerDeactivated: owner.gameObject().SetActive(false); break;
            // `owner` must not be used after this frame's end, which is why the checks read the
            // local `calls`.
            case Fate::OwnerDestroyed: e.Destroy(owner.gameObject()); break;
            case Fate::TargetDestroyed: e.Destroy(target); break;
        }
        // 1.25 s in all by then, well past the longest case of 0.6 s.
        for (int f = 0; f < 60; ++f) e.Frame(1.0 / 60.0);
        EXPECT_EQ(calls, c.calls) << static_cast<int>(c.kind) << ", " << Name(c.fate);
        EXPECT_EQ(tweens.Count(), 0u) << static_cast<int>(c.kind) << ", " << Name(c.fate);
    }
}

TEST(OwnedCallbacks, AnOwnerDestroyedByAnEarlierCallbackOfTheSameFrameSilencesTheLaterOne) {
    Engine e;
    engine::GameObject& target = e.CreateObject("target");
    Owner& owner = e.CreateObject("owner").AddComponent<Owner>();
    int later = 0;
    // Both tweens end in the same frame, this one first because it was made first. The owner
    // therefore has to be looked up right before the second callback; a check at the start of the
    // frame would be too early.
    e.Tweens().MoveX(target, 1, 0.1).OnComplete([&] { e.Destroy(owner.gameObject()); });
    e.Tweens().MoveX(target, 1, 0.1, owner).OnComplete([&] { ++later; });
    for (int f = 0; f < 20; ++f) e.Frame(1.0 / 60.0);
    EXPECT_EQ(later, 0);
}

TEST(OwnedCallbacks, KillOwnedByStopsOnlyThatOwnersTweens) {
    Engine e;
    engine::GameObject& target = e.CreateObject("target");
    Owner& a = e.CreateObject("a").AddComponent<Owner>();
    Owner& b = e.CreateObject("b").AddComponent<Owner>();
    int calls = 0;
    // The amounts tell the callbacks apart: 10 means only b's ran, 1 only a's, and 11 both.
    e.Tweens().MoveX(target, 1, 0.1, a).OnComplete([&] { calls += 1; });
    e.Tweens().MoveY(target, 1, 0.1, b).OnComplete([&] { calls += 10; });
    e.Tweens().KillOwnedBy(a.Id());
    for (int f = 0; f < 20; ++f) e.Frame(1.0 / 60.0);
    EXPECT_EQ(calls, 10);
}

// A sequence changed by its own step's callback, while it is being stepped. The ASan build runs
// these too: any touch of freed memory fails there.
TEST(SequenceChangedWhileStepped, NothingFreedUnderfootNoCallbackSkippedOrRepeated) {
    struct Case {
        const char* what;
        std::vector<std::string> expected;  // callbacks in order, each exactly once
        // Null means that the log is not checked, not that it must be empty.
        const char* logged = nullptr;
        // The default is the three steps together: 0.1 + 0 + 0.1.
        double seconds = 0.2;  // from the sequence's start to its callback
    };
    // Two appended steps of 0.1 s make 0.4. The older tween plays its full second from the
    // beginning once it is appended, hence 0.1 + 0 + 0.1 + 1.0 = 1.2, and it ends before "seq" as
    // the last step. "new" starts at about 0.1 s and lasts 0.2 s, so it comes after "seq" at 0.2
    // s. Refused appends leave the order as it was.
    const Case cases[] = {
        {"kill the sequence", {"first", "older"}},
        {"kill the next step", {"first", "third", "seq", "older"}},
        {"kill all", {"first"}},
        {"append steps", {"first", "second", "third", "appended", "appended2", "seq", "older"}, nullptr, 0.4},
        {"append from the last step", {"first", "second", "third", "appended", "appended2", "seq", "older"}, nullptr,
         0.4},
        {"start many tweens", {"first", "second", "third", "seq", "new", "older"}},
        {"append an older running tween", {"first", "second", "third", "older", "seq"}, nullptr, 1.2},
        {"append the sequence to itself", {"first", "second", "third", "seq", "older"}, "cannot hold itself"},
        {"append a step twice", {"first", "second", "third", "seq", "older"}, "Only a running tween"},
    };
    for (const Case& c : cases) {
        Engine e;
        LogCapture log;
        engine::GameObject& o = e.CreateObject("o");
        auto& tw = e.Tweens();
        std::vector<std::string> fired;
        std::map<std::string, double> at;  // game time of each callback
        auto mark = [&fired, &at, &e](const char* s) {
            return [&fired, &at, &e, s] {
                fired.emplace_back(s);
                at[s] = e.Time().Time();
            };
        };
        // A std::string, so that the == tests in the callbacks compare the text and not the
        // pointers.
        const std::string what = c.what;
        // Made a frame early, so it sits in the manager's list when a callback moves it.
        engine::Tween& older = tw.MoveY(o, 3, 1.0).OnComplete(mark("older"));
        e.Frame(1.0 / 60.0);

        auto& seq = tw.CreateSequence();
        const engine::TweenId seqId = seq.Id();
        // With zero duration it is due in the same frame as the first step. The first callback
        // thus changes the sequence while this step is still waiting its turn in that frame.
        engine::Tween& second = tw.MoveX(o, 2, 0).OnComplete(mark("second"));  // ends with the first
        const engine::TweenId secondId = second.Id();
        auto appendTwo = [&] {  // two, so the list of steps outgrows its room
            seq.Append(tw.MoveX(o, 5, 0.1).OnComplete(mark("appended")));
            seq.Append(tw.MoveX(o, 6, 0.1).OnComplete(mark("appended2")));
        };
        // Runs from inside the sequence's own step, so whatever it does hits a list of steps that
        // is being walked.
        seq.Append(tw.MoveX(o, 1, 0.1).OnComplete([&, what] {
            fired.emplace_back("first");
            if (what == "kill the sequence") tw.Kill(seqId);
            if (what == "kill the next step") tw.Kill(secondId);
            if (what == "kill all") tw.KillAll();
            if (what == "append steps") appendTwo();
            // 64 new tweens make the manager's list grow while it is being stepped, and a
            // reference held into its old storage would dangle.
            if (what == "start many tweens")
                for (int i = 0; i < 64; ++i) {
                    engine::Tween& t = tw.MoveY(o, 1, 0.2);
                    if (i == 0) t.OnComplete(mark("new"));
                }
            if (what == "append an older running tween") {
                for (int i = 0; i < 64; ++i) tw.MoveY(o, 1, 0.01);  // the list grows first
                // Moves a tween out of the manager's list in the middle of a frame; the other
                // entries must neither be skipped nor stepped twice.
                seq.Append(older);
            }
            if (what == "append the sequence to itself") seq.Append(seq);
            // `second` already belongs to the sequence, so this must be refused and logged, or its
            // callback could run twice.
            if (what == "append a step twice") seq.Append(second);
        }));
        seq.Append(second);
        seq.Append(tw.MoveX(o, 3, 0.1).OnComplete([&, what] {
            fired.emplace_back("third");
            // Appending from the last step must keep the sequence going, although it was about to
            // complete.
            if (what == "append from the last step") appendTwo();
        }));
        const double start = e.Time().Time();
        // Stays negative when the sequence is killed, and the timing check is then skipped.
        double seqAt = -1;
        seq.OnComplete([&] {
            fired.emplace_back("seq");
            seqAt = e.Time().Time() - start;
        });
        for (int f = 0; f < 120; ++f) e.Frame(1.0 / 60.0);
        if (seqAt >= 0) {
            // Allows from half a frame before the due time to two and a half frames after it,
            // since callbacks can only fall on whole frames.
            EXPECT_NEAR(seqAt, c.seconds + 1.0 / 60.0, 1.5 / 60.0) << c.what << ": appended steps play their time";
        }
        if (at.count("appended2")) {
            EXPECT_NEAR(at["appended2"] - start, seqAt, 1e-9) << c.what << ": the last step ends with its sequence";
        }
        // One comparison catches a callback that is missing, repeated or out of order.
        EXPECT_EQ(fired, c.expected) << c.what;
        EXPECT_EQ(tw.Count(), 0u) << c.what;
        if (c.logged) {
            EXPECT_TRUE(log.Contains(c.logged)) << c.what;
        }
    }
}
