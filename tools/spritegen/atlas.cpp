/*
 * Packs rendered frames into one sheet image and describes where each landed. buildSheet sorts the
 * frames, places them with Skyline, copies their premultiplied pixels with repeated edges, then
 * converts to straight alpha and spreads colour into transparent areas. validateSheet checks the
 * resulting layout independently of the packer, and sheetJson and savePng produce the two outputs.
 * Entries stay in the order of the input frames throughout, whatever order they were packed in.
 */
#include "atlas.hpp"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <nlohmann/json.hpp>
#include <numeric>
#include <stdexcept>

#include "platform/render/sdl/PngFile.h"

namespace sg {
namespace {

struct Rect {
    int x, y, w, h;
};

// Skyline bottom-left packing; deterministic for a given input order.
class Skyline {
  public:
    // The skyline starts as one flat segment at height zero. Segments stay sorted by x and cover
    // the full width without gaps; place and insert both depend on that.
    explicit Skyline(int width) : width_(width) { segs_.push_back({0, 0, width}); }

    // Tries the left end of each segment and takes the lowest resting height, then the smallest x.
    // Returns false, with out and the skyline unchanged, if nothing fits under limitH.
    bool place(int w, int h, int limitH, Rect& out) {
        int bestY = INT32_MAX, bestX = 0, bestI = -1;
        for (size_t i = 0; i < segs_.size(); i++) {
            int x = segs_[i].x;
            // Segments further right start at a larger x, so none of them can fit either.
            if (x + w > width_) break;
            int y = 0, span = 0;
            for (size_t j = i; j < segs_.size() && span < w; j++) {
                // The rectangle rests on the tallest segment under it. Over heights 0 and 5 it
                // sits at 5, and the space below the lower part is given up.
                y = std::max(y, segs_[j].y);
                span += segs_[j].w;
            }
            if (y + h > limitH) continue;
            if (bestI < 0 || y < bestY || (y == bestY && x < bestX)) {
                bestY = y;
                bestX = x;
                bestI = int(i);
            }
        }
        if (bestI < 0) return false;
        out = {bestX, bestY, w, h};
        insert(size_t(bestI), out);
        return true;
    }

  private:
    struct Seg {
        int x, y, w;
    };

    void insert(size_t i, const Rect& r) {
        // The new segment lies along the rectangle's far edge, where the next one may rest.
        Seg n{r.x, r.y + r.h, r.w};
        // Trim the segments now covered by the new one.
        int end = r.x + r.w;
        size_t j = i;
        // With a rectangle ending at x = 10, a segment from 4 to 8 is erased, while one from 8 to
        // 15 shrinks to start at 10 with width 5. j stays put after an erase because the next
        // segment moves into its place.
        while (j < segs_.size() && segs_[j].x < end) {
            int segEnd = segs_[j].x + segs_[j].w;
            if (segEnd <= end) {
                segs_.erase(segs_.begin() + long(j));
            } else {
                segs_[j].w = segEnd - end;
                segs_[j].x = end;
                break;
            }
        }
        segs_.insert(segs_.begin() + long(i), n);
        // Merge neighbours of equal height.
        for (size_t k = 0; k + 1 < segs_.size();) {
            if (segs_[k].y == segs_[k + 1].y) {
                segs_[k].w += segs_[k + 1].w;
                segs_.erase(segs_.begin() + long(k + 1));
            } else {
                k++;
            }
        }
    }

    int width_;
    std::vector<Seg> segs_;
};

uint8_t toByte(float v) {
    // Adding 0.5 rounds to the nearest byte: 0.5 becomes 128 rather than 127.
    return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

}  // namespace

// Throws if a frame does not fit within the maximum size. Otherwise the sheet is shrunk to the
// area in use.
Sheet buildSheet(const std::vector<RenderedFrame>& frames) {
    const int pad = kExtrude + kGap / 2;  // per side; neighbours share the gap
    std::vector<size_t> order(frames.size());
    std::iota(order.begin(), order.end(), 0);
    // Tall frames go first, then wide ones, which leaves less waste under the skyline. The stable
    // sort keeps equal sizes in input order, so the layout is repeatable.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (frames[a].h != frames[b].h) return frames[a].h > frames[b].h;
        return frames[a].w > frames[b].w;
    });

    Sheet s;
    s.entries.resize(frames.size());
    Skyline sky(kMaxSheet - kGap / 2 * 2);
    int usedH = 0;
    for (size_t idx : order) {
        const RenderedFrame& f = frames[idx];
        Rect r{};
        // Cells are offset by half a gap so frames keep clear of the sheet edge too.
        if (!sky.place(f.w + 2 * pad, f.h + 2 * pad, kMaxSheet - kGap, r))
            throw std::runtime_error("sprite sheet overflow at frame " + f.name);
        SheetEntry& e = s.entries[idx];
        // r is the padded cell; the entry records where the frame's own pixels start, past the
        // edge offset and the padding.
        e = {f.name, r.x + kGap / 2 + pad, r.y + kGap / 2 + pad, f.w, f.h, f.ppu, f.border};
        usedH = std::max(usedH, r.y + r.h + kGap);
    }
    // Rounds up to a multiple of 4: 101 becomes 104 and 100 stays 100.
    s.h = (usedH + 3) / 4 * 4;
    int usedW = 0;
    for (auto& e : s.entries) usedW = std::max(usedW, e.x + e.w + kExtrude + kGap);
    s.w = (usedW + 3) / 4 * 4;

