/*
 * Turns the command's input tree and its SVG, JSON, HTML and PNG outputs into lists of problem
 * lines, comparing each text output with the InputTree it was made from. Every check starts with
 * an empty list, adds to it through one capped helper, and returns early once the rest would index
 * or read something that is not there. The names, ids and chains expected of the JSON outputs come
 * from shared helpers, so the layout and GeoJSON checks hold the outputs to the same form. A
 * layout document goes through two stages: the first parses it, trims it and hands it on, the
 * second rebuilds a graph from it and runs the map validator on that graph.
 */
#include "fuzz/checks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "host/graph.h"
#include "host/property.h"
#include "tests/support/map_check.h"
#include "tests/tool/xml_check.h"
#include "tool/text.h"

namespace output_check {

using nlohmann::json;
using tessarea::InputTree;
using tessarea::kNone;

namespace {

// A list holds at most 41 entries: 40 problems and the closing note.
constexpr size_t kMaxLines = 40;

// The 41st problem is replaced by the note, which brings the size to 41; from then on neither
// branch matches and further problems are dropped. Callers can therefore report inside loops over
// all nodes without the list growing with the map.
void report(Problems& out, const std::string& line) {
  if (out.size() < kMaxLines)
    out.push_back(line);
  else if (out.size() == kMaxLines)
    out.push_back("... (further problems not listed)");
}

std::string nodeName(uint32_t n) { return "node " + std::to_string(n); }

// Parses strictly; a failure is one problem.
bool parseJson(const std::string& text, const char* what, json& doc, Problems& out) {
  // The parser throws on bad syntax and on strings that are not valid UTF-8, so both end up as one
  // problem line and no exception leaves the check.
  try {
    doc = json::parse(text);
    return true;
  } catch (const json::exception& e) {
    report(out, std::string(what) + " does not parse: " + e.what());
    return false;
  }
}

// Node n's id as the JSON outputs write it: its input id, or its index.
json idOf(const InputTree& tree, uint32_t n) {
  // The index stays a JSON number, which keeps it apart from a textual id: node 3 without an id
  // gives 3, a node whose id is the text 3 gives "3". The dumps used as map keys below differ in
  // the same way.
  if (tree.id[n].empty()) return json(n);
  // Serialising a json string that is not valid UTF-8 throws, and these values are dumped for keys
  // and messages, so the id goes through validUtf8 first.
  return json(tessarea::validUtf8(tree.id[n]));
}

// Node n's "chain" as the JSON outputs write it: the merged nodes' ids,
// top-down, or null (no member) when n stands for itself alone.
json chainOf(const InputTree& tree, uint32_t n) {
  // A null here equals the null default the callers use when the member is absent, so a missing
  // chain and an expected absence compare equal.
  if (!tree.isChain(n)) return json();
  json ids = json::array();
  for (const tessarea::InputNode& m : tree.chain[n])
    ids.push_back(m.id.empty() ? json(m.index) : json(tessarea::validUtf8(m.id)));
  // The order matters: arrays compare element by element, so the same ids in another order count
  // as a wrong chain.
  return ids;
}

// Compares a written name with the tree's where the tree's is plain.
void expectName(const json& written, const std::string& want, const std::string& where, Problems& out) {
  // The type is tested first because get<std::string> throws on any other type. This test applies
  // to every name, while the text itself is compared only when the wanted name is plain.
  if (!written.is_string()) {
    report(out, where + ": the name is not a string");
    return;
  }
  if (plainText(want) && written.get<std::string>() != want)
    report(out, where + ": name " + written.dump() + " instead of " + json(want).dump());
}

}  // namespace

bool plainText(std::string_view s) {
  // Valid means that validUtf8 has nothing to change, so the test is plain equality with its
  // result.
  if (tessarea::validUtf8(s) != s) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    // Taken as unsigned: where char is signed, every byte from 0x80 up would be negative and pass
    // for a control character, and no accented name would count as plain.
    unsigned char c = s[i];
    // Tab and newline are below 0x20 too, so a name with either is not plain and its text is not
    // compared.
    if (c < 0x20 || c == 0x7F) return false;
    // U+FFFE and U+FFFF, which XML forbids.
    if (c == 0xEF && i + 2 < s.size() && uint8_t(s[i + 1]) == 0xBF && (uint8_t(s[i + 2]) & 0xFE) == 0xBE)
      return false;
  }
  return true;
}

