/*
 * Pins down the order in which the engine calls component hooks, and when creation, destruction,
 * deactivation and scene loads take effect. Recorder components append their tag and the hook's
 * name to one shared list; tests advance the Engine with Frame and then compare or count the
 * entries. Work that must happen in the middle of a frame goes in through onUpdate. Other tests
 * cover world transforms, the random generator and the hooks that run at a frame's end.
 */
#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "unit/TestWorld.h"

using engine::Engine;
using engine::GameObject;

namespace {
// Lives longer than any one test's Engine, so the fixture's SetUp has to empty it or entries would
// carry over into the next test.
std::vector<std::string> events;

class Recorder : public engine::Component {
public:
    explicit Recorder(std::string t) : tag(std::move(t)) {}
    std::string tag;
    // Runs after the Update entry is recorded. It may stay unset: Update tests it first, because
    // calling an empty std::function throws.
    std::function<void(Recorder&)> onUpdate;
    void Awake() override { events.push_back(tag + ".Awake"); }
    void OnEnable() override { events.push_back(tag + ".OnEnable"); }
    void Start() override { events.push_back(tag + ".Start"); }
    void Update() override {
        events.push_back(tag + ".Update");
        if (onUpdate) onUpdate(*this);
    }
    void OnDisable() override { events.push_back(tag + ".OnDisable"); }
    void OnDestroy() override { events.push_back(tag + ".OnDestroy"); }
};

// The tag doubles as the object's name, so e.Find and the entries in events use the same word. The
// returned reference is good only while the engine keeps the object.
Recorder& Make(Engine& e, const std::string& tag, GameObject* parent = nullptr) {
    return e.CreateObject(tag, parent).AddComponent<Recorder>(tag);
}

class EngineLifecycle : public ::testing::Test {
protected:
    void SetUp() override { events.clear(); }
    Engine e;
};
}  // namespace

TEST_F(EngineLifecycle, HooksRunInLifecycleOrder) {
    Recorder& a = Make(e, "a");
    e.Frame(0.016);
    e.Frame(0.016);
    a.gameObject().SetActive(false);
    e.Frame(0.016);
    a.gameObject().SetActive(true);
    e.Destroy(a.gameObject());
    e.Frame(0.016);
    // The frame run while a is inactive adds nothing. Switching it back on gives OnEnable without
    // a second Awake or Start, and since it is destroyed before the next Frame there is no third
    // Update, just OnDisable followed by OnDestroy.
    const std::vector<std::string> expected = {"a.Awake",     "a.OnEnable", "a.Start",     "a.Update",  "a.Update",
                                               "a.OnDisable", "a.OnEnable", "a.OnDisable", "a.OnDestroy"};
    EXPECT_EQ(events, expected);
}

TEST_F(EngineLifecycle, ObjectsMadeDuringUpdateFirstRunNextFrame) {
    Recorder& spawner = Make(e, "spawner");
    bool spawned = false;
    // Runs once in each of the two frames; the flag, captured by reference, keeps it to one child,
    // so both counts concern a single object.
    spawner.onUpdate = [&](Recorder&) {
        if (!spawned) Make(e, "child");
        spawned = true;
    };
    e.Frame(0.016);
    EXPECT_EQ(std::count(events.begin(), events.end(), "child.Start"), 0);
    e.Frame(0.016);
    EXPECT_EQ(std::count(events.begin(), events.end(), "child.Start"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "child.Update"), 1);
}

TEST_F(EngineLifecycle, DestroyDuringUpdateIsSafeAndTakesChildren) {
    Recorder& parent = Make(e, "parent");
    Make(e, "kid", &parent.gameObject());
    Recorder& killer = Make(e, "killer");
    killer.onUpdate = [&](Recorder&) {
        // Looked up by name each time because parent is gone by the second frame. Find then
        // returns null, where the old reference would dangle.
        if (GameObject* p = e.Find("parent")) e.Destroy(*p);
    };
    e.Frame(0.016);
    e.Frame(0.016);
    EXPECT_EQ(e.Find("parent"), nullptr);
    EXPECT_EQ(e.Find("kid"), nullptr);
    // Exactly one: the kid goes with its parent and is not destroyed again in the second frame.
    EXPECT_EQ(std::count(events.begin(), events.end(), "kid.OnDestroy"), 1);
}

TEST_F(EngineLifecycle, InactiveParentHidesChildrenAndDelaysTheirStart) {
    Recorder& p = Make(e, "p");
    // Switched off before c exists, so c is inactive through its parent from the beginning, though
    // its own flag is never touched.
    p.gameObject().SetActive(false);
    Recorder& c = Make(e, "c", &p.gameObject());
    e.Frame(0.016);
    EXPECT_FALSE(c.gameObject().ActiveInHierarchy());
    EXPECT_EQ(std::count(events.begin(), events.end(), "c.Start"), 0);
    p.gameObject().SetActive(true);
    e.Frame(0.016);
    EXPECT_EQ(std::count(events.begin(), events.end(), "c.Start"), 1);
}

