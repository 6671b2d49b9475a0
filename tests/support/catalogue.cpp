/*
 * Turns a laid-out graph into a list of keyed lines, each with exact text and numbers on a scale,
 * and tells how two such lists differ. dump builds the list from the program's output, the graph's
 * structure, its extent and the properties in a fixed table; perProperty folds it into a shorter
 * one; write and read carry it through a text form. compare matches lines by key and judges
 * numbers against the extents found in the wanted list, while exactDifferences goes by position
 * and bits. The wording of the keys ties these steps together: "stdout ", " node ", "viewSize node
 * " and the "extent" keys are searched for by name, so a change in dump must be made in the
 * readers too.
 */
#include "tests/support/catalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "host/property.h"
#include "tests/support/map_check.h"

using orv::Coord;
using orv::node;

namespace catalogue {

namespace {

// Where a property of the catalogue is looked up: the input graph's own, as
// seen from the input graph, or as seen from the grid.
enum class Where { Own, Visible, FromGrid };

// How a property's floats compare: exactly (a code in a double), or within
// the tolerance of a scale.
enum class Kind { Exact, Length, Area, Normalised, Weight };

// One row of the table that dump walks: where to find a property, the type name it must report,
// and how its values are compared.
struct Entry {
  const char* name;
  const char* type;  // PropertyInterface::getTypename()
  Where where;
  bool onEdges;
  Kind kind;
  // Bulky and derived from the outline and ring (the band and the glyph
  // data): with Detail::Geometry, one fold per node (promise 3).
  bool bulky = false;
};

// dump writes its lines in the order of these rows, and exactDifferences compares by position, so
// moving a row changes an exact comparison even when no value changed.
const Entry kCatalogue[] = {
    {"viewLayout", "layout", Where::Own, false, Kind::Length},
    {"viewSize", "size", Where::Own, false, Kind::Length},
    {"viewShape", "int", Where::Own, false, Kind::Exact},
    {"viewBorderWidth", "double", Where::Own, false, Kind::Length},
    {"viewColor", "color", Where::Visible, false, Kind::Exact},
    {"viewLabel", "string", Where::Visible, false, Kind::Exact},
    {"viewLabelPolygon", "string", Where::Visible, false, Kind::Exact},
    {"borderLabels", "string", Where::Visible, false, Kind::Exact},
    {"size", "double", Where::Visible, false, Kind::Weight},
    {"viewPolygonCoords", "vector<coord>", Where::Own, false, Kind::Length},
    {"viewPolygonCoords2", "vector<coord>", Where::Own, false, Kind::Length},
    {"viewTriangles", "vector<coord>", Where::Own, false, Kind::Length, true},
    {"viewTrianglesBorder", "vector<bool>", Where::Own, false, Kind::Exact},
    {"viewLabelPaths", "vector<coord>", Where::Visible, false, Kind::Length},
    {"viewLabelPathsSize", "vector<double>", Where::Visible, false, Kind::Length},
    {"centroid", "layout", Where::Visible, false, Kind::Length},
    {"areas", "double", Where::Visible, false, Kind::Area},
    {"viewPolygonCoordsNormalized", "vector<coord>", Where::Own, false, Kind::Normalised, true},
    {"viewPolygonCoords2Normalized", "vector<coord>", Where::Own, false, Kind::Normalised, true},
    {"viewBorderPolygon", "vector<coord>", Where::Own, false, Kind::Length, true},
    {"viewBorderPolygonNormalized", "vector<coord>", Where::Own, false, Kind::Normalised, true},
    {"viewBorderPolygonTexCoords", "vector<double>", Where::Own, false, Kind::Normalised, true},
    {"viewBorderPolygonCenterLine", "vector<coord>", Where::Own, false, Kind::Length, true},
    {"viewBorderPolygonCenterLineSizes", "vector<double>", Where::Own, false, Kind::Length, true},
    {"viewBorderPolygonCenterLineNormalized", "vector<coord>", Where::Own, false, Kind::Normalised, true},
    {"viewBorderPolygonCenterLineSizesNormalized", "vector<double>", Where::Own, false, Kind::Normalised,
     true},
    {"viewLabelPathsNormalized", "vector<coord>", Where::Own, false, Kind::Normalised},
    {"viewLabelPathsSizeNormalized", "vector<double>", Where::Own, false, Kind::Normalised},
    {"viewSelection", "bool", Where::FromGrid, false, Kind::Exact},
    {"nodetype", "double", Where::FromGrid, true, Kind::Exact},
};

// FNV-1a, 64 bits, fed little-endian so that the digest is the same on every
// machine.
class Fnv {
 public:
  // Feeds the low n bytes of v, lowest first. Shifting the value, instead of reading its memory,
  // is what makes the order independent of the machine.
  void bytes(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) {
      h_ ^= (v >> (8 * i)) & 0xff;
      h_ *= 0x100000001b3ull;
    }
  }
  void feed(float f) { bytes(bitsOf(f), 4); }
  void feed(double d) { bytes(bitsOf(d), 8); }
  void feed(int i) { bytes(uint32_t(i), 4); }
  void feed(unsigned u) { bytes(u, 4); }
  void feed(bool b) { bytes(b, 1); }
  void feed(const Coord& c) { feed(c.x), feed(c.y), feed(c.z); }
  void feed(const orv::Size& s) { feed(s.width), feed(s.height), feed(s.depth); }
  // Packs red into the lowest byte: (1, 2, 3, 4) becomes 0x04030201 and is fed as 01 02 03 04.
  // Alpha is widened before the shift because 128 or more, shifted by 24, would not fit a signed
  // int.
  void feed(const orv::Color& c) { bytes(uint32_t(c.r) | c.g << 8 | c.b << 16 | uint32_t(c.a) << 24, 4); }
  void feed(const std::string& s) {
    // The length goes first so that neighbouring strings cannot run together: "ab" then "c" feeds
    // other bytes than "a" then "bc". Vectors do the same.
    feed(unsigned(s.size()));
    for (unsigned char ch : s) bytes(ch, 1);
  }
  template <typename T>
  void feed(const std::vector<T>& v) {
    feed(unsigned(v.size()));
    for (const T& x : v) feed(T(x));
  }
  std::string hex() const {
    char buf[24];
    std::snprintf(buf, sizeof buf, "#%016llx", static_cast<unsigned long long>(h_));
    return buf;
  }
  // Copying the bytes gives the representation without a numeric conversion, so 0.0 and -0.0 yield
  // different bits.
  static uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
  }
  static uint64_t bitsOf(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
  }