// Used where an output must show something for every node, as in SVG titles and the page's names;
// the layout JSON and GeoJSON are compared with the raw name, which may be empty.
std::string shownName(const InputTree& tree, uint32_t n) {
  return tree.name[n].empty() ? tree.displayId(n) : tree.name[n];
}

Problems treeProblems(const InputTree& t) {
  Problems out;
  const size_t n = t.size();
  // Everything below indexes these vectors by node, so a difference in size has to end the check
  // before the first access.
  if (t.children.size() != n || t.id.size() != n || t.name.size() != n || t.weight.size() != n)
    report(out, "the per-node vectors differ in size");
  if (!out.empty()) return out;
  // The root is used as an index right after this, so a missing or out-of-range one also ends the
  // check.
  if (t.root == kNone || t.root >= n) {
    report(out, "no root");
    return out;
  }
  if (t.parent[t.root] != kNone) report(out, "the root has a parent");
  for (uint32_t v = 0; v < n; ++v) {
    if (v != t.root && t.parent[v] >= n) report(out, nodeName(v) + " has no parent");
    // The range test comes first so that parent[c] is read only for a c that exists. Together with
    // the parent test it means that no node can be listed under two different parents without a
    // report.
    for (uint32_t c : t.children[v])
      if (c >= n || t.parent[c] != v)
        report(out, nodeName(v) + " lists child " + std::to_string(c) + " that is not its own");
    // NaN is accepted as a weight, as is 0; infinities and negative values are reported.
    const double w = t.weight[v];
    if (!std::isnan(w) && !(std::isfinite(w) && w >= 0))
      report(out, nodeName(v) + " weighs " + std::to_string(w));
  }
  // Catches what the loop cannot see: a node that its parent does not list, or two nodes that are
  // each other's parent, have parents in range and yet are not met on the walk from the root, so
  // the count falls short.
  if (t.preorder().size() != n) report(out, "not every node is reachable from the root once");
  return out;
}

Problems svgProblems(const std::string& svg, const InputTree& tree) {
  Problems out;
  std::string why;
  std::vector<XmlElement> elements;
  if (!checkXml(svg, why, &elements)) {
    report(out, "the SVG is not well-formed XML: " + why);
    return out;
  }
  // Counts the regions per node, so that the last loop can tell a missing one (0) from a repeated
  // one (2 or more).
  std::vector<int> seen(tree.size(), 0);
  for (size_t k = 0; k < elements.size(); ++k) {
    const XmlElement& e = elements[k];
    auto cls = e.attributes.find("class");
    if (e.name != "path" || cls == e.attributes.end() || cls->second != "region") continue;
    auto id = e.attributes.find("id");
    // tree.size() stands for "no node" until an id is read. The length test keeps a bare "r" from
    // being read as node 0.
    size_t n = tree.size();
    if (id != e.attributes.end() && id->second.size() > 1 && id->second[0] == 'r')
      n = std::strtoul(id->second.c_str() + 1, nullptr, 10);
    if (n >= tree.size()) {
      report(out, "a region with the id \"" + (id == e.attributes.end() ? std::string() : id->second) + "\"");
      continue;
    }
    // Counted before the title is looked at, so a region with a missing or wrong title is not
    // reported as a missing region as well.
    ++seen[n];
    // The title has to be the very next element in the list, which ties it to this path rather
    // than to a later one.
    if (k + 1 >= elements.size() || elements[k + 1].name != "title") {
      report(out, "region r" + std::to_string(n) + " has no title");
      continue;
    }
    const std::string want = shownName(tree, uint32_t(n));
    // Only the beginning is compared, so a title may go on after the name: "Alpha, 12" passes for
    // the name "Alpha". A title shorter than the name fails.
    if (plainText(want) && elements[k + 1].text.compare(0, want.size(), want) != 0)
      report(out, "region r" + std::to_string(n) + " is titled \"" + elements[k + 1].text +
                      "\", not after \"" + want + "\"");
  }
  for (uint32_t n = 0; n < tree.size(); ++n)
    if (seen[n] != 1) report(out, nodeName(n) + " has " + std::to_string(seen[n]) + " regions in the SVG");
  return out;
}

