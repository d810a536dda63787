#include "platform/services/web/WebLateFiles.h"

#include <emscripten.h>

#include <fstream>
#include <sstream>

#include "platform/services/JsonRead.h"
#include "platform/services/Log.h"

// The page's side: fetch() into the file system, the outcome kept by number until asked for.
// clang-format off
EM_JS(void, grainfit_late_fetch, (int id, const char* url, const char* file), {
    var done = Module.lateDone || (Module.lateDone = {});
    var target = UTF8ToString(file);
    var address = UTF8ToString(url);
    if (ENVIRONMENT_IS_NODE) {
        // Under node (the automation) the files lie beside the script: read at once, so every
        // run sees them arrive on the same frame.
        try {
            FS.writeFile(target, require('fs').readFileSync(scriptDirectory + address));
            done[id] = "";
        } catch (e) {
            done[id] = String((e && e.message) || e) || 'failed';
        }
        return;
    }
    if (typeof fetch !== 'function') {
        done[id] = 'this browser has no fetch';
        return;
    }
    // After the service worker took the page, so that it keeps a copy for offline play.
    Promise.resolve(Module.offlineReady).then(function () {
        return fetch(address);
    }).then(function (r) {
        if (!r.ok) throw new Error('HTTP ' + r.status);
        return r.arrayBuffer();
    }).then(function (bytes) {
        FS.writeFile(target, new Uint8Array(bytes));
        done[id] = "";
    }).catch(function (e) {
        done[id] = String((e && e.message) || e) || 'failed';
    });
});

// 0 while on its way, 1 once in place, -1 when it failed, with the reason in `why`.
EM_JS(int, grainfit_late_state, (int id, char* why, int size), {
    var done = Module.lateDone;
    if (!done || !(id in done)) return 0;
    var reason = done[id];
    delete done[id];
    if (!reason) return 1;
    stringToUTF8(reason, why, size);
    return -1;
});
// clang-format on

namespace engine {

namespace fs = std::filesystem;

namespace {
constexpr std::size_t MAX_LIST_BYTES = 1 << 20;

// The same file by the same name, however it was reached ("resources/..." from the current folder).
std::string Key(const fs::path& file) {
    std::error_code ec;
    const fs::path full = fs::absolute(file, ec);
    return (ec ? file : full).lexically_normal().generic_string();
}
}  // namespace

WebLateFiles::WebLateFiles(const fs::path& list) {
    std::ifstream in(list, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    std::string why;
    const auto json =
        in ? JsonRead::Parse(text.str().substr(0, MAX_LIST_BYTES), 4, why) : std::nullopt;
    if (!json || !json->is_object() || !json->contains("files") || !(*json)["files"].is_array()) {
        Log::Error("Late files: the list " + list.string() + " is missing or broken (" + why +
                   "); everything not in the first download stays away");
        return;
    }
    for (const auto& f : (*json)["files"]) {
        const auto file =
            f.is_object() && f.contains("file") ? JsonRead::Text(f["file"]) : std::nullopt;
        const auto url =
            f.is_object() && f.contains("url") ? JsonRead::Text(f["url"]) : std::nullopt;
        if (!file || !url || file->empty() || url->empty()) continue;
        std::error_code ec;
        if (fs::exists(*file, ec)) continue;  // already in the first download
        Entry& e = files[Key(*file)];
        e.url = *url;
        e.soon = f.contains("soon") && f["soon"].is_boolean() && f["soon"].get<bool>();
    }
}

bool WebLateFiles::Expected(const fs::path& file) const {
    auto it = files.find(Key(file));
    return it != files.end() &&
           (it->second.state == State::Waiting || it->second.state == State::Fetching);
}

std::vector<fs::path> WebLateFiles::ExpectedIn(const fs::path& folder) const {
    std::vector<fs::path> out;
    const std::string dir = Key(folder);
    for (const auto& [name, e] : files) {
        const fs::path p(name);
        if (Key(p.parent_path()) == dir && Expected(p)) out.push_back(p);
    }
    return out;  // the map keeps them in name order
}

void WebLateFiles::Fetch(const fs::path& file) {
    auto it = files.find(Key(file));
    if (it == files.end() || it->second.state != State::Waiting) return;
    Entry& e = it->second;
    std::error_code ec;
    fs::create_directories(fs::path(it->first).parent_path(), ec);
    e.state = State::Fetching;
    e.id = nextId++;
    ++inFlight;
    grainfit_late_fetch(e.id, e.url.c_str(), it->first.c_str());
}

Connection WebLateFiles::WhenArrived(const fs::path& file, std::function<void()> ready) {
    auto it = files.find(Key(file));
    if (it == files.end()) return {};
    return it->second.arrived.Connect([ready = std::move(ready)] { ready(); });
}

void WebLateFiles::FetchSoon() {
    for (const auto& [name, e] : files)
        if (e.soon) Fetch(name);
}

void WebLateFiles::Poll() {
    if (inFlight == 0) return;
    for (auto& [name, e] : files) {
        if (e.state != State::Fetching) continue;
        char why[256] = {};
        const int state = grainfit_late_state(e.id, why, sizeof why);
        if (state == 0) continue;
        --inFlight;
        if (state < 0) {
            e.state = State::Failed;
            Log::Warn("Late files: cannot fetch " + e.url + " (" + why +
                      "); the game goes on without it");
            continue;
        }
        e.state = State::Here;
        Log::Info("Late files: " + name + " arrived");
        e.arrived();
    }
}

}  // namespace engine