 private:
  uint64_t h_ = 0xcbf29ce484222325ull;
};

// Exact text of one value.
std::string text(double d) {
  char buf[48];
  // 17 significant digits are enough to restore a finite double exactly. For infinities and NaNs
  // the bits are added, since "nan" alone would hide differing payloads.
  if (std::isfinite(d))
    std::snprintf(buf, sizeof buf, "%.17g", d);
  else
    std::snprintf(buf, sizeof buf, "%g:%016llx", d, static_cast<unsigned long long>(Fnv::bitsOf(d)));
  return buf;
}
std::string text(int i) { return std::to_string(i); }
std::string text(bool b) { return b ? "true" : "false"; }
std::string text(const orv::Color& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
         std::to_string(c.a) + ")";
}
// Quotes and backslashes are escaped, and control bytes become hex, so a tab is written as \x09
// and a label cannot break the line format, which separates fields by tabs. Bytes from 0x80 up
// pass through unchanged.
std::string text(const std::string& s) {
  std::string out = "\"";
  for (unsigned char ch : s) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += char(ch);
    } else if (ch < 0x20 || ch == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", ch);
      out += buf;
    } else {
      out += char(ch);
    }
  }
  return out + "\"";
}
std::string text(const std::vector<bool>& v) {
  std::string bits;
  for (bool b : v) bits += b ? '1' : '0';
  return "n=" + std::to_string(v.size()) + " " + bits;
}

