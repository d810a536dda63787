// Draws the house of src/ from its #include lines and fails on any include that points up, any
// circle between folders, a circle between the files of one folder (made by includes or by a
// manager found through `Instance()`), an SDL header outside the SDL backend and the host, and a
// file that no layer claims.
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

// A use of a manager found at run time: `X::Instance()` or `VantroSingleton<X>`.
struct Use {
    std::string name;
    int line;
};

std::vector<Use> ManagerUsesOf(const fs::path& file) {
    static const std::regex instance(R"((\w+)\s*::\s*Instance\s*\()");
    static const std::regex singleton(R"(VantroSingleton\s*<\s*(?:\w+\s*::\s*)*(\w+)\s*>)");
    std::vector<Use> out;
    std::ifstream in(file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (const auto comment = line.find("//"); comment != std::string::npos) line.erase(comment);
        for (const std::regex* pattern : {&instance, &singleton})
            for (std::sregex_iterator it(line.begin(), line.end(), *pattern), end; it != end; ++it)
                out.push_back({(*it)[1].str(), n});
    }
    return out;
}

// The classes and structs a header defines (a body on the line of the name).
std::vector<std::string> ClassesOf(const fs::path& file) {
    static const std::regex pattern(R"(^\s*(?:class|struct)\s+(\w+)(?:\s+final)?\s*(?::[^{;]*)?\{)");
    std::vector<std::string> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, pattern)) out.push_back(m[1].str());
    }
    return out;
}

// A file's unit: its path without the extension, so X.h and X.cpp are one node.
std::string UnitOf(const std::string& path) {
    const fs::path p(path);
    return (p.parent_path() / p.stem()).generic_string();
}

std::string FolderOf(const std::string& path) {
    return fs::path(path).parent_path().generic_string();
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

// The shortest path of units from `from` to `to`, both included; empty when there is none.
std::vector<std::string> PathBetween(const std::map<std::string, std::map<std::string, std::string>>& graph,
                                     const std::string& from, const std::string& to) {
    std::map<std::string, std::string> cameFrom{{from, ""}};
    std::vector<std::string> queue{from};
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const std::string node = queue[i];
        if (node == to) {
            std::vector<std::string> path;
            for (std::string at = to; !at.empty(); at = cameFrom[at]) path.push_back(at);
            std::reverse(path.begin(), path.end());
            return path;
        }
        if (const auto it = graph.find(node); it != graph.end())
            for (const auto& [next, _] : it->second)
                if (cameFrom.try_emplace(next, node).second) queue.push_back(next);
    }
    return {};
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
    // Inside a folder: unit -> unit, each edge with the first line that makes it.
    std::map<std::string, std::map<std::string, std::string>> units;
    std::map<std::string, std::vector<std::string>> declaredIn;  // class name -> headers
    for (const std::string& file : files)
        if (fs::path(file).extension() != ".cpp")
            for (const std::string& name : ClassesOf(root / file)) declaredIn[name].push_back(file);
    const auto unitEdge = [&](const std::string& file, const std::string& target, const std::string& why) {
        if (FolderOf(file) != FolderOf(target) || UnitOf(file) == UnitOf(target)) return;
        units[UnitOf(file)].try_emplace(UnitOf(target), why);
    };
    for (const std::string& file : files) {
        for (const Use& use : ManagerUsesOf(root / file)) {
            const auto it = declaredIn.find(use.name);
            if (it == declaredIn.end()) continue;
            for (const std::string& header : it->second)
                unitEdge(file, header, file + ":" + std::to_string(use.line) + " finds " + use.name);
        }
        for (const Include& inc : IncludesOf(root / file))
            if (inc.quoted)
                unitEdge(file, inc.target, file + ":" + std::to_string(inc.line) + " includes " + inc.target);
    }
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

    // Files of one folder may include each other both ways; a manager found through Instance()
    // whose file leads back to the finder is a child reaching its parent.
    std::set<std::set<std::string>> circles;  // each circle named once, whichever edge found it
    for (const auto& [from, targets] : units)
        for (const auto& [to, why] : targets) {
            if (why.find(" finds ") == std::string::npos) continue;
            const std::vector<std::string> back = PathBetween(units, to, from);
            if (back.empty() || !circles.insert({back.begin(), back.end()}).second) continue;
            std::string text = "a circle inside " + FolderOf(from) + "/: " + why;
            for (std::size_t i = 0; i + 1 < back.size(); ++i) text += ", " + units[back[i]][back[i + 1]];
            faults.push_back(text + "; let the builder hand the child a callback instead");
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
