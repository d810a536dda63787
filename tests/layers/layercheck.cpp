// Draws the house of src/ from its #include lines and fails on any include that points up, any
// circle between folders, an SDL header outside the SDL backend and the host, and a file that no
// layer claims.
//   grainfit_layercheck SRC_DIR [--dot]
// It prints every layer with the folders it includes; --dot prints the folder graph for Graphviz.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The layers, bottom to top. A file belongs to the layer with the longest matching path prefix
// (relative to src/) and may include files of its own rank or a lower one. Layers of the same rank
// stand side by side; an include between them is allowed, a circle is not.
struct Layer {
    int rank;
    const char* prefix;
    const char* what;
    bool sdl = false;  // may include SDL headers
};
const Layer LAYERS[] = {
    {0, "platform/services/Log.", "the log, which every part of the platform writes to"},
    {0, "platform/services/JsonRead.", "reads of outside JSON that never throw, and a dump that never throws"},
    {0, "platform/services/Services.h",
     "the list of the platform services, by forward declaration"},
    {1, "platform/engine/", "objects, components, scenes, clock, routines, tweens, input: no SDL"},
    {2, "platform/render/", "sprites, text, canvas and UI elements, the render list: no SDL"},
    {3, "platform/services/", "store, resources, audio, dialogs, analytics, SDK stand-ins"},
    {4, "platform/render/sdl/", "the SDL backend: window, renderer, text raster, audio output",
     true},
    {5, "core/", "app state, the persistent store, JSON helpers"},
    {6, "audio/", "sound effects and music"},
    {6, "localisation/", "the language files and their texts"},
    {6, "dbserver/", "the realtime-database-compatible server"},
    {7, "ads/", "rewarded videos (they pause and resume the sound)"},
    {7, "online/", "database client, leaderboard, remote configuration, social login"},
    {8, "board/", "the block puzzle's rules and controller, telling what happened by its events"},
    {8, "bricks/", "the falling-brick game's rules and controller"},
    {9, "board_screens/", "the board screen: layout, HUD, panels, connected to the board's events"},
    {9, "bricks_screens/", "the falling-brick screen"},
    {9, "menus/", "the home screen and its panels"},
    {10, "app/", "main, flags, the composition of the long-lived managers, the automation console"},
    {11, "app/Host.", "the SDL host: the window or the headless run", true},
    {11, "app/main.", "the program's entry", false},
};

const Layer* LayerOf(const std::string& path) {
    const Layer* best = nullptr;
    for (const Layer& l : LAYERS) {
        const std::string prefix = l.prefix;
        if (path.rfind(prefix, 0) == 0 &&
            (!best || prefix.size() > std::string(best->prefix).size()))
            best = &l;
    }
    return best;
}

struct Include {
    std::string target;
    bool quoted;
    int line;
};

std::vector<Include> IncludesOf(const fs::path& file) {
    static const std::regex pattern(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> out;
    std::ifstream in(file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        std::smatch m;
        if (std::regex_search(line, m, pattern)) out.push_back({m[2].str(), m[1].str() == "\"", n});
    }
    return out;
}

bool IsSdlHeader(const std::string& target) {
    return target.rfind("SDL", 0) == 0;
}

// Folder cycles: depth-first search over the include graph of layers.
std::vector<std::vector<std::string>> Cycles(
    const std::map<std::string, std::set<std::string>>& edges) {
    std::vector<std::vector<std::string>> found;
    std::map<std::string, int> state;  // 0 new, 1 on the path, 2 done
    std::vector<std::string> path;
    std::function<void(const std::string&)> visit = [&](const std::string& node) {
        state[node] = 1;
        path.push_back(node);
        if (auto it = edges.find(node); it != edges.end())
            for (const std::string& next : it->second) {
                if (state[next] == 1) {
                    auto from = std::find(path.begin(), path.end(), next);
                    std::vector<std::string> cycle(from, path.end());
                    cycle.push_back(next);
                    found.push_back(cycle);
                } else if (state[next] == 0) {
                    visit(next);
                }
            }
        path.pop_back();
        state[node] = 2;
    };
    for (const auto& [node, _] : edges)
        if (state[node] == 0) visit(node);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: grainfit_layercheck SRC_DIR [--dot]\n";
        return 2;
    }
    const fs::path root = argv[1];
    const bool dot = argc > 2 && std::string(argv[2]) == "--dot";
    if (!fs::is_directory(root)) {
        std::cerr << "not a folder: " << root << "\n";
        return 2;
    }
    std::vector<std::string> faults;
    std::map<std::string, std::set<std::string>> edges;  // layer prefix -> included layer prefixes
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp" || ext == ".hpp"))
            files.push_back(fs::relative(entry.path(), root).generic_string());
    }
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        const Layer* from = LayerOf(file);
        if (!from) {
            faults.push_back(
                file + ": no layer claims this file; add its folder to the table in tests/layers");
            continue;
        }
        edges[from->prefix];
        for (const Include& inc : IncludesOf(root / file)) {
            const std::string where = file + ":" + std::to_string(inc.line) + ": ";
            if (!inc.quoted) {
                if (IsSdlHeader(inc.target) && !from->sdl)
                    faults.push_back(where + "includes <" + inc.target +
                                     ">, but only the SDL backend and the host may");
                continue;
            }
            if (!fs::exists(root / inc.target)) {
                faults.push_back(where + "includes \"" + inc.target +
                                 "\", which is not a path below src/");
                continue;
            }
            const Layer* to = LayerOf(inc.target);
            if (!to) continue;  // reported with its own file
            if (to != from) edges[from->prefix].insert(to->prefix);
            if (to->rank > from->rank)
                faults.push_back(where + "includes " + inc.target + ", which points up: " +
                                 from->prefix + " (" + std::to_string(from->rank) + ") below " +
                                 to->prefix + " (" + std::to_string(to->rank) + ")");
        }
    }
    for (const auto& cycle : Cycles(edges)) {
        std::string text = "a circle between layers: ";
        for (std::size_t i = 0; i < cycle.size(); ++i) text += (i ? " -> " : "") + cycle[i];
        faults.push_back(text);
    }

    if (dot) {
        std::cout << "digraph house {\n  rankdir=BT;\n";
        for (const auto& [node, targets] : edges)
            for (const std::string& t : targets)
                std::cout << "  \"" << node << "\" -> \"" << t << "\";\n";
        std::cout << "}\n";
    } else {
        std::cout << "The house, top to bottom (each layer: the layers it includes)\n";
        for (int rank = 11; rank >= 0; --rank)
            for (const Layer& l : LAYERS) {
                if (l.rank != rank || !edges.count(l.prefix)) continue;
                std::cout << "  " << rank << "  " << l.prefix << "  <- " << l.what
                          << "\n       includes:";
                for (const std::string& t : edges[l.prefix]) std::cout << " " << t;
                std::cout << "\n";
            }
    }
    for (const std::string& f : faults) std::cout << "FAULT " << f << "\n";
    std::cout << files.size() << " files, " << faults.size()
              << " faults: " << (faults.empty() ? "OK" : "FAILED") << "\n";
    return faults.empty() ? 0 : 1;
}
