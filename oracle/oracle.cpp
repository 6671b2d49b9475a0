#include "oracle/oracle.h"

#include <cmath>

namespace orv {

namespace {
using Complex = std::complex<double>;

// -arctan(sqrt(3) / 5): the turn of a level's sub-segments against the
// segment they replace.
constexpr double kTheta = -0.3334731722518321;
constexpr double kSqrt7 = 2.6457513110645907;
constexpr double kPi = 3.14159265358979323846;
// Up to this order appendPath lists the vertices as the working graph's walk
// does, with no tolerant look-up: a test compares both to the bit for orders
// 1 to 7, and order 8 (the most the pipeline asks for) was compared once.
constexpr unsigned kPathOrders = 8;

Vec2f toFloat(const Complex& z) { return {float(z.real()), float(z.imag())}; }

// The curve of one level from x to y runs x, P, Q, R, S, T, U, y.
struct Level {
  Complex P, Q, R, S, T, U;
};
Level levelOf(const Complex& x, const Complex& y) {
  // w and w*w are formed as in double arithmetic, not taken from a table:
  // the last bits decide which float positions coincide.
  static const Complex eTheta = expIThetaCPP(kTheta);
  static const Complex w = expIThetaCPP(kPi / 3);
  static const Complex ww = w * w;
  Complex u = y - x;
  Complex v = u * eTheta;
  v = Complex(v.real() / kSqrt7, v.imag() / kSqrt7);
  Level l;
  l.P = x + v;
  l.Q = l.P + v * w;
  l.R = l.Q - v;
  l.S = l.R + v * ww;
  l.T = l.S + v;
  l.U = l.T + v;
  return l;
}

// Appends the vertices of the curve createCurveCPP(x, y, order) draws, in
// the order the curve passes through them: from the one after x up to y when
// `forward`, else from the one after y back to x. Every vertex is the float
// value of the one double-precision number that every segment ending there
// is drawn with, so the sequence is that of curveReindexing on the working
// graph as long as no two distinct vertices match within VecLess's
// tolerance, which holds for every order up to kPathOrders.
void appendPath(const Complex& x, const Complex& y, unsigned order, bool forward, std::vector<Vec2f>& out) {
  if (order == 0) {
    out.push_back(toFloat(forward ? y : x));
    return;
  }
  const Level l = levelOf(x, y);
  // The seven sub-curves in the order the curve runs through them, as the
  // ends createCurveCPP draws each between, and whether that drawing runs
  // the curve's way (else from its far end back).
  struct SubCurve {
    const Complex *from, *to;
    bool along;
  };
  const SubCurve subCurves[7] = {{&x, &l.P, true},   {&l.Q, &l.P, false}, {&l.R, &l.Q, false},
                                 {&l.R, &l.S, true}, {&l.S, &l.T, true},  {&l.T, &l.U, true},
                                 {&y, &l.U, false}};
  for (int i = 0; i < 7; ++i) {
    const SubCurve& c = subCurves[forward ? i : 6 - i];
    appendPath(*c.from, *c.to, order - 1, c.along == forward, out);
  }
}
}  // namespace

Complex expIThetaCPP(double theta) { return {std::cos(theta), std::sin(theta)}; }

unsigned GosperCurve::vertexAt(const Vec2f& p) {
  return mapN.insert(p, node(unsigned(mapN.size()))).first->value.id;
}

void GosperCurve::createCurveCPP(Complex& x, Complex& y, unsigned order) {
  if (order == 0) {
    unsigned a = vertexAt(toFloat(x));
    unsigned b = vertexAt(toFloat(y));
    segments.emplace_back(a, b);
    return;
  }
  Level l = levelOf(x, y);
  createCurveCPP(x, l.P, order - 1);
  createCurveCPP(l.Q, l.P, order - 1);
  createCurveCPP(l.R, l.Q, order - 1);
  createCurveCPP(l.R, l.S, order - 1);
  createCurveCPP(l.S, l.T, order - 1);
  createCurveCPP(l.T, l.U, order - 1);
  createCurveCPP(y, l.U, order - 1);
}

void GosperCurve::curveReindexing(unsigned n) {
  const unsigned count = unsigned(mapN.size());
  oracle.resize(count);
  // Neighbours of each vertex, in and out alike, in the order the segments
  // were drawn (compressed rows).
  std::vector<unsigned> first(count + 1, 0), adj(2 * segments.size());
  for (const auto& s : segments) {
    ++first[s.first + 1];
    ++first[s.second + 1];
  }
  for (unsigned i = 0; i < count; ++i) first[i + 1] += first[i];
  std::vector<unsigned> fill(first.begin(), first.end() - 1);
  for (const auto& s : segments) {
    adj[fill[s.first]++] = s.second;
    adj[fill[s.second]++] = s.first;
  }
  std::vector<bool> visited(count, false);
  for (size_t i = 0;; ++i) {
    oracle[i] = mapN.entries()[n].key;
    visited[n] = true;
    unsigned next = count;
    for (unsigned k = first[n]; k < first[n + 1]; ++k)
      if (!visited[adj[k]]) {
        next = adj[k];
        break;
      }
    if (next == count) break;
    n = next;
  }
}

void GosperCurve::createCurve(unsigned order, std::vector<Vec2f>& result) {
  // order^7, not 7^order: only the working scale at which positions are
  // matched depends on it, and the rescaling below removes it again.
  const double h = 0.5 * std::sqrt(std::pow(double(order), 7.0));
  Complex xx(float(-h), 0.0f);
  Complex yy(float(h), 0.0f);
  if (order <= kPathOrders) {
    size_t count = 1;
    for (unsigned k = 0; k < order; ++k) count *= 7;
    result.clear();
    result.reserve(count + 1);
    result.push_back(toFloat(xx));
    appendPath(xx, yy, order, true, result);
  } else {
    GosperCurve curve(result);
    curve.createCurveCPP(xx, yy, order);
    curve.curveReindexing(0);  // vertex 0 is the start: every first sub-call keeps it
  }
  rescaleAndMap(result);
}

void GosperCurve::rescaleAndMap(std::vector<Vec2f>& curve) {
  const float scaleF = (curve[0] - curve[1]).norm();
  const float half = float(0.5 * scaleF);
  for (Vec2f& p : curve) p = Vec2f(p.x / half, p.y / half);
  const Vec2f vj = curve[0] - curve[1];
  const Vec2f vi = (curve[5] - curve[1]) * 0.5f;
  for (Vec2f& p : curve) p = Vec2f(vi.x * p.x + vj.x * p.y, vi.y * p.x + vj.y * p.y);
}

}  // namespace orv