Problems layoutProblems(const std::string& text, const InputTree& tree, json* parsed) {
  Problems out;
  // Only the members checked here and the geometry the validator reads are
  // kept: a large map's other properties would cost most of the parse.
  static const std::set<std::string> kKept = {"format",
                                              "version",
                                              "nodes",
                                              "id",
                                              "name",
                                              "parent",
                                              "depth",
                                              "leaf",
                                              "weight",
                                              "chain",
                                              "properties",
                                              "viewPolygonCoords",
                                              "viewPolygonCoords2",
                                              "viewTriangles",
                                              "viewTrianglesBorder",
                                              "viewLabelPaths",
                                              "viewLabelPathsSize",
                                              "viewLayout",
                                              "viewSize",
                                              "viewShape",
                                              "viewBorderWidth",
                                              "areas",
                                              "centroid",
                                              "viewPolygonCoordsNormalized",
                                              "viewPolygonCoords2Normalized",
                                              "viewBorderPolygonNormalized",
                                              "viewBorderPolygonCenterLineNormalized",
                                              "viewLabelPathsNormalized"};
  // Returning false for a key drops that member with its whole value, at any depth, while the
  // parser still reads the dropped text and rejects bad syntax in it. A property that
  // layoutMapProblems is to read must therefore be in kKept, or it looks absent there.
  const json::parser_callback_t keep = [](int, json::parse_event_t event, json& value) {
    return event != json::parse_event_t::key || kKept.count(value.get<std::string>()) != 0;
  };
  json doc;
  try {
    doc = json::parse(text, keep);
  } catch (const json::exception& e) {
    report(out, std::string("the layout JSON does not parse: ") + e.what());
    return out;
  }
  // is_object comes first because value() throws on anything that is not an object.
  if (!doc.is_object() || doc.value("format", "") != "tessarea-layout" || !doc.contains("nodes") ||
      !doc["nodes"].is_array()) {
    report(out, "the layout JSON is not a tessarea-layout document");
    return out;
  }
  const json& nodes = doc["nodes"];
  // A wrong count does not end the check: the loop below stops at the shorter of the two, so the
  // entries that do exist are still compared.
  if (nodes.size() != tree.size())
    report(out, "the layout JSON has " + std::to_string(nodes.size()) + " nodes, the tree " +
                    std::to_string(tree.size()));
  for (uint32_t n = 0; n < tree.size() && n < nodes.size(); ++n) {
    const json& node = nodes[n];
    const std::string where = "layout " + nodeName(n);
    if (!node.is_object()) {
      report(out, where + " is not an object");
      continue;
    }
    // An empty id counts as plain, so a node without one is held to its index, written as a
    // number.
    if (plainText(tree.id[n]) && node.value("id", json()) != idOf(tree, n))
      report(out, where + ": id " + node.value("id", json()).dump());
    expectName(node.value("name", json()), tree.name[n], where, out);
    // The root's parent must be an explicit null. The default of -1 for an absent member equals
    // neither null nor any id, since ids are strings or unsigned indexes, so leaving the member
    // out is reported even for the root.
    const json parent = tree.parent[n] == kNone ? json() : idOf(tree, tree.parent[n]);
    if ((tree.parent[n] == kNone || plainText(tree.id[tree.parent[n]])) &&
        node.value("parent", json(-1)) != parent)
      report(out,
             where + ": parent " + node.value("parent", json(-1)).dump() + " instead of " + parent.dump());
    if (node.value("leaf", json()) != json(tree.isLeaf(n))) report(out, where + ": wrong leaf flag");
    if (node.value("chain", json()) != chainOf(tree, n)) report(out, where + ": wrong chain");
  }
  // Handed over even when problems were found in single nodes, but left untouched by the early
  // returns above. It has to come last, as `nodes` refers into doc.
  if (parsed) *parsed = std::move(doc);
  return out;
}

