#include "showformat/WipePatterns.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// A point of the frame: u and v run from 0 to 1 over its width and height.
struct Point
{
    double u;
    double v;
};

// The point seen from one of four rotations (k = 0..3) and their mirror images (k = 4..7), so
// that one shape serves the wipes that differ only in the side they start from.
Point Orient(Point p, int k)
{
    if (k >= 4) p.u = 1.0 - p.u;
    switch (k % 4) {
        case 1:
            return {p.v, 1.0 - p.u};
        case 2:
            return {1.0 - p.u, 1.0 - p.v};
        case 3:
            return {1.0 - p.v, p.u};
        default:
            return p;
    }
}

// The angle of (x, y) clockwise from straight up, 0 to 1 of a full turn.
double Turn(double x, double y)
{
    const double a = std::atan2(x, -y) / (2 * kPi);
    return a < 0 ? a + 1 : a;
}

// Distance from the centre scaled so that a regular shape of n corners (star depth 0) or a
// star of n points grows evenly.
double Polygon(double x, double y, int n, double rotation)
{
    const double r = std::hypot(x, y);
    const double sector = 2 * kPi / n;
    double a = std::atan2(y, x) + rotation;
    a = std::fmod(std::fmod(a, sector) + sector, sector) - sector / 2;
    return r * std::cos(a) / std::cos(sector / 2);
}

double Star(double x, double y, int n)
{
    const double r = std::hypot(x, y);
    const double a = std::atan2(y, x) - kPi / 2;
    return r * (1.0 + 0.45 * std::cos(n * a)) / 1.45;
}

double Tri(double t) { return std::fabs(t - std::floor(t + 0.5)) * 2.0; }

// The order in which the blocks of an 8 x 8 grid turn: a snake, a spiral, a zigzag along
// diagonals or a scattered order.
double BlockOrder(Point p, int style, int k)
{
    constexpr int n = 8;
    p = Orient(p, k);
    const int col = std::clamp(int(p.u * n), 0, n - 1);
    const int row = std::clamp(int(p.v * n), 0, n - 1);
    int index = 0;
    switch (style) {
        case 0:  // snake, row by row
            index = row * n + (row % 2 ? n - 1 - col : col);
            break;
        case 1: {  // spiral from the outside in
            const int ring = std::min(std::min(col, row), std::min(n - 1 - col, n - 1 - row));
            int before = 0;
            for (int r = 0; r < ring; ++r) before += 4 * (n - 2 * r - 1);
            const int side = n - 2 * ring - 1;
            const int c = col - ring, w = row - ring;
            int along = 0;
            if (w == 0)
                along = c;
            else if (c == side)
                along = side + w;
            else if (w == side)
                along = 2 * side + (side - c);
            else
                along = 3 * side + (side - w);
            index = before + (side == 0 ? 0 : along);
            break;
        }
        case 2: {  // zigzag along the diagonals
            const int d = col + row;
            index = d * n + (d % 2 ? row : col);
            break;
        }
        default: {  // scattered, the same order every time
            uint32_t h =
                uint32_t(col * 73856093u) ^ uint32_t(row * 19349663u) ^ uint32_t(k * 83492791u);
            h ^= h >> 13;
            h *= 0x5bd1e995u;
            h ^= h >> 15;
            index = int(h % 4096u);
            return index / 4096.0;
        }
    }
    return double(index) / (n * n);
}

