#include "platform/services/WebPage.h"

#include <emscripten.h>

#include <algorithm>

// clang-format off
EM_JS(int, grainfit_page_origin, (char* out, int size), {
    var origin = "";
    if (typeof location === "object" && /^https?:$/.test(location.protocol)) origin = location.origin;
    var need = lengthBytesUTF8(origin) + 1;
    if (need <= size) stringToUTF8(origin, out, size);
    return need;
});

EM_JS(int, grainfit_has_navigator, (void), {
    return typeof navigator === "object" && navigator !== null ? 1 : 0;
});

// The folder's state lives on the page: the load and every write end in a callback of the page's.
EM_JS(void, grainfit_folder_mount, (const char* folder), {
    var kept = Module.grainfitFolder = {path: UTF8ToString(folder), load: 0, write: 1, error: "", mounted: false};
    var available = false;
    try {
        available = typeof indexedDB === "object" && indexedDB !== null;
    } catch (e) {
    }
    try {
        FS.mkdirTree(kept.path);
        // IDBFS aborts the program where there is no IndexedDB: the folder then stays the tab's.
        if (!available) {
            kept.load = 2;
            kept.error = "this browser offers no IndexedDB";
            return;
        }
        FS.mount(IDBFS, {}, kept.path);
        kept.mounted = true;
    } catch (e) {
        kept.load = 2;
        kept.error = "the folder could not be mounted (" + e + ")";
        return;
    }
    // One write at a time; one asked for meanwhile follows it.
    kept.writeOut = function() {
        if (kept.write == 0) {
            kept.again = true;
            return;
        }
        kept.write = 0;
        kept.again = false;
        try {
            FS.syncfs(false, function(error) {
                kept.write = error ? 2 : 1;
                if (error) kept.error = String(error && error.message || error);
                if (kept.again) kept.writeOut();
            });
        } catch (e) {
            kept.write = 2;
            kept.error = String(e && e.message || e);
        }
    };
    try {
        FS.syncfs(true, function(error) {
            kept.load = error ? 2 : 1;
            if (error) kept.error = String(error && error.message || error);
        });
    } catch (e) {
        kept.load = 2;
        kept.error = String(e && e.message || e);
    }
    // A hidden page gets no frames and may be closed without a word: what the last frames
    // committed goes out now.
    if (typeof document === "object") {
        var leaving = function(e) {
            if (kept.load == 1 && (document.visibilityState === "hidden" || e.type === "pagehide"))
                kept.writeOut();
        };
        document.addEventListener("visibilitychange", leaving);
        window.addEventListener("pagehide", leaving);
    }
});

// 0 busy, 1 done, 2 failed, for the load (0) or the latest write (1); the error goes to `out`.
EM_JS(int, grainfit_folder_state, (int write, char* out, int size), {
    var kept = Module.grainfitFolder;
    if (!kept) return write ? 1 : 2;
    var state = write ? kept.write : kept.load;
    if (state == 2 && size > 0) stringToUTF8(kept.error, out, size);
    return state;
});

EM_JS(int, grainfit_folder_write, (void), {
    var kept = Module.grainfitFolder;
    if (!kept || !kept.mounted || kept.load != 1 || kept.write == 0) return 0;
    kept.writeOut();
    return 1;
});
// clang-format on

namespace engine::web {

std::string PageOrigin() {
    std::string origin(512, '\0');
    const int need = grainfit_page_origin(origin.data(), static_cast<int>(origin.size()));
    // An origin longer than any address the game would use is no origin.
    if (need > static_cast<int>(origin.size())) return {};
    origin.resize(static_cast<std::size_t>(std::max(need - 1, 0)));
    return origin;
}

bool HasNavigator() {
    return grainfit_has_navigator() != 0;
}

namespace {
FolderState State(int write, std::string& error) {
    char text[256] = {};
    const int state = grainfit_folder_state(write, text, sizeof text);
    if (state == 2) error = text;
    return state == 0 ? FolderState::Busy : state == 1 ? FolderState::Done : FolderState::Failed;
}
}  // namespace

void MountKeptFolder(const std::string& folder) {
    grainfit_folder_mount(folder.c_str());
}

FolderState KeptFolderLoad(std::string& error) {
    return State(0, error);
}

bool StartKeepingFolder() {
    return grainfit_folder_write() != 0;
}

FolderState KeptFolderWrite(std::string& error) {
    return State(1, error);
}

}  // namespace engine::web