// One value as the exact text and the numbers of a line.
void split(double d, Kind kind, Line& l) {
  // Text is compared for equality and numbers within a tolerance, so this choice decides how
  // strictly a double is checked.
  if (kind == Kind::Exact)
    l.text = text(d);
  else
    l.numbers.push_back(d);
}
void split(int i, Kind, Line& l) { l.text = text(i); }
void split(bool b, Kind, Line& l) { l.text = text(b); }
void split(const orv::Color& c, Kind, Line& l) { l.text = text(c); }
void split(const std::string& s, Kind, Line& l) { l.text = text(s); }
void split(const std::vector<bool>& v, Kind, Line& l) { l.text = text(v); }
void split(const Coord& c, Kind, Line& l) {
  l.numbers.insert(l.numbers.end(), {double(c.x), double(c.y), double(c.z)});
  // The width tells later steps that the flat numbers are x, y, z triples, so that extremes are
  // taken per axis and a difference can name its axis.
  l.width = 3;
}
void split(const orv::Size& s, Kind, Line& l) {
  l.numbers.insert(l.numbers.end(), {double(s.width), double(s.height), double(s.depth)});
  l.width = 3;
}
void split(const std::vector<Coord>& v, Kind, Line& l) {
  // The count goes into the text, so a polygon that gains or loses a point shows there as well as
  // in its numbers.
  l.text = "n=" + std::to_string(v.size());
  l.numbers.reserve(3 * v.size());
  for (const Coord& c : v) l.numbers.insert(l.numbers.end(), {double(c.x), double(c.y), double(c.z)});
  l.width = 3;
}
void split(const std::vector<double>& v, Kind, Line& l) {
  l.text = "n=" + std::to_string(v.size());
  l.numbers = v;
}

// Calls f with p as its typed property; false for a kind not listed here.
template <typename F>
bool visit(const orv::PropertyInterface* p, F&& f) {
  using orv::TypedProperty;
  using orv::detail::DenseValues;
  using orv::detail::SparseValues;
  // Each cast names both the value type and its storage, and both must match. A new kind in the
  // table needs a cast here and matching split, text and feed overloads; when this returns false,
  // f was not called and dump writes no value lines for the property.
  if (auto* t = dynamic_cast<const TypedProperty<Coord, DenseValues>*>(p)) return f(*t), true;
  if (auto* t = dynamic_cast<const TypedProperty<double, DenseValues>*>(p)) return f(*t), true;
  if (auto* t = dynamic_cast<const TypedProperty<int, DenseValues>*>(p)) return f(*t), true;
  if (auto* t = dynamic_cast<const TypedProperty<bool, DenseValues>*>(p)) return f(*t), true;
  if (auto* t = dynamic_cast<const TypedProperty<orv::Size, DenseValues>*>(p)) return f(*t), true;
  if (auto* t = dynamic_cast<const TypedProperty<orv::Color, DenseValues>*>(p)) return f(*t), true;
  if (auto* t = dynamic_cast<const TypedProperty<std::string, SparseValues>*>(p)) return f(*t), true;
  if (auto* t = dynamic_cast<const TypedProperty<std::vector<Coord>, SparseValues>*>(p)) return f(*t), true;
  if (auto* t = dynamic_cast<const TypedProperty<std::vector<double>, SparseValues>*>(p)) return f(*t), true;
  if (auto* t = dynamic_cast<const TypedProperty<std::vector<bool>, SparseValues>*>(p)) return f(*t), true;
  return false;
}

// A line of text only.
Line exact(std::string key, std::string text) {
  Line l;
  l.key = std::move(key);
  l.text = std::move(text);
  return l;
}
// A line of numbers on one scale.
Line numeric(std::string key, std::vector<double> numbers, Scale scale) {
  Line l;
  l.key = std::move(key);
  l.numbers = std::move(numbers);
  l.scale = scale;
  return l;
}

Scale scaleOf(Kind k) {
  switch (k) {
    case Kind::Area:
      return Scale::Area;
    case Kind::Normalised:
      return Scale::Normalised;
    case Kind::Weight:
      return Scale::Weight;
    // Covers Length and also Exact, whose values go into the text and leave no numbers to scale.
    default:
      return Scale::Length;
  }
}

// Each component's minimum, maximum and mean over `values` (width
// components each), appended to `out`.
void extremesAndMean(const std::vector<double>& values, unsigned width, std::vector<double>& out) {
  // For width 3 the values 0 0 0 4 2 0 are two points and give 0 4 2 for x, 0 2 1 for y and 0 0 0
  // for z. Without values nothing is appended, which also avoids dividing by zero.
  const size_t count = values.size() / width;
  if (count == 0) return;
  for (unsigned c = 0; c < width; ++c) {
    double lo = values[c], hi = values[c], sum = 0;
    for (size_t i = c; i < values.size(); i += width) {
      lo = std::min(lo, values[i]);
      hi = std::max(hi, values[i]);
      sum += values[i];
    }
    out.insert(out.end(), {lo, hi, sum / double(count)});
  }
}

