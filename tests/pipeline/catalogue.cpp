/*
 * Turns the properties of a graph after a run into key and value lines, and compares or condenses
 * such lists. dump() walks a fixed table; for each entry it finds the property, checks its kind,
 * and lets visit() recover the static type so that the matching text() and Fnv::feed() overloads
 * are picked at compile time. Values that get no text of their own go through Fnv, so a digest
 * depends on bit patterns and on feeding order. differences() and perProperty() see only the
 * finished lines and rely on the key's form: the property name first, then a space.
 */
#include "tests/pipeline/catalogue.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "host/property.h"

using orv::Coord;
using orv::node;

namespace catalogue {

namespace {

// Where a property of the catalogue is looked up: the input graph's own, as
// seen from the input graph, or as seen from the grid.
enum class Where { Own, Visible, FromGrid };

// One row of the table: the name to look up, the kind the property must report, the graph to ask,
// and whether its edge values are summarised besides its node values.
struct Entry {
  const char* name;
  const char* type;  // PropertyInterface::getTypename()
  Where where;
  bool onEdges;
};

// Row order is output order. Names must stay free of spaces, because perProperty() takes
// everything before a key's first space as the property.
const Entry kCatalogue[] = {
    {"viewLayout", "layout", Where::Own, false},
    {"viewSize", "size", Where::Own, false},
    {"viewShape", "int", Where::Own, false},
    {"viewBorderWidth", "double", Where::Own, false},
    {"viewColor", "color", Where::Visible, false},
    {"viewLabel", "string", Where::Visible, false},
    {"viewLabelPolygon", "string", Where::Visible, false},
    {"borderLabels", "string", Where::Visible, false},
    {"size", "double", Where::Visible, false},
    {"viewPolygonCoords", "vector<coord>", Where::Own, false},
    {"viewPolygonCoords2", "vector<coord>", Where::Own, false},
    {"viewTriangles", "vector<coord>", Where::Own, false},
    {"viewTrianglesBorder", "vector<bool>", Where::Own, false},
    {"viewLabelPaths", "vector<coord>", Where::Visible, false},
    {"viewLabelPathsSize", "vector<double>", Where::Visible, false},
    {"centroid", "layout", Where::Visible, false},
    {"areas", "double", Where::Visible, false},
    {"viewPolygonCoordsNormalized", "vector<coord>", Where::Own, false},
    {"viewPolygonCoords2Normalized", "vector<coord>", Where::Own, false},
    {"viewBorderPolygon", "vector<coord>", Where::Own, false},
    {"viewBorderPolygonNormalized", "vector<coord>", Where::Own, false},
    {"viewBorderPolygonTexCoords", "vector<double>", Where::Own, false},
    {"viewBorderPolygonCenterLine", "vector<coord>", Where::Own, false},
    {"viewBorderPolygonCenterLineSizes", "vector<double>", Where::Own, false},
    {"viewBorderPolygonCenterLineNormalized", "vector<coord>", Where::Own, false},
    {"viewBorderPolygonCenterLineSizesNormalized", "vector<double>", Where::Own, false},
    {"viewLabelPathsNormalized", "vector<coord>", Where::Own, false},
    {"viewLabelPathsSizeNormalized", "vector<double>", Where::Own, false},
    {"viewSelection", "bool", Where::FromGrid, false},
    {"nodetype", "double", Where::FromGrid, true},
};

// FNV-1a, 64 bits, fed little-endian so that the digest is the same on every
// machine.
class Fnv {
 public:
  // Feeds the low n bytes of v, lowest first: 0x0102 with n = 2 feeds 02, then 01. Shifting the
  // value instead of reading its memory makes this independent of the machine's byte order. XOR
  // before the multiplication is what makes it FNV-1a.
  void bytes(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) {
      h_ ^= (v >> (8 * i)) & 0xff;
      h_ *= 0x100000001b3ull;
    }
  }
  // Floating-point values are hashed by their bits, so 0.0 and -0.0 give different digests, and a
  // NaN can be compared like any other value.
  void feed(float f) { bytes(bitsOf(f), 4); }
  void feed(double d) { bytes(bitsOf(d), 8); }
  void feed(int i) { bytes(uint32_t(i), 4); }
  void feed(unsigned u) { bytes(u, 4); }
  void feed(bool b) { bytes(b, 1); }
  void feed(const Coord& c) { feed(c.x), feed(c.y), feed(c.z); }
  void feed(const orv::Size& s) { feed(s.width), feed(s.height), feed(s.depth); }
  // Packs red into the lowest byte and alpha into the highest, so they are fed as r, g, b, a.
  // Alpha is widened to unsigned before the shift, since a value above 127 moved up by 24 bits
  // does not fit a signed int.
  void feed(const orv::Color& c) { bytes(uint32_t(c.r) | c.g << 8 | c.b << 16 | uint32_t(c.a) << 24, 4); }
  void feed(const std::string& s) {
    // The length goes in first, so that neighbouring strings cannot run together: "ab", "c" and
    // "a", "bc" feed different bytes.
    feed(unsigned(s.size()));
    for (unsigned char ch : s) bytes(ch, 1);
  }
  template <typename T>
  void feed(const std::vector<T>& v) {
    feed(unsigned(v.size()));
    // T(x) names the element type outright, so the overload for exactly that type is taken.
    for (const T& x : v) feed(T(x));
  }
  std::string hex() const {
    char buf[24];
    std::snprintf(buf, sizeof buf, "#%016llx", static_cast<unsigned long long>(h_));
    return buf;
  }
  // memcpy is the defined way to read the bits; a pointer cast would break the aliasing rules.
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
  if (std::isfinite(d)) std::snprintf(buf, sizeof buf, "%.17g", d);
  else std::snprintf(buf, sizeof buf, "%g:%016llx", d, static_cast<unsigned long long>(Fnv::bitsOf(d)));
  return buf;
}
std::string text(float f) {
  char buf[32];
  if (std::isfinite(f)) std::snprintf(buf, sizeof buf, "%.9g", double(f));
  else std::snprintf(buf, sizeof buf, "%g:%08x", double(f), unsigned(Fnv::bitsOf(f)));
  return buf;
}
std::string text(int i) { return std::to_string(i); }
std::string text(bool b) { return b ? "true" : "false"; }
std::string text(const Coord& c) { return "(" + text(c.x) + ", " + text(c.y) + ", " + text(c.z) + ")"; }
std::string text(const orv::Size& s) {
  return "(" + text(s.width) + ", " + text(s.height) + ", " + text(s.depth) + ")";
}
std::string text(const orv::Color& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
         std::to_string(c.a) + ")";
}
std::string text(const std::string& s) {
  std::string out = "\"";
  // Unsigned, because with a signed char the bytes from 0x80 up would be negative, count as below
  // 0x20 and be escaped. As it is they pass through, and UTF-8 labels stay readable.
  for (unsigned char ch : s) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += char(ch);
    } else if (ch < 0x20 || ch == 0x7f) {
      char buf[8];
      // A line break becomes the four characters \x0a, which keeps each value on one line.
      std::snprintf(buf, sizeof buf, "\\x%02x", ch);
      out += buf;
    } else {
      out += char(ch);
    }
  }
  return out + "\"";
}
// Short sequences in full, longer ones as length and digest.
template <typename T>
std::string text(const std::vector<T>& v) {
  // Four elements are still spelled out, five become "n=5 #" and 16 hex digits; an empty vector
  // gives "[]".
  if (v.size() > 4) {
    Fnv h;
    h.feed(v);
    return "n=" + std::to_string(v.size()) + " " + h.hex();
  }
  std::string out = "[";
  // T(...) turns the proxy that a vector<bool> may hand out into a plain bool, for which there is
  // a text() overload.
  for (size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + text(T(v[i]));
  return out + "]";
}

// Calls f with p as its typed property; false for a kind not listed here.
template <typename F>
bool visit(const orv::PropertyInterface* p, F&& f) {
  using orv::TypedProperty;
  using orv::detail::DenseValues;
  using orv::detail::SparseValues;
  // The casts try one value type and storage pair after another. The comma discards whatever f
  // returns, so f may return void. f is compiled for each type listed, so a new one here also
  // needs text() and feed() overloads.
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

// Each element's id is fed before its value, so two nodes swapping values changes the digest, as
// does another order of elts. With no elements the line reads "n=0 #cbf29ce484222325", the hash's
// starting value.
template <typename Elt, typename Get>
void summarise(const std::string& key, const std::vector<Elt>& elts, Get&& get, std::vector<Line>& out) {
  Fnv h;
  for (Elt e : elts) {
    h.feed(e.id);
    h.feed(get(e));
  }
  out.push_back({key, "n=" + std::to_string(elts.size()) + " " + h.hex()});
}

std::string structure(const orv::Graph* g) {
  std::string s = std::to_string(g->numberOfNodes()) + " nodes, " + std::to_string(g->numberOfEdges()) + " edges;";
  for (const std::string& p : g->getLocalProperties()) s += " " + p;
  return s;
}

}  // namespace

std::vector<Line> dump(orv::Graph* g, const std::vector<node>& treeNodes) {
  std::vector<Line> out;
  out.push_back({"structure input graph", structure(g)});
  // Stays null when the input graph has fewer than two subgraphs; FromGrid entries are then looked
  // up in the input graph itself.
  orv::Graph* grid = nullptr;
  for (size_t i = 0; i < g->subGraphs().size(); ++i) {
    const orv::Graph* sg = g->subGraphs()[i];
    const std::string name = "structure subgraph " + std::to_string(i) + " \"" + sg->getName() + "\"";
    out.push_back({name, structure(sg)});
    for (const orv::Graph* inner : sg->subGraphs())
      out.push_back({name + " / \"" + inner->getName() + "\"", structure(inner)});
    // The grid is recognised by position alone, as the second subgraph, so the order in which a
    // run creates its subgraphs matters here.
    if (i == 1) grid = g->subGraphs()[i];
  }

  // Whatever is not in treeNodes counts as a grid node. The others keep the order of g->nodes(),
  // on which their digest depends.
  std::unordered_set<unsigned> inTree;
  for (node n : treeNodes) inTree.insert(n.id);
  std::vector<node> otherNodes;
  for (node n : g->nodes())
    if (!inTree.count(n.id)) otherNodes.push_back(n);

  for (const Entry& e : kCatalogue) {
    const orv::PropertyInterface* p = nullptr;
    switch (e.where) {
      case Where::Own: p = g->getLocalPropertyInterface(e.name); break;
      case Where::Visible: p = g->getProperty(e.name); break;
      case Where::FromGrid: p = (grid ? grid : g)->getProperty(e.name); break;
    }
    const std::string key = e.name;
    if (!p) {
      out.push_back({key, "absent"});
      continue;
    }
    // Comparing as std::string compares the characters, not two pointers. On a mismatch the entry
    // ends with this single line and no values are read.
    if (std::string(p->getTypename()) != e.type) {
      out.push_back({key, std::string("of kind ") + p->getTypename() + ", not " + e.type});
      continue;
    }
    visit(p, [&](const auto& prop) {
      for (node n : treeNodes) out.push_back({key + " node " + std::to_string(n.id), text(prop.getNodeValue(n))});
      summarise(key + " grid nodes", otherNodes, [&](node n) { return prop.getNodeValue(n); }, out);
      // The copy gives summarise() a real std::vector from which it can deduce the element type.
      if (e.onEdges)
        summarise(key + " edges", std::vector<orv::edge>(g->edges()), [&](orv::edge x) { return prop.getEdgeValue(x); },
                  out);
    });
  }
  return out;
}

std::vector<std::string> differences(const std::vector<Line>& want, const std::vector<Line>& got,
                                     const orv::Graph* labels, size_t limit) {
  // Stays null without a labels graph, and also when its "viewLabel" is not a string property;
  // keys are then reported bare.
  const orv::StringProperty* names = nullptr;
  if (labels)
    names = dynamic_cast<const orv::StringProperty*>(labels->getProperty(std::string("viewLabel")));
  auto told = [&](const std::string& key) {
    // The space after "node" keeps keys ending in " grid nodes" out. In "viewSize node 12" the
    // match is at 8, and the id starts 6 characters on, at 14.
    const size_t at = key.find(" node ");
    if (!names || at == std::string::npos) return key;
    const node n(unsigned(std::stoul(key.substr(at + 6))));
    return key + " " + text(names->getNodeValue(n));
  };
  // The maps point into the caller's lines instead of copying values, so both lists must stay
  // unchanged during the call. If a key occurs twice in a list, its last value is the one looked
  // up.
  std::unordered_map<std::string, const std::string*> gotByKey, wantByKey;
  for (const Line& l : got) gotByKey[l.key] = &l.value;
  for (const Line& l : want) wantByKey[l.key] = &l.value;

  std::vector<std::string> out;
  size_t count = 0;
  auto add = [&](std::string line) {
    // Counting goes on past the limit, so the closing line can give the remainder: 43 differences
    // with a limit of 40 give 40 lines and "... and 3 more differences".
    if (++count <= limit) out.push_back(std::move(line));
  };
  for (const Line& l : want) {
    auto it = gotByKey.find(l.key);
    if (it == gotByKey.end()) add(told(l.key) + ": no longer written (was " + l.value + ")");
    else if (*it->second != l.value) add(told(l.key) + ": " + *it->second + ", expected " + l.value);
  }
  for (const Line& l : got)
    if (!wantByKey.count(l.key)) add(told(l.key) + ": new, " + l.value);
  if (count > limit) out.push_back("... and " + std::to_string(count - limit) + " more differences");
  return out;
}

std::vector<Line> perProperty(const std::vector<Line>& lines) {
  struct Fold {
    std::string property;
    size_t count = 0;
    Fnv hash;
  };
  std::vector<Fold> folds;
  std::unordered_map<std::string, size_t> foldOf;
  for (const Line& l : lines) {
    // A key without a space is taken whole, since find() then returns npos; "structure input
    // graph" folds into "structure".
    const std::string property = l.key.substr(0, l.key.find(' '));
    // The index offered is the one the new fold will get from the push_back below; for a known
    // property emplace() changes nothing and returns the old index. Indices stay valid when folds
    // reallocates, where pointers would not.
    auto [at, added] = foldOf.emplace(property, folds.size());
    if (added) folds.push_back({property, 0, Fnv()});
    Fold& f = folds[at->second];
    ++f.count;
    for (const std::string* text : {&l.key, &l.value}) {
      for (unsigned char c : *text) f.hash.bytes(c, 1);
      // The tab marks where key and value end, so moving a character from one to the other changes
      // the digest.
      f.hash.bytes('\t', 1);
    }
  }
  std::vector<Line> digests;
  for (const Fold& f : folds) digests.push_back({f.property, "lines=" + std::to_string(f.count) + " " + f.hash.hex()});
  return digests;
}

}  // namespace catalogue