Problems geoJsonProblems(const std::string& text, const InputTree& tree, bool raw) {
  Problems out;
  json doc;
  if (!parseJson(text, "the GeoJSON", doc, out)) return out;
  if (doc.value("type", "") != "FeatureCollection" || !doc.contains("features") ||
      !doc["features"].is_array()) {
    report(out, "the GeoJSON is not a FeatureCollection");
    return out;
  }
  // Node features name their node by id; ids that repeat name no one.
  std::map<std::string, uint32_t> byId;
  // A second node with the same id turns the entry into kNone: its features still count towards
  // the total, but no name or chain is compared, as either node could be meant.
  for (uint32_t n = 0; n < tree.size(); ++n)
    if (!byId.emplace(idOf(tree, n).dump(), n).second) byId[idOf(tree, n).dump()] = kNone;
  size_t nodeFeatures = 0;
  for (const json& f : doc["features"]) {
    const json props = f.value("properties", json::object());
    if (f.value("type", "") != "Feature" || !props.is_object()) {
      report(out, "a feature that is not a Feature with properties");
      continue;
    }
    // A feature with a "kind" is not a node's: it is left out of the count and the id lookup, but
    // its geometry is checked below like the others.
    if (!props.contains("kind")) {
      ++nodeFeatures;
      auto id = byId.find(f.value("id", json()).dump());
      if (id == byId.end())
        report(out, "a node feature with the id " + f.value("id", json()).dump() + " of no node");
      else if (id->second != kNone) {
        expectName(props.value("name", json()), tree.name[id->second], "GeoJSON " + nodeName(id->second),
                   out);
        if (props.value("chain", json()) != chainOf(tree, id->second))
          report(out, "GeoJSON " + nodeName(id->second) + ": wrong chain");
      }
    }
    const json g = f.value("geometry", json());
    // A feature without a geometry is accepted and still counts for its node.
    if (g.is_null()) continue;
    const bool polygon = g.value("type", "") == "Polygon";
    const json coordinates = g.value("coordinates", json());
    // A Polygon's rings and a LineString's positions, all as lists of positions.
    std::vector<const json*> lists;
    // A Polygon whose coordinates are no array falls to the other branch and is reported there as
    // a geometry without positions. A type nested more deeply than a LineString also lands there
    // and fails the position test, its members not being number pairs.
    if (polygon && coordinates.is_array())
      for (const json& ring : coordinates) lists.push_back(&ring);
    else
      lists.push_back(&coordinates);
    for (const json* list : lists) {
      if (!list->is_array() || list->empty()) {
        report(out, "a geometry without positions");
        continue;
      }
      // Four is the least for a closed ring: three corners and the first one repeated at the end.
      if (polygon && (list->size() < 4 || list->front() != list->back()))
        report(out, "a ring that is not closed: " + list->dump().substr(0, 200));
      for (const json& p : *list) {
        bool ok = p.is_array() && p.size() == 2 && p[0].is_number() && p[1].is_number();
        // With `raw` the coordinates are not degrees, so only their shape and type are checked.
        // The type tests come first, since get<double> throws on a non-number.
        if (ok && !raw) ok = std::fabs(p[0].get<double>()) <= 170 && std::fabs(p[1].get<double>()) <= 85.0511;
        // One report per list is enough: a whole ring out of range would otherwise use up the
        // capped list.
        if (!ok) {
          report(out, "a position out of range: " + p.dump());
          break;
        }
      }
    }
  }
  if (nodeFeatures != tree.size())
    report(out,
           std::to_string(nodeFeatures) + " node features for " + std::to_string(tree.size()) + " nodes");
  return out;
}