// The values of `elts` in one line that does not depend on their ids or
// order (promise 4), and with Detail::Bits a digest of every id and value.
template <typename Elt, typename Get>
void summarise(const std::string& key, const std::vector<Elt>& elts, Get&& get, Kind kind, Detail detail,
               std::vector<Line>& out) {
  Line sum = numeric(key, {}, scaleOf(kind));
  uint64_t texts = 0;  // the multiset of texts: a sum of their digests
  std::vector<double> values;
  unsigned width = 1;
  Fnv bits;
  for (Elt e : elts) {
    Line one;
    split(get(e), kind, one);
    Fnv h;
    h.feed(one.text);
    // Drops the leading '#' and adds the digest modulo 2^64. Addition makes the order irrelevant
    // yet still counts duplicates, which an exclusive or would cancel in pairs.
    texts += std::stoull(h.hex().substr(1), nullptr, 16);
    values.insert(values.end(), one.numbers.begin(), one.numbers.end());
    width = one.width;
    // Unlike the sum above, this digest depends on ids and on the order of the elements, and
    // catches a change in a single bit.
    if (detail == Detail::Bits) {
      bits.feed(e.id);
      bits.feed(get(e));
    }
  }
  char buf[24];
  std::snprintf(buf, sizeof buf, "#%016llx", static_cast<unsigned long long>(texts));
  sum.text = "n=" + std::to_string(elts.size()) + " " + buf;
  extremesAndMean(values, width, sum.numbers);
  out.push_back(std::move(sum));
  if (detail == Detail::Bits)
    out.push_back(exact(key + " bits", "n=" + std::to_string(elts.size()) + " " + bits.hex()));
}

std::string structure(const orv::Graph* g) {
  std::string s =
      std::to_string(g->numberOfNodes()) + " nodes, " + std::to_string(g->numberOfEdges()) + " edges;";
  for (const std::string& p : g->getLocalProperties()) s += " " + p;
  return s;
}

// The root's outline: its box's diagonal and its area.
void extent(orv::Graph* g, const std::vector<node>& treeNodes, std::vector<Line>& out) {
  const orv::Graph* tree = map_check::treeOf(g);
  // Prefers the source of the hierarchy graph and otherwise takes the first tree node. With
  // neither, the three extent lines are still written, with zeros.
  const node root = tree ? tree->sourceNode() : treeNodes.empty() ? node() : treeNodes.front();
  std::vector<Coord> outline;
  double weight = 0;
  if (root.isValid()) {
    if (auto* p = dynamic_cast<orv::CoordVectorProperty*>(g->getLocalPropertyInterface("viewPolygonCoords")))
      outline = p->getNodeValue(root);
    if (auto* p = dynamic_cast<orv::DoubleProperty*>(g->getProperty(std::string("size"))))
      weight = p->getNodeValue(root);
  }
  double diagonal = 0;
  if (!outline.empty()) {
    Coord lo = outline[0], hi = outline[0];
    for (const Coord& p : outline) lo = orv::minCoord(lo, p), hi = orv::maxCoord(hi, p);
    // The diagonal of the bounding box in x and y: a box of 3 by 4 gives 5. compare divides length
    // deviations by it.
    diagonal = std::hypot(double(hi.x) - lo.x, double(hi.y) - lo.y);
  }
  out.push_back(numeric("extent diagonal", {diagonal}, Scale::Length));
  // The sign of the area follows the direction in which the outline runs, so it is dropped.
  out.push_back(numeric("extent area", {std::fabs(map_check::signedArea(outline))}, Scale::Area));
  out.push_back(numeric("extent weight", {weight}, Scale::Weight));
}

// Indexed by the value of Scale when writing and turned back into one by position when reading, so
// the letters must stay in the order of the enumerators.
const char kScaleLetters[] = "LANW";