    std::vector<RGBA> prem(size_t(s.w) * s.h);
    for (size_t i = 0; i < frames.size(); i++) {
        const RenderedFrame& f = frames[i];
        const SheetEntry& e = s.entries[i];
        // Runs past the frame on all sides. Clamping makes x = -1 read column 0, so edge pixels
        // repeat outwards and filtering at the border meets the frame's own colour.
        for (int y = -kExtrude; y < f.h + kExtrude; y++)
            for (int x = -kExtrude; x < f.w + kExtrude; x++) {
                int sx = std::clamp(x, 0, f.w - 1), sy = std::clamp(y, 0, f.h - 1);
                prem[size_t(e.y + y) * s.w + (e.x + x)] = f.pixels[size_t(sy) * f.w + sx];
            }
    }

    // Straight alpha; fully transparent texels take the colour of the nearest
    // visible one so linear filtering never pulls in black fringes.
    s.rgba.assign(size_t(s.w) * s.h * 4, 0);
    std::vector<uint8_t> known(size_t(s.w) * s.h, 0);
    std::deque<size_t> queue;
    for (size_t i = 0; i < prem.size(); i++) {
        const RGBA& c = prem[i];
        uint8_t a = toByte(c.a);
        // Tests the rounded byte, so an alpha under half a step also counts as transparent and
        // takes its colour from the fill below. It also keeps zero out of the division.
        if (a == 0) continue;
        // Undoes the premultiplication: red 0.25 at alpha 0.5 becomes 0.5, stored as 128.
        float inv = 1.0f / c.a;
        s.rgba[i * 4 + 0] = toByte(c.r * inv);
        s.rgba[i * 4 + 1] = toByte(c.g * inv);
        s.rgba[i * 4 + 2] = toByte(c.b * inv);
        s.rgba[i * 4 + 3] = a;
        known[i] = 1;
        queue.push_back(i);
    }
    // A breadth-first fill from all visible texels at once, so colour arrives by the fewest
    // horizontal and vertical steps. Alpha stays 0. If nothing is visible the queue is empty and
    // the sheet stays all zero.
    while (!queue.empty()) {
        size_t i = queue.front();
        queue.pop_front();
        int x = int(i % size_t(s.w)), y = int(i / size_t(s.w));
        const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
        for (int k = 0; k < 4; k++) {
            int nx = x + dx[k], ny = y + dy[k];
            if (nx < 0 || ny < 0 || nx >= s.w || ny >= s.h) continue;
            size_t j = size_t(ny) * s.w + nx;
            if (known[j]) continue;
            // Marked when queued rather than when taken out, so a texel enters the queue once and
            // keeps the first colour to reach it.
            known[j] = 1;
            for (int ch = 0; ch < 3; ch++) s.rgba[j * 4 + ch] = s.rgba[i * 4 + ch];
            queue.push_back(j);
        }
    }
    return s;
}

// Returns the first problem found, or an empty string if the layout passes.
std::string validateSheet(const Sheet& s) {
    const int m = kExtrude + kGap / 2;
    std::vector<int> owner(size_t(s.w) * s.h, -1);
    for (size_t i = 0; i < s.entries.size(); i++) {
        const SheetEntry& e = s.entries[i];
        // This check must come before the loop below, which would otherwise index outside owner.
        if (e.x - m < 0 || e.y - m < 0 || e.x + e.w + m > s.w || e.y + e.h + m > s.h)
            return e.name + " is too close to the sheet edge";
        for (int y = e.y - m; y < e.y + e.h + m; y++)
            for (int x = e.x - m; x < e.x + e.w + m; x++) {
                // The claimed area includes the margin, so cells may touch but not share a texel.
                // The stored index lets the message name both frames.
                int& o = owner[size_t(y) * s.w + x];
                if (o >= 0) return e.name + " overlaps " + s.entries[size_t(o)].name;
                o = int(i);
            }
        // At least one pixel must remain between opposite insets: for width 10, insets of 4 and 5
        // pass, but 4 and 6 do not.
        if (e.border[0] + e.border[2] >= e.w || e.border[1] + e.border[3] >= e.h)
            return e.name + " has 9-slice insets that leave no middle";
    }
    return {};
}

std::string sheetJson(const Sheet& s, const std::string& imageName) {
    // One frame per line keeps diffs readable; the structure is plain JSON.
    std::string out = "{\"image\":" + nlohmann::json(imageName).dump() + ",\"frames\":{\n";
    for (size_t i = 0; i < s.entries.size(); i++) {
        const SheetEntry& e = s.entries[i];
        // ordered_json keeps the fields in the order they are added here; the plain json type
        // would sort them by key.
        nlohmann::ordered_json j;
        j["x"] = e.x;
        j["y"] = e.y;
        j["w"] = e.w;
        j["h"] = e.h;
        j["ppu"] = e.ppu;
        j["border"] = e.border;
        // Dumping the name as JSON adds the quotes and escapes special characters.
        out += nlohmann::json(e.name).dump() + ":" + j.dump();
        out += (i + 1 < s.entries.size()) ? ",\n" : "\n";
    }
    out += "}}\n";
    return out;
}

// rgba must hold w * h * 4 bytes, in tightly packed rows. A failure is printed to stderr and
// reported as false.
bool savePng(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba) {
    std::string error;
    if (engine::WritePng(path, w, h, rgba.data(), w * 4, error)) return true;
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
}

}  // namespace sg
