#include "platform/services/SyncCoalescer.h"

namespace engine {

bool SyncCoalescer::StartNow(bool writing) {
    if (waitFrames > 0) --waitFrames;
    // A write this side did not see end still counts as running.
    if (writing || running || !wanted || waitFrames > 0) return false;
    wanted = false;
    running = true;
    ++started;
    return true;
}

void SyncCoalescer::Finished(bool ok) {
    if (!running) return;
    running = false;
    if (ok) return;
    // What it carried is written again, after a pause so a storage that keeps failing is not
    // asked every frame.
    wanted = true;
    waitFrames = RETRY_FRAMES;
}

}  // namespace engine