// Shortest exact text of a number: 9 digits for a float, 17 and a 'd' for
// any other double.
void writeNumber(std::ostream& out, double v) {
  char buf[40];
  // A double that survives the trip through float is written as one: 0.5 becomes "0.5", whereas
  // 0.1 becomes "0.10000000000000001d". The 'd' tells read which precision to parse.
  if (!std::isfinite(v) || double(float(v)) == v)
    std::snprintf(buf, sizeof buf, " %.9g", v);
  else
    std::snprintf(buf, sizeof buf, " %.17gd", v);
  out << buf;
}

// Stricter than == for zeros of opposite sign, yet a NaN equals another with the same bits.
bool sameBits(double a, double b) { return Fnv::bitsOf(a) == Fnv::bitsOf(b); }

// "<property> node <id>": the id, or -1.
long nodeOf(const std::string& key) {
  // The space after "node" matters: it keeps summary keys such as "viewSize grid nodes" from being
  // taken for a node's line. The 6 skips " node ", so "viewSize node 12" gives 12.
  const size_t at = key.find(" node ");
  return at == std::string::npos ? -1 : std::atol(key.c_str() + at + 6);
}

// viewSize's larger side per node id, from `lines`.
std::unordered_map<long, double> nodeSizes(const std::vector<Line>& lines) {
  // Works from lines instead of the graph, so that it also serves a list that was read back from
  // text.
  std::unordered_map<long, double> sizes;
  for (const Line& l : lines)
    if (l.key.compare(0, 14, "viewSize node ") == 0 && l.numbers.size() >= 2)
      sizes[nodeOf(l.key)] = std::max(l.numbers[0], l.numbers[1]);
  return sizes;
}

std::string shortNumber(double v, int digits = 3) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

}  // namespace

std::vector<Line> dump(orv::Graph* g, const std::vector<node>& treeNodes, const std::string& stdOut,
                       Detail detail) {
  std::vector<Line> out;
  std::istringstream in(stdOut);
  std::string line;
  for (unsigned k = 1; std::getline(in, line); ++k) out.push_back(exact("stdout " + std::to_string(k), line));
  // getline yields the same lines with or without a final line end, so that difference needs a
  // line of its own.
  out.push_back(exact("stdout ends with a line end", stdOut.empty() || stdOut.back() == '\n' ? "yes" : "no"));

  out.push_back(exact("structure input graph", structure(g)));
  orv::Graph* grid = nullptr;
  for (size_t i = 0; i < g->subGraphs().size(); ++i) {
    const orv::Graph* sg = g->subGraphs()[i];
    const std::string name = "structure subgraph " + std::to_string(i) + " \"" + sg->getName() + "\"";
    out.push_back(exact(name, structure(sg)));
    for (const orv::Graph* inner : sg->subGraphs())
      out.push_back(exact(name + " / \"" + inner->getName() + "\"", structure(inner)));
    // The grid is recognised by its position as the second subgraph. Without one, the lookups
    // marked FromGrid start from the input graph.
    if (i == 1) grid = g->subGraphs()[i];
  }
  extent(g, treeNodes, out);

  // Splits the graph's nodes in two: tree nodes get a line each under their id, and the rest are
  // summarised per property.
  std::unordered_set<unsigned> inTree;
  for (node n : treeNodes) inTree.insert(n.id);
  std::vector<node> otherNodes;
  for (node n : g->nodes())
    if (!inTree.count(n.id)) otherNodes.push_back(n);

  for (const Entry& e : kCatalogue) {
    const orv::PropertyInterface* p = nullptr;
    switch (e.where) {
      case Where::Own:
        p = g->getLocalPropertyInterface(e.name);
        break;
      case Where::Visible:
        p = g->getProperty(e.name);
        break;
      case Where::FromGrid:
        p = (grid ? grid : g)->getProperty(e.name);
        break;
    }
    const std::string key = e.name;
    // Absence is written down as a line, so a property that appears or vanishes shows as a changed
    // text under the same key.
    if (!p) {
      out.push_back(exact(key, "absent"));
      continue;
    }
    // A wrong type is reported in the text and its values are left out, because the casts in visit
    // rely on the real type.
    if (std::string(p->getTypename()) != e.type) {
      out.push_back(exact(key, std::string("of kind ") + p->getTypename() + ", not " + e.type));
      continue;
    }
    visit(p, [&](const auto& prop) {
      for (node n : treeNodes) {
        Line l = numeric(key + " node " + std::to_string(n.id), {}, scaleOf(e.kind));
        split(prop.getNodeValue(n), e.kind, l);
        if (e.bulky && detail == Detail::Geometry) {
          // The values are swapped out first, so that the node's line ends up with the fold alone.
          // A polygon of 40 points keeps "n=40" in its text, but 120 numbers shrink to 9: minimum,
          // maximum and mean for x, y and z.
          std::vector<double> values;
          values.swap(l.numbers);
          extremesAndMean(values, l.width, l.numbers);
          l.text += " folded";
        }
        out.push_back(std::move(l));
      }
      summarise(
          key + " grid nodes", otherNodes, [&](node n) { return prop.getNodeValue(n); }, e.kind, detail, out);
      if (e.onEdges)
        summarise(
            key + " edges", std::vector<orv::edge>(g->edges()),
            [&](orv::edge x) { return prop.getEdgeValue(x); }, e.kind, detail, out);
    });
  }
  return out;
}