TEST_F(EngineLifecycle, SceneLoadKeepsPersistentObjectsOnly) {
    e.RegisterScene("One", [](Engine& en) { Make(en, "inOne"); });
    e.RegisterScene("Two", [](Engine& en) { Make(en, "inTwo"); });
    ASSERT_TRUE(e.LoadSceneNow("One"));
    Recorder& kept = Make(e, "kept");
    Make(e, "keptChild", &kept.gameObject());
    // Only the parent is marked; keptChild survives because it hangs below it.
    e.DontDestroyOnLoad(kept.gameObject());
    e.LoadScene("Two");
    EXPECT_EQ(e.SceneName(), "One") << "the load waits for the end of the frame";
    e.Frame(0.016);
    EXPECT_EQ(e.SceneName(), "Two");
    EXPECT_EQ(e.Find("inOne"), nullptr);
    EXPECT_NE(e.Find("kept"), nullptr);
    EXPECT_NE(e.Find("keptChild"), nullptr);
    EXPECT_NE(e.Find("inTwo"), nullptr);
}

TEST_F(EngineLifecycle, UnknownSceneLogsAndChangesNothing) {
    LogCapture log;
    e.RegisterScene("One", [](Engine& en) { Make(en, "inOne"); });
    e.LoadSceneNow("One");
    // Refused at the call, so no switch is pending when the next Frame runs and One keeps its
    // object.
    EXPECT_FALSE(e.LoadScene("Missing"));
    e.Frame(0.016);
    EXPECT_EQ(e.SceneName(), "One");
    EXPECT_NE(e.Find("inOne"), nullptr);
    EXPECT_TRUE(log.Contains("Unknown scene \"Missing\""));
}

TEST_F(EngineLifecycle, FindObjectOfTypeSeesInactiveButNotDestroyed) {
    Recorder& r = Make(e, "r");
    r.gameObject().SetActive(false);
    EXPECT_EQ(e.FindObjectOfType<Recorder>(), &r);
    e.Destroy(r.gameObject());
    // No Frame runs after Destroy, so the search must skip a destroyed object at once, not from
    // the end of the frame.
    EXPECT_EQ(e.FindObjectOfType<Recorder>(), nullptr);
}

TEST_F(EngineLifecycle, WorldTransformFollowsParentChain) {
    GameObject& parent = e.CreateObject("parent");
    parent.SetLocalPosition({1, 2, 0});
    parent.SetLocalScale({2, 2, 1});
    parent.SetLocalEuler({0, 0, 90});
    GameObject& child = e.CreateObject("child", &parent);
    child.SetLocalPosition({1, 0, 0});
    // Scale, then rotate, then move: (1, 0) doubles to (2, 0), turns by 90 degrees to (0, 2), and
    // adding (1, 2) gives (1, 4).
    const engine::Vec3 p = child.Position();
    EXPECT_NEAR(p.x, 1, 1e-5);
    EXPECT_NEAR(p.y, 4, 1e-5);
    // Takes a world position, so the parent's transform has to be undone: (5, 5) less (1, 2) is
    // (4, 3), turned back (3, -4), halved (1.5, -2) as the local position.
    child.SetPosition({5, 5, 0});
    EXPECT_NEAR(child.Position().x, 5, 1e-4);
    EXPECT_NEAR(child.Position().y, 5, 1e-4);
}

TEST(EngineDeterminism, SameSeedSameDraws) {
    auto run = [] {
        Engine e;
        e.Rand().Seed(42);
        std::vector<int> draws;
        for (int i = 0; i < 50; ++i) draws.push_back(e.Rand().Range(0, 31));
        return draws;
    };
    // Each run builds its own Engine, so equal lists can come only from the seed and not from
    // shared state.
    EXPECT_EQ(run(), run());
}

TEST(EngineRandom, RangeStaysInBoundsAndCoversThem) {
    engine::Random r(5);
    std::vector<int> seen(10, 0);
    for (int i = 0; i < 5000; ++i) {
        const int v = r.Range(0, 10);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 10);
        ++seen[v];
    }
    // 5000 draws over ten values average 500 each; 400 leaves room for chance, and the fixed seed
    // makes the outcome repeatable.
    for (int count : seen) EXPECT_GT(count, 400);
    // The upper end is exclusive, so both an empty range and a reversed one fall back to the first
    // argument.
    EXPECT_EQ(r.Range(3, 3), 3);
    EXPECT_EQ(r.Range(5, 2), 5);
}

TEST_F(EngineLifecycle, FrameEndHooksRunLastInOrderAndRemovalHolds) {
    e.RegisterScene("Next", [](Engine& en) { Make(en, "built"); });
    Recorder& a = Make(e, "a");
    int late = 0;
    int second = 0;
    a.onUpdate = [&](Recorder&) {
        if (e.SceneName() != "Next") e.LoadScene("Next");
    };
    e.AddFrameEndHook([&] {
        events.push_back("hook1");
        // Once late holds a nonzero id, hook1 adds nothing more when it runs again in the second
        // frame.
        if (!late) late = e.AddFrameEndHook([&] { events.push_back("late"); });
    });
    second = e.AddFrameEndHook([&] { events.push_back("hook2"); });
    e.Frame(0.016);
    // The switch happens inside this frame: a is torn down and built gets Awake and OnEnable
    // before the hooks run, but its Start waits for the next frame.
    const std::vector<std::string> firstFrame = {"a.Awake",     "a.OnEnable",    "a.Start", "a.Update", "a.OnDisable",
                                                 "a.OnDestroy", "built.Awake",   "built.OnEnable",       "hook1",
                                                 "hook2"};
    EXPECT_EQ(events, firstFrame) << "after the scene switch, and a hook added in a hook waits a frame";
    events.clear();
    e.RemoveFrameEndHook(second);
    e.Frame(0.016);
    const std::vector<std::string> secondFrame = {"built.Start", "built.Update", "hook1", "late"};
    EXPECT_EQ(events, secondFrame);
}
