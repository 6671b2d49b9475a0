#include "host/geometry.h"

#include <algorithm>

namespace orv {

int Color::getS() const {
  int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  if (mx == 0) return 0;
  return (255 * (mx - mn)) / mx;
}

void Color::setS(int s) {
  s = std::clamp(s, 0, 255);
  int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  if (mx == 0) return;  // black has no hue to saturate
  // Hue in [0, 6) sectors, value = max channel; rebuild from (h, s, v).
  double h = 0;
  double d = mx - mn;
  if (d > 0) {
    if (mx == r)
      h = std::fmod((g - b) / d + 6.0, 6.0);
    else if (mx == g)
      h = (b - r) / d + 2.0;
    else
      h = (r - g) / d + 4.0;
  }
  double v = mx, sat = s / 255.0;
  double c = v * sat;
  double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  double m = v - c;
  double rr = 0, gg = 0, bb = 0;
  switch (int(h)) {
    case 0:
      rr = c;
      gg = x;
      break;
    case 1:
      rr = x;
      gg = c;
      break;
    case 2:
      gg = c;
      bb = x;
      break;
    case 3:
      gg = x;
      bb = c;
      break;
    case 4:
      rr = x;
      bb = c;
      break;
    default:
      rr = c;
      bb = x;
      break;
  }
  auto to8 = [](double u) { return uint8_t(std::clamp(std::lround(u), 0L, 255L)); };
  r = to8(rr + m);
  g = to8(gg + m);
  b = to8(bb + m);
}

bool sameCentre(const Circled& c1, const Circled& c2) {
  const double eq = 1.4901161193847656e-08;  // 2^-26
  return std::fabs(c1.x - c2.x) <= eq && std::fabs(c1.y - c2.y) <= eq;
}

bool crosses(const Circled& c1, const Circled& c2) {
  if (sameCentre(c1, c2)) return false;
  const double d = (c2.center() - c1.center()).norm();
  return !(d > c1.radius + c2.radius) && !(d < std::fabs(c1.radius - c2.radius));
}

bool intersection(const Circled& c1, const Circled& c2, Vec2d& s1, Vec2d& s2) {
  if (!crosses(c1, c2)) return false;
  Vec2d c1c2 = c2.center() - c1.center();
  double d = c1c2.norm();
  double k = (c1.radius * c1.radius - c2.radius * c2.radius + d * d) / (2 * d);
  Vec2d p = c1.center() + c1c2 * k / d;
  // Tangent circles can leave r1^2 - k^2 a rounding below 0; their one
  // common point has h = 0 (not the square root of a negative number).
  double h = std::sqrt(std::max(0.0, c1.radius * c1.radius - k * k));
  Vec2d off = Vec2d(-c1c2.y, c1c2.x) * (h / d);
  s1 = p + off;
  s2 = p - off;
  return true;
}

}  // namespace orv