// Gathers the lines of individual nodes and of the standard output into one line per property, in
// order of first appearance, and passes the others through. The digest covers keys and texts,
// while the numbers survive as extremes and means, so they can still be compared within a
// tolerance.
std::vector<Line> perProperty(const std::vector<Line>& lines) {
  // A node's normalised values in map units (times its size), so that they
  // fold on the length scale.
  const std::unordered_map<long, double> sizes = nodeSizes(lines);
  struct Fold {
    Line line;
    size_t count = 0;
    Fnv hash;
    std::vector<double> values;
  };
  std::vector<Fold> folds;
  std::unordered_map<std::string, size_t> foldOf;
  std::vector<Line> kept;
  for (const Line& l : lines) {
    // Checked before the key is searched for " node ", so that output lines go into one fold
    // whatever their key holds.
    const bool stdOut = l.key.compare(0, 7, "stdout ") == 0;
    const size_t at = l.key.find(" node ");
    if (!stdOut && at == std::string::npos) {
      kept.push_back(l);
      continue;
    }
    const std::string property = stdOut ? "stdout" : l.key.substr(0, at);
    auto [it, added] = foldOf.emplace(property, folds.size());
    if (added) {
      folds.push_back({});
      // Normalised values are multiplied by their node's size below, so the folded line belongs on
      // the length scale.
      folds.back().line = numeric(property, {}, l.scale == Scale::Normalised ? Scale::Length : l.scale);
    }
    Fold& f = folds[it->second];
    ++f.count;
    for (const std::string* t : {&l.key, &l.text}) {
      for (unsigned char c : *t) f.hash.bytes(c, 1);
      // The tab after each part keeps text from sliding between key and value without changing the
      // digest.
      f.hash.bytes('\t', 1);
    }
    double factor = 1;
    if (l.scale == Scale::Normalised) {
      auto size = sizes.find(nodeOf(l.key));
      // A value of 0.25 in a node of size 40 folds as 10 map units. A node without a viewSize line
      // contributes zeros.
      factor = size == sizes.end() ? 0 : size->second;
    }
    for (double v : l.numbers) f.values.push_back(v * factor);
    if (!l.numbers.empty()) f.line.width = l.width;
  }
  std::vector<Line> out;
  for (Fold& f : folds) {
    f.line.text = "lines=" + std::to_string(f.count) + " values=" + std::to_string(f.values.size()) + " " +
                  f.hash.hex();
    extremesAndMean(f.values, f.line.width, f.line.numbers);
    out.push_back(std::move(f.line));
  }
  // The extent lines are among those kept, which lets compare find its scales in a folded list
  // too.
  out.insert(out.end(), kept.begin(), kept.end());
  return out;
}

// A line is key, text, then a scale letter with its numbers, parted by tabs. A point (1, 2, 0) on
// the length scale ends in "L3 1 2 0", where the 3 marks the width.
void write(std::ostream& out, const std::vector<Line>& lines) {
  for (const Line& l : lines) {
    out << l.key << '\t' << l.text << '\t' << kScaleLetters[int(l.scale)];
    if (l.width == 3) out << '3';
    for (double v : l.numbers) writeNumber(out, v);
    out << '\n';
  }
}

