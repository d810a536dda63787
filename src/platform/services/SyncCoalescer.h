// When to write a folder out to slow storage: at most one write at a time, every change reaching a
// write that starts after it, and a burst of changes making one write, not one each.
#pragma once

namespace engine {

class SyncCoalescer {
  public:
    // Frames to wait after a failed write before trying again.
    static constexpr int RETRY_FRAMES = 120;

    // Something was written that should be kept.
    void Changed() { wanted = true; }
    // Asked once per frame, with whether a write is still running: true when one should start now.
    bool StartNow(bool writing);
    // The write that StartNow asked for ended; a failed one leaves its changes wanted.
    void Finished(bool ok);
    // True while a change has not yet reached a write that succeeded or is running.
    bool Pending() const { return wanted; }
    int Started() const { return started; }

  private:
    bool wanted = false;
    bool running = false;
    int waitFrames = 0;
    int started = 0;
};

}  // namespace engine
