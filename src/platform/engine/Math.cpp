/*
 * Builds, combines and inverts the affine maps behind object transforms. Points are treated as
 * columns, so in a product the right-hand map acts first. The fourth column is the translation,
 * and a bottom row of 0 0 0 1 is implied, not stored.
 */
#include "platform/engine/Math.h"

namespace engine {

namespace {
constexpr float DEG = 3.14159265358979f / 180.0f;

using M3 = float[3][3];

// `out` must be a different matrix from `a` and `b`, which are still being read while it is
// written.
void Mul3(const M3 a, const M3 b, M3 out) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
}
}  // namespace

Affine Affine::Trs(Vec3 t, Vec3 e, Vec3 s) {
    const float cx = std::cos(e.x * DEG), sx = std::sin(e.x * DEG);
    const float cy = std::cos(e.y * DEG), sy = std::sin(e.y * DEG);
    const float cz = std::cos(e.z * DEG), sz = std::sin(e.z * DEG);
    const M3 rx = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
    const M3 ry = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
    const M3 rz = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
    M3 yx, r;
    Mul3(ry, rx, yx);
    Mul3(yx, rz, r);  // z is applied first, then x, then y
    Affine a;
    const float sc[3] = {s.x, s.y, s.z};
    // Scales the columns, so scale acts before rotation: a 90 degree z turn with x scale 2 takes
    // (1, 0, 0) to (0, 2, 0).
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a.m[i][j] = r[i][j] * sc[j];
    a.m[0][3] = t.x;
    a.m[1][3] = t.y;
    a.m[2][3] = t.z;
    return a;
}

Affine Affine::operator*(const Affine& o) const {
    Affine r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            float v = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
            // Only the translation column picks up this map's own offset, through the implied 1 in
            // the bottom row.
            if (j == 3) v += m[i][3];
            r.m[i][j] = v;
        }
    }
    return r;
}

Affine Affine::Inverse() const {
    const float a = m[0][0], b = m[0][1], c = m[0][2];
    const float d = m[1][0], e = m[1][1], f = m[1][2];
    const float g = m[2][0], h = m[2][1], i = m[2][2];
    const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    Affine r;
    // A map flattened by a zero scale has no inverse, so the caller gets the identity.
    if (std::fabs(det) < 1e-12f) return r;
    const float k = 1.0f / det;
    // The transposed cofactors over the determinant invert the 3x3 part.
    r.m[0][0] = (e * i - f * h) * k;
    r.m[0][1] = (c * h - b * i) * k;
    r.m[0][2] = (b * f - c * e) * k;
    r.m[1][0] = (f * g - d * i) * k;
    r.m[1][1] = (a * i - c * g) * k;
    r.m[1][2] = (c * d - a * f) * k;
    r.m[2][0] = (d * h - e * g) * k;
    r.m[2][1] = (b * g - a * h) * k;
    r.m[2][2] = (a * e - b * d) * k;
    // Needs the finished 3x3 inverse: scale 2 with offset 6 inverts to scale 0.5 with offset -3.
    for (int row = 0; row < 3; ++row)
        r.m[row][3] = -(r.m[row][0] * m[0][3] + r.m[row][1] * m[1][3] + r.m[row][2] * m[2][3]);
    return r;
}

}  // namespace engine