std::vector<Line> read(std::istream& in) {
  std::vector<Line> lines;
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines and lines starting with '#' are skipped, so a stored list may carry remarks.
    if (line.empty() || line[0] == '#') continue;
    Line l;
    const size_t tab = line.find('\t');
    l.key = line.substr(0, tab);
    const size_t tab2 = tab == std::string::npos ? tab : line.find('\t', tab + 1);
    if (tab != std::string::npos)
      l.text = line.substr(tab + 1, tab2 == std::string::npos ? tab2 : tab2 - tab - 1);
    if (tab2 != std::string::npos && tab2 + 1 < line.size()) {
      const char* p = line.c_str() + tab2 + 1;
      const char* letter = std::strchr(kScaleLetters, *p);
      // strchr also finds the closing zero of the letters, so *p is tested as well before the
      // position is taken as a scale.
      if (letter && *p) l.scale = Scale(letter - kScaleLetters);
      ++p;
      if (*p == '3') l.width = 3, ++p;
      while (*p == ' ') {
        char* end = nullptr;
        const double d = std::strtod(p, &end);
        // The first parse finds where the number ends and whether a 'd' follows. Without it the
        // digits are parsed again as a float, because rounding to double and then to float could
        // miss the float that was written.
        if (*end == 'd') {
          l.numbers.push_back(d);
          p = end + 1;
        } else {
          l.numbers.push_back(double(std::strtof(p, &end)));
          p = end;
        }
      }
    }
    lines.push_back(std::move(l));
  }
  return lines;
}

