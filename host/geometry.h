// orvane-core geometry types.
//
// What this header offers:
//  1. Plain value types with public fields: Vec2f, Vec2d, Coord (three floats,
//     also Vec3f), Size (width, height, depth), Color (r, g, b, a bytes).
//  2. Arithmetic in the precision of the type: Coord and Vec2f operate in float,
//     Vec2d in double. Lengths of float vectors sum the squares in double and
//     round the square root to float, which is the precision every caller of
//     this library relies on for point identity.
//  3. The tolerant order used for point identity (VecLess): x, then y (then z),
//     where two components are equal when their difference, formed in double,
//     lies within +-kTolerance (the square root of float's epsilon).
//  4. BoundingBox, Rectangle (inclusive inside test) and Circled (circles in
//     double precision with intersection and inclusion tests).
#ifndef ORV_GEOMETRY_H
#define ORV_GEOMETRY_H

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

namespace orv {

// sqrt(2^-23): the tolerance of every tolerant comparison of positions.
constexpr double kTolerance = 0.00034526698300124393;

struct Vec2f {
  float x = 0, y = 0;
  Vec2f() = default;
  Vec2f(float x_, float y_) : x(x_), y(y_) {}
  Vec2f operator+(const Vec2f& o) const { return {x + o.x, y + o.y}; }
  Vec2f operator-(const Vec2f& o) const { return {x - o.x, y - o.y}; }
  Vec2f operator-() const { return {-x, -y}; }
  Vec2f operator*(float s) const { return {x * s, y * s}; }
  Vec2f operator/(float s) const { return {x / s, y / s}; }
  Vec2f& operator+=(const Vec2f& o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  Vec2f& operator-=(const Vec2f& o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  bool operator==(const Vec2f& o) const { return x == o.x && y == o.y; }
  bool operator!=(const Vec2f& o) const { return !(*this == o); }
  // Squares summed in double, root rounded to float.
  float norm() const { return float(std::sqrt(double(x) * x + double(y) * y)); }
};

struct Vec2d {
  double x = 0, y = 0;
  Vec2d() = default;
  Vec2d(double x_, double y_) : x(x_), y(y_) {}
  Vec2d operator+(const Vec2d& o) const { return {x + o.x, y + o.y}; }
  Vec2d operator-(const Vec2d& o) const { return {x - o.x, y - o.y}; }
  Vec2d operator-() const { return {-x, -y}; }
  Vec2d operator*(double s) const { return {x * s, y * s}; }
  Vec2d operator/(double s) const { return {x / s, y / s}; }
  Vec2d& operator+=(const Vec2d& o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  Vec2d& operator-=(const Vec2d& o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  bool operator==(const Vec2d& o) const { return x == o.x && y == o.y; }
  bool operator!=(const Vec2d& o) const { return !(*this == o); }
  // Accumulated in extended precision, returned as double.
  double norm() const {
    long double s = (long double)x * x + (long double)y * y;
    return double(std::sqrt(s));
  }
};

struct Coord {
  float x = 0, y = 0, z = 0;
  Coord() = default;
  Coord(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  Coord operator+(const Coord& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Coord operator-(const Coord& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Coord operator-() const { return {-x, -y, -z}; }
  Coord operator*(float s) const { return {x * s, y * s, z * s}; }
  Coord operator/(float s) const { return {x / s, y / s, z / s}; }
  // Component-wise product and quotient.
  Coord operator*(const Coord& o) const { return {x * o.x, y * o.y, z * o.z}; }
  Coord operator/(const Coord& o) const { return {x / o.x, y / o.y, z / o.z}; }
  Coord& operator+=(const Coord& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  Coord& operator-=(const Coord& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  Coord& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  Coord& operator/=(float s) {
    x /= s;
    y /= s;
    z /= s;
    return *this;
  }
  bool operator==(const Coord& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const Coord& o) const { return !(*this == o); }
  // Squares of the three components summed in double, root rounded to float.
  float norm() const { return float(std::sqrt(double(x) * x + double(y) * y + double(z) * z)); }
};
using Vec3f = Coord;

// Products summed in double, rounded to float.
inline float dot(const Coord& a, const Coord& b) {
  return float(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z);
}
inline Coord minCoord(const Coord& a, const Coord& b) {
  return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)};
}
inline Coord maxCoord(const Coord& a, const Coord& b) {
  return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)};
}

// Size of a node glyph: width, height, depth.
struct Size {
  float width = 1, height = 1, depth = 1;
  Size() = default;
  Size(float w, float h, float d) : width(w), height(h), depth(d) {}
  bool operator==(const Size& o) const { return width == o.width && height == o.height && depth == o.depth; }
  bool operator!=(const Size& o) const { return !(*this == o); }
};

// RGBA colour, one byte per channel.
struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  Color() = default;
  Color(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_ = 255) : r(r_), g(g_), b(b_), a(a_) {}
  bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const Color& o) const { return !(*this == o); }
  // HSV saturation on 0..255 (0 for black).
  int getS() const;
  // Sets the HSV saturation, keeping hue and value; s is clamped to 0..255.
  void setS(int s);
};

// Tolerant lexicographic order: a component decides when the difference,
// formed in double, lies outside +-kTolerance; otherwise the next one does.
inline int tolerantCompare(double a, double b) {
  double d = a - b;
  if (d > kTolerance) return 1;
  if (d < -kTolerance) return -1;
  return 0;
}
struct VecLess {
  bool operator()(const Vec2f& a, const Vec2f& b) const {
    int c = tolerantCompare(a.x, b.x);
    if (c) return c < 0;
    return tolerantCompare(a.y, b.y) < 0;
  }
  bool operator()(const Coord& a, const Coord& b) const {
    int c = tolerantCompare(a.x, b.x);
    if (c) return c < 0;
    c = tolerantCompare(a.y, b.y);
    if (c) return c < 0;
    return tolerantCompare(a.z, b.z) < 0;
  }
};

// Axis-aligned box that grows to hold points; invalid until the first expand.
struct BoundingBox {
  Coord min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
            std::numeric_limits<float>::max()};
  Coord max{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
            -std::numeric_limits<float>::max()};
  bool isValid() const { return min.x <= max.x && min.y <= max.y && min.z <= max.z; }
  void expand(const Coord& p) {
    min = minCoord(min, p);
    max = maxCoord(max, p);
  }
};

// Axis-aligned rectangle in x and y from two corners.
struct Rectangle {
  Vec2f lo, hi;
  Rectangle() = default;
  Rectangle(const Vec2f& a, const Vec2f& b)
      : lo(std::fmin(a.x, b.x), std::fmin(a.y, b.y)), hi(std::fmax(a.x, b.x), std::fmax(a.y, b.y)) {}
  Vec2f center() const { return (lo + hi) / 2.f; }
  // Inclusive: points on the border are inside.
  bool isInside(const Vec2f& p) const { return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y; }
};

// A circle in double precision.
struct Circled {
  double x = 0, y = 0, radius = 0;
  Circled() = default;
  Circled(double x_, double y_, double r) : x(x_), y(y_), radius(r) {}
  Circled(const Vec2d& c, double r) : x(c.x), y(c.y), radius(r) {}
  Vec2d center() const { return {x, y}; }
  // Whether this circle lies in `o`: o.radius >= |o.center - center| + radius.
  bool isIncludeIn(const Circled& o) const { return o.radius >= (o.center() - center()).norm() + radius; }
};

// Whether two circles' centres count as equal: each coordinate within 2^-26.
bool sameCentre(const Circled& c1, const Circled& c2);

// Whether two circles meet in points: their centres are not equal
// (sameCentre), they are not apart (d > r1 + r2) and neither holds the other
// (d < |r1 - r2|).
bool crosses(const Circled& c1, const Circled& c2);

// The two intersection points of two circles. False, leaving s1 and s2
// untouched, when they do not cross (see crosses).
bool intersection(const Circled& c1, const Circled& c2, Vec2d& s1, Vec2d& s2);

}  // namespace orv

#endif
