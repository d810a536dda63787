// When the browser build writes its data folder out: one write at a time, bursts made one, and
// no change left behind by a write that was already running or that failed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/services/SyncCoalescer.h"

namespace {

// One frame of a script: how many changes it makes, whether the write in flight ends in it (and
// how), and whether a write must start at its end.
struct Frame {
    int changes = 0;
    enum { None, Ok, Failed } ends = None;
    bool starts = false;
};

struct Script {
    std::string name;
    std::vector<Frame> frames;
    int writes;  // started in all
    bool pendingAfter;
};

TEST(SyncCoalescer, WritesFollowChanges) {
    const std::vector<Script> scripts = {
        {"nothing changed, nothing written", {{}, {}, {}}, 0, false},
        {"a burst in one frame is one write",
         {{5, Frame::None, true}, {0, Frame::Ok, false}, {}},
         1,
         false},
        {"changes while writing make exactly one more",
         {{1, Frame::None, true}, {3}, {2}, {0, Frame::Ok, true}, {0, Frame::Ok, false}, {}},
         2,
         false},
        {"a change in the frame the write ends starts the next at once",
         {{1, Frame::None, true}, {1, Frame::Ok, true}, {0, Frame::Ok, false}},
         2,
         false},
        {"changes in frame after frame while one write runs wait for it",
         {{1, Frame::None, true}, {1}, {1}, {1}, {1}},
         1,
         true},
    };
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.name);
        engine::SyncCoalescer sync;
        bool writing = false;
        for (std::size_t i = 0; i < s.frames.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            const Frame& f = s.frames[i];
            for (int c = 0; c < f.changes; ++c) sync.Changed();
            if (f.ends != Frame::None) {
                ASSERT_TRUE(writing);
                writing = false;
                sync.Finished(f.ends == Frame::Ok);
            }
            const bool started = sync.StartNow(writing);
            EXPECT_EQ(started, f.starts);
            if (started) writing = true;
        }
        EXPECT_EQ(sync.Started(), s.writes);
        EXPECT_EQ(sync.Pending(), s.pendingAfter);
    }
}

// A failed write keeps what it carried; it is tried again after a pause, not every frame.
TEST(SyncCoalescer, FailedWriteIsRetriedAfterAPause) {
    engine::SyncCoalescer sync;
    sync.Changed();
    ASSERT_TRUE(sync.StartNow(false));
    sync.Finished(false);
    EXPECT_TRUE(sync.Pending());
    int frames = 0;
    while (!sync.StartNow(false) && frames < 10 * engine::SyncCoalescer::RETRY_FRAMES) ++frames;
    EXPECT_EQ(frames, engine::SyncCoalescer::RETRY_FRAMES - 1);
    sync.Finished(true);
    EXPECT_FALSE(sync.Pending());
    EXPECT_FALSE(sync.StartNow(false));
    EXPECT_EQ(sync.Started(), 2);
}

// A write that the page still runs (one this side did not start, or whose end it did not see)
// holds back the next.
TEST(SyncCoalescer, NeverTwoWritesAtOnce) {
    engine::SyncCoalescer sync;
    sync.Changed();
    EXPECT_FALSE(sync.StartNow(true));
    EXPECT_TRUE(sync.StartNow(false));
    sync.Changed();
    EXPECT_FALSE(sync.StartNow(false));  // its own write has not been seen to end
    sync.Finished(true);
    EXPECT_TRUE(sync.StartNow(false));
}

}  // namespace