Problems htmlProblems(const std::string& html, const InputTree& tree) {
  Problems out;
  const std::string open = "<script type=\"application/json\" id=\"tessarea-map\">";
  const size_t begin = html.find(open);
  // The second search starts one past the first match, so a repeated element is found and the data
  // read below is unambiguous.
  if (begin == std::string::npos || html.find(open, begin + 1) != std::string::npos) {
    report(out, "the page has no single map data element");
    return out;
  }
  const size_t from = begin + open.size();
  // The first '<' after the opening tag must itself begin the closing tag. An unescaped one inside
  // a name would be found earlier and fail here, before anything is parsed.
  const size_t end = html.find('<', from);
  if (end == std::string::npos || html.compare(end, 9, "</script>") != 0) {
    report(out, "the map data element does not end with the first '<' after it");
    return out;
  }
  json data;
  if (!parseJson(html.substr(from, end - from), "the page's map data", data, out)) return out;
  const json names = data.value("names", json());
  if (!names.is_array() || names.size() != tree.size()) {
    report(out, "the page's map data has no name per node");
    return out;
  }
  // The sizes were found equal above, so names[n] exists for each n.
  for (uint32_t n = 0; n < tree.size(); ++n)
    expectName(names[n], shownName(tree, n), "page " + nodeName(n), out);
  return out;
}

Problems pngProblems(const std::string& png, int width) {
  Problems out;
  static const char signature[] = "\x89PNG\r\n\x1a\n";
  // 24 bytes cover the signature (0 to 7), the first chunk's length (8 to 11), its type (12 to
  // 15), and the width and height (16 to 23), so the reads below stay inside the string.
  if (png.size() < 24 || png.compare(0, 8, signature, 8) != 0 || png.compare(12, 4, "IHDR") != 0) {
    report(out, "not a PNG file");
    return out;
  }
  uint32_t w = 0;
  // The width is stored with its highest byte first: bytes 0, 0, 4, 0 give 0, 0, 4 and then 4 *
  // 256 + 0 = 1024. The cast keeps a byte from 0x80 up from being sign-extended into the higher
  // bits.
  for (int k = 16; k < 20; ++k) w = w << 8 | uint8_t(png[k]);
  if (int(w) != width)
    report(out, "the PNG is " + std::to_string(w) + " pixels wide, not " + std::to_string(width));
  return out;
}