// Walks the wanted lines, reporting missing keys, changed texts, changed counts and at most one
// numeric deviation per line, then names the keys found in got alone. When given, labels supplies
// node labels for the messages and does not affect the result.
Comparison compare(const std::vector<Line>& want, const std::vector<Line>& got, const orv::Graph* labels,
                   size_t limit) {
  const orv::StringProperty* names = nullptr;
  if (labels) names = dynamic_cast<const orv::StringProperty*>(labels->getProperty(std::string("viewLabel")));
  auto told = [&](const std::string& key) {
    const long n = nodeOf(key);
    if (!names || n < 0) return key;
    return key + " " + text(names->getNodeValue(node(unsigned(n))));
  };
  // The maps point into the two lists, which must not change meanwhile. If a key occurs twice, its
  // last line is the one looked up.
  std::unordered_map<std::string, const Line*> gotByKey, wantByKey;
  for (const Line& l : got) gotByKey[l.key] = &l;
  for (const Line& l : want) wantByKey[l.key] = &l;
  auto scaleValue = [&](const char* key) {
    auto it = wantByKey.find(key);
    const double v = it == wantByKey.end() || it->second->numbers.empty() ? 0 : it->second->numbers[0];
    // A missing, zero or non-finite extent is replaced by 1, so deviations count in absolute terms
    // and nothing is divided by zero.
    return v > 0 && std::isfinite(v) ? v : 1.0;
  };
  const double diagonal = scaleValue("extent diagonal"), area = scaleValue("extent area"),
               weight = scaleValue("extent weight");
  const std::unordered_map<long, double> sizes = nodeSizes(want);

  const char* const scaleName[] = {"the extent's diagonal", "the map's area",
                                   "the extent's diagonal (normalised by the node's size)",
                                   "the root's weight"};
  Comparison c;
  size_t count = 0;
  auto add = [&](std::string line) {
    // Counting goes on past the limit, so that the closing line can say how many differences were
    // left out.
    if (++count <= limit) c.differences.push_back(std::move(line));
  };
  for (const Line& w : want) {
    auto it = gotByKey.find(w.key);
    if (it == gotByKey.end()) {
      add(told(w.key) + ": no longer written");
      continue;
    }
    const Line& g = *it->second;
    if (g.text != w.text) add(told(w.key) + ": " + g.text + ", expected " + w.text);
    if (g.numbers.size() != w.numbers.size()) {
      add(told(w.key) + ": " + std::to_string(g.numbers.size()) + " numbers, expected " +
          std::to_string(w.numbers.size()) +
          " (counts compare exactly; another rounding that merges or splits a point shows here)");
      continue;
    }
    // Deviations on one scale, relative to it: a normalised value counts as
    // its node's size times it, over the diagonal.
    double unit = diagonal, tolerance = kLengthTolerance;
    Deviation* worst = &c.length;
    switch (w.scale) {
      case Scale::Length:
        break;
      case Scale::Area:
        unit = area, tolerance = kAreaTolerance, worst = &c.area;
        break;
      case Scale::Weight:
        unit = weight, tolerance = kWeightTolerance, worst = &c.weight;
        break;
      case Scale::Normalised: {
        auto size = sizes.find(nodeOf(w.key));
        // With a diagonal of 1000 and a node of size 50 the unit is 20, so a deviation of 0.002
        // counts as 0.0001, the same as 0.1 map units over the diagonal. Summary lines carry no
        // node id and use 1.
        if (size != sizes.end() && size->second > 0)
          unit = diagonal / size->second;
        else
          unit = 1;
        worst = &c.normalised;
        break;
      }
    }
    double lineWorst = 0;
    size_t worstAt = 0;
    bool nonFinite = false;
    for (size_t i = 0; i < w.numbers.size(); ++i) {
      const double a = w.numbers[i], b = g.numbers[i];
      ++c.numbers;
      if (!std::isfinite(a) || !std::isfinite(b)) {
        // Equal infinities and a pair of NaNs agree; any other pair with a non-finite member is a
        // difference whatever the tolerance, as no ratio can be formed.
        if (!(a == b || (std::isnan(a) && std::isnan(b)))) nonFinite = true, worstAt = i;
        continue;
      }
      const double r = std::fabs(a - b) / unit;
      if (r > lineWorst) lineWorst = r, worstAt = i;
    }
    // Recorded before the tolerance is applied, so the caller learns the largest deviation on each
    // scale even when nothing differs.
    if (lineWorst > worst->relative) *worst = {lineWorst, told(w.key) + " value " + std::to_string(worstAt)};
    // For width 3, value 7 reads as "y of point 2", since 7 % 3 is 1 and 7 / 3 is 2, with points
    // counted from 0.
    const std::string which = " value " + std::to_string(worstAt) +
                              (w.width == 3 ? std::string(" (") + "xyz"[worstAt % 3] + " of point " +
                                                  std::to_string(worstAt / 3) + ")"
                                            : std::string());
    if (nonFinite)
      add(told(w.key) + which + ": " + shortNumber(g.numbers[worstAt], 9) + ", expected " +
          shortNumber(w.numbers[worstAt], 9));
    else if (lineWorst > tolerance)
      add(told(w.key) + which + ": " + shortNumber(g.numbers[worstAt], 9) + ", expected " +
          shortNumber(w.numbers[worstAt], 9) + ", off by " + shortNumber(lineWorst) + " of " +
          scaleName[int(w.scale)] + " (tolerance " + shortNumber(tolerance) + ")");
  }
  for (const Line& l : got)
    if (!wantByKey.count(l.key)) add(told(l.key) + ": new, " + l.text);
  if (count > limit)
    c.differences.push_back("... and " + std::to_string(count - limit) + " more differences");
  return c;
}

// Compares line by line in order, without matching keys, so one inserted line makes those after it
// differ too. Scale and width are not looked at.
std::vector<std::string> exactDifferences(const std::vector<Line>& want, const std::vector<Line>& got,
                                          size_t limit) {
  std::vector<std::string> out;
  size_t count = 0;
  if (want.size() != got.size())
    out.push_back(std::to_string(got.size()) + " lines, expected " + std::to_string(want.size())), ++count;
  for (size_t i = 0; i < want.size() && i < got.size(); ++i) {
    const Line &w = want[i], &g = got[i];
    bool same = w.key == g.key && w.text == g.text && w.numbers.size() == g.numbers.size();
    // Stops at the first number whose bits differ; the message names the line, not the number.
    for (size_t k = 0; same && k < w.numbers.size(); ++k) same = sameBits(w.numbers[k], g.numbers[k]);
    if (!same && ++count <= limit)
      out.push_back(w.key + ": differs in " +
                    (w.key != g.key     ? "key"
                     : w.text != g.text ? "text"
                                        : "its numbers' bits"));
  }
  if (count > limit) out.push_back("... and " + std::to_string(count - limit) + " more differences");
  return out;
}

}  // namespace catalogue