// The raw value of the wipe at p; values are scaled to 0..1 over the frame afterwards. A
// negative result says the number is not drawn.
double Shape(int wipe, Point p)
{
    const auto in = [](int n, int lo, int hi) { return n >= lo && n <= hi; };
    if (wipe == 1) return p.u;
    if (wipe == 2) return p.v;
    if (in(wipe, 3, 6)) {
        const Point q = Orient(p, wipe - 3);
        return std::max(q.u, q.v);
    }
    const double x = p.u - 0.5, y = p.v - 0.5;
    if (wipe == 7) return 1.0 - std::max(std::fabs(x), std::fabs(y)) * 2;
    if (wipe == 8) return std::max(std::fabs(std::fabs(x) - 0.25), std::fabs(std::fabs(y) - 0.25));
    if (wipe == 21) return std::fabs(x);
    if (wipe == 22) return std::fabs(y);
    if (in(wipe, 23, 26)) {
        const Point q = Orient(p, wipe - 23);
        return std::max(std::fabs(q.u - 0.5) * 2, q.v);
    }
    if (in(wipe, 41, 42)) {
        const Point q = Orient(p, (wipe - 41) * 4);
        return q.u + q.v;
    }
    if (wipe == 43) return std::fabs(p.u - p.v);
    if (wipe == 44) return std::fabs(p.u + p.v - 1);
    if (wipe == 45) return 1 - std::fabs(p.u - p.v);
    if (wipe == 46) return 1 - std::fabs(p.u + p.v - 1);
    if (wipe == 47) return std::min(std::fabs(p.u - p.v), std::fabs(p.u + p.v - 1));
    if (wipe == 48)
        return std::fabs(x) + std::fabs(y) > 0 ? std::min(std::fabs(x), std::fabs(y)) : 0;
    if (in(wipe, 61, 64)) {
        const Point q = Orient(p, wipe - 61);
        return q.v + std::fabs(q.u - 0.5);
    }
    if (in(wipe, 65, 68)) {
        const Point q = Orient(p, wipe - 65);
        return q.v - std::fabs(q.u - 0.5) + 0.5;
    }
    if (in(wipe, 71, 72)) {
        const Point q = Orient(p, wipe - 71);
        return q.u + 0.08 * Tri(q.v * 8);
    }
    if (in(wipe, 73, 74)) {
        const Point q = Orient(p, wipe - 73);
        return std::fabs(q.u - 0.5) + 0.08 * Tri(q.v * 8);
    }
    // Shapes growing from the centre.
    switch (wipe) {
        case 101:
            return std::max(std::fabs(x), std::fabs(y));
        case 102:
            return std::fabs(x) + std::fabs(y);
        case 103:
            return Polygon(x, y, 3, kPi / 2);
        case 104:
            return Polygon(x, y, 3, 0);
        case 105:
            return Polygon(x, y, 3, -kPi / 2);
        case 106:
            return Polygon(x, y, 3, kPi);
        case 107:
            return std::max(std::fabs(x), std::fabs(y)) + 0.3 * std::fabs(Tri(x * 2));
        case 108:
            return std::fabs(x) + std::fabs(y) * 0.5;
        case 109:
            return std::fabs(x) * 0.5 + std::fabs(y);
        case 110:
            return Polygon(x, y, 5, kPi / 2);
        case 111:
            return Polygon(x, y, 5, -kPi / 2);
        case 112:
            return Polygon(x, y, 6, 0);
        case 113:
            return Polygon(x, y, 6, kPi / 6);
        case 114:
            return Polygon(x, y, 8, 0);
        case 119:
            return std::hypot(x, y);
        case 120:
            return std::hypot(x, y * 2);
        case 121:
            return std::hypot(x * 2, y);
        case 122:
            return Star(x, y, 4);
        case 123:
            return Star(x, y, 5);
        case 124:
            return Star(x, y, 6);
        case 125:
            return std::hypot(x, y) * (1.2 + 0.4 * std::sin(std::atan2(y, x) * 2));
        case 127:
            return std::hypot(x, y - 0.1 * std::fabs(x) * 4);
        case 128:
            return std::hypot(x * 1.5, y) + 0.2 * std::fabs(std::sin(std::atan2(y, x) * 3));
        case 129:
            return std::max(std::fabs(x) * 2, std::fabs(y)) + 0.1 * Tri(x * 4);
        case 130:
            return std::max(std::fabs(x), std::fabs(y) * 2) + 0.1 * Tri(y * 4);
        case 131:
            return std::fabs(x) + std::fabs(y) + 0.1 * Tri((x + y) * 4);
        default:
            break;
    }
    // Sweeps around a point: the clock from the centre, fans from the middle of an edge, and
    // sweeps from a corner.
    if (in(wipe, 201, 204)) return std::fmod(Turn(x, y) + 1.0 - (wipe - 201) * 0.25, 1.0);
    if (wipe == 205) return std::fmod(Turn(x, y) * 2, 1.0);
    if (wipe == 206) return std::fmod(Turn(x, y) * 2 + 0.5, 1.0);
    if (wipe == 207) return std::fmod(Turn(x, y) * 4, 1.0);
    if (in(wipe, 211, 214)) {
        const Point q = Orient(p, wipe - 211);
        return std::fabs(std::atan2(q.u - 0.5, q.v + 1e-9));
    }
    if (in(wipe, 221, 228)) {
        const Point q = Orient(p, wipe - 221);
        return std::atan2(q.v, q.u + 1e-9);
    }
    if (in(wipe, 231, 236)) {
        const Point q = Orient(p, (wipe - 231) % 4);
        const double t = Turn(q.u - 0.5, q.v - 0.5);
        return wipe < 235 ? std::min(t, 1 - t) : std::fabs(std::fabs(t - 0.5) - 0.25);
    }
    if (in(wipe, 241, 246)) {
        const Point q = Orient(p, (wipe - 241) % 4);
        return std::fabs(std::atan2(q.u - 0.5, std::fabs(q.v - 0.5) + 1e-9)) +
               (wipe > 244 ? 0.5 : 0);
    }
    if (in(wipe, 251, 254)) {
        const Point q = Orient(p, wipe - 251);
        return std::atan2(std::fabs(q.v - 0.5), q.u + 1e-9);
    }
    if (in(wipe, 261, 264)) {
        const Point q = Orient(p, wipe - 261);
        return std::min(std::atan2(q.v, q.u + 1e-9), std::atan2(1 - q.v, 1 - q.u + 1e-9));
    }
    // Blocks of a grid in turn.
    if (in(wipe, 301, 306)) return BlockOrder(p, 0, wipe - 301);
    if (in(wipe, 310, 317)) return BlockOrder(p, 1, wipe - 310);
    if (in(wipe, 320, 329)) return BlockOrder(p, 2, (wipe - 320) % 8);
    if (in(wipe, 340, 345)) return BlockOrder(p, 3, wipe - 340);
    if (in(wipe, 350, 353)) return BlockOrder(p, 0, (wipe - 350) + 4);
    return -1;
}

}  // namespace

std::vector<uint16_t> MakeWipeMask(int wipe, int width, int height)
{
    if (width <= 0 || height <= 0 || Shape(wipe, {0.5, 0.5}) < 0) return {};
    std::vector<double> raw(size_t(width) * size_t(height));
    double low = 1e300, high = -1e300;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double value = Shape(wipe, {(x + 0.5) / width, (y + 0.5) / height});
            raw[size_t(y) * size_t(width) + size_t(x)] = value;
            low = std::min(low, value);
            high = std::max(high, value);
        }
    const double span = high > low ? high - low : 1.0;
    std::vector<uint16_t> mask(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
        mask[i] = uint16_t(std::min(65535.0, (raw[i] - low) / span * 65535.0));
    return mask;
}