// Expects a document that layoutProblems has accepted: "nodes" and each node's "id" and "parent"
// are read with the const operator[], which must not be used for a missing key.
Problems layoutMapProblems(const json& layout) {
  Problems out;
  const json& nodes = layout["nodes"];
  std::unique_ptr<orv::Graph> g(orv::newGraph());
  std::map<std::string, orv::node> byId;
  // All nodes are created before any edge, so a parent may come later in the list than its child.
  // The dumped id is the key, which lets a parent reference be looked up by its own dump.
  for (const json& n : nodes) byId[n["id"].dump()] = g->addNode();
  // A repeated id overwrites its entry, so the map comes out smaller than the list.
  if (byId.size() != nodes.size()) {
    report(out, "ids repeat, so the layout JSON does not say which node is whose parent");
    return out;
  }
  auto coords = [&](const char* name) { return g->getLocalProperty<orv::CoordVectorProperty>(name); };
  auto* polygons = coords("viewPolygonCoords");
  auto* rings = coords("viewPolygonCoords2");
  // These properties share one form, a list of points per node, and are filled by one loop; each
  // one's own name serves as the JSON key.
  orv::CoordVectorProperty* sequences[] = {polygons,
                                           rings,
                                           coords("viewTriangles"),
                                           coords("viewLabelPaths"),
                                           coords("viewPolygonCoordsNormalized"),
                                           coords("viewPolygonCoords2Normalized"),
                                           coords("viewBorderPolygonNormalized"),
                                           coords("viewBorderPolygonCenterLineNormalized"),
                                           coords("viewLabelPathsNormalized")};
  auto* flags = g->getLocalProperty<orv::BooleanVectorProperty>("viewTrianglesBorder");
  auto* labelSizes = g->getLocalProperty<orv::DoubleVectorProperty>("viewLabelPathsSize");
  auto* positions = g->getLocalProperty<orv::LayoutProperty>("viewLayout");
  auto* sizes = g->getLocalProperty<orv::SizeProperty>("viewSize");
  auto* shapes = g->getLocalProperty<orv::IntegerProperty>("viewShape");
  auto* widths = g->getLocalProperty<orv::DoubleProperty>("viewBorderWidth");
  auto* areas = g->getLocalProperty<orv::DoubleProperty>("areas");
  auto* centroids = g->getLocalProperty<orv::LayoutProperty>("centroid");
  // A non-finite value is written as null: it reads as NaN, which the checks
  // then report.
  auto number = [](const json& v) { return v.is_number() ? v.get<double>() : std::nan(""); };
  auto point = [&](const json& p) {
    // A point with fewer than three coordinates becomes NaN as a whole, so it reaches the
    // validator as a bad point instead of being skipped.
    if (!p.is_array() || p.size() < 3) return orv::Coord(NAN, NAN, NAN);
    return orv::Coord(float(number(p[0])), float(number(p[1])), float(number(p[2])));
  };
  auto points = [&](const json& list) {
    std::vector<orv::Coord> pts;
    for (const json& p : list) pts.push_back(point(p));
    return pts;
  };
  // The glyph frame is checked on a map that carries glyph data.
  bool glyphs = false;
  for (size_t k = 0; k < nodes.size(); ++k) {
    // Relies on a new graph numbering its nodes from 0 in the order they were added: entry k of
    // the list is node k.
    const orv::node v{unsigned(k)};
    const json& n = nodes[k];
    // A null parent marks the root, which gets no incoming edge.
    if (!n["parent"].is_null()) {
      auto parent = byId.find(n["parent"].dump());
      if (parent == byId.end()) {
        report(out, "layout node " + std::to_string(k) + ": an unknown parent " + n["parent"].dump());
        // Stops here because without this edge the graph would not be the document's tree, and the
        // validator's findings would concern another map.
        return out;
      }
      g->addEdge(parent->second, v);
    }
    const json props = n.value("properties", json::object());
    for (orv::CoordVectorProperty* p : sequences)
      if (props.contains(p->getName())) p->setNodeValue(v, points(props[p->getName()]));
    flags->setNodeValue(v, props.value("viewTrianglesBorder", std::vector<bool>()));
    if (props.contains("viewLabelPathsSize")) {
      std::vector<double> values;
      for (const json& x : props["viewLabelPathsSize"]) values.push_back(number(x));
      labelSizes->setNodeValue(v, values);
    }
    // A node without viewSize carries no glyph data, so the properties after this point keep their
    // defaults for it.
    if (!props.contains("viewSize")) continue;
    glyphs = true;
    positions->setNodeValue(v, point(props.value("viewLayout", json::array({0, 0, 0}))));
    const orv::Coord size = point(props["viewSize"]);
    sizes->setNodeValue(v, orv::Size(size.x, size.y, size.z));
    const json shape = props.value("viewShape", json());
    // A shape that is missing or no integer becomes -1, so it does not pass for shape 0.
    shapes->setNodeValue(v, shape.is_number_integer() ? shape.get<int>() : -1);
    // An absent width or area reads as NaN by way of the null default, whereas an absent position
    // or centroid reads as the origin.
    widths->setNodeValue(v, number(props.value("viewBorderWidth", json())));
    areas->setNodeValue(v, number(props.value("areas", json())));
    centroids->setNodeValue(v, point(props.value("centroid", json::array({0, 0, 0}))));
  }
  // The child polygons are checked against the parents' rings, the same pair that checkNesting
  // gets below.
  map_check::RegionCheck check;
  check.polygons = polygons;
  check.parentFill = rings;
  for (const std::string& p : map_check::checkRegions(g.get(), check)) report(out, p);
  for (const std::string& p : map_check::checkNesting(g.get(), polygons, rings)) report(out, p);
  for (const std::string& p : map_check::checkBands(g.get(), g.get())) report(out, p);
  for (const std::string& p : map_check::checkLabelPaths(g.get(), g.get())) report(out, p);
  for (const std::string& p : map_check::checkLabelSizes(g.get(), g.get())) report(out, p);
  // One node with viewSize is enough to have the frame checked on the whole graph.
  if (glyphs)
    for (const std::string& p : map_check::checkGlyphFrame(g.get(), g.get())) report(out, p);
  return out;
}

// Indents each problem by two spaces and ends it with a newline; an empty list gives an empty
// string.
std::string lines(const Problems& problems) {
  std::string s;
  for (const std::string& p : problems) s += "  " + p + "\n";
  return s;
}

}  // namespace output_check
