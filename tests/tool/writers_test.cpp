// Writers on graphs whose properties are filled by hand: the SVG is
// well-formed with one region per node and escaped text, the GeoJSON has
// closed counter-clockwise rings in longitude and latitude range, and the
// layout JSON gives back exactly the floats of the run.
#include "tool/writers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>

#include "host/parallel.h"
#include "host/property.h"
#include "host/workmeter.h"
#include "tool/chains.h"
#include "tool/colours.h"
#include "tool/png_writer.h"
#include "tool/text.h"
#include "xml_check.h"

using namespace tessarea;
using orv::Coord;

namespace {

// A tree, the graph the plugin would have run on (node n is tree node n),
// and helpers to give nodes their geometry.
struct Fixture {
  InputTree tree;
  std::unique_ptr<orv::Graph> graph{orv::newGraph()};
  orv::CoordVectorProperty* outline = graph->getLocalProperty<orv::CoordVectorProperty>("viewPolygonCoords");
  uint32_t add(uint32_t parent, const std::string& name, std::string id = "") {
    uint32_t n = tree.addNode(std::move(id), name, 1.0);
    graph->addNode();
    if (parent == kNone)
      tree.root = n;
    else
      tree.attach(parent, n);
    return n;
  }
  // The axis-aligned box as a clockwise ring (y up), as the plugin stores regions.
  void box(uint32_t n, float x0, float y0, float x1, float y1) {
    outline->setNodeValue(orv::node(n), {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
  }
  MapData map() { return MapData(tree, graph.get()); }
};

// root { A, B { B1, B2 } } over the box (0,0)-(4,2), with text that needs
// escaping, a band for B and a label path for A.
Fixture smallMap() {
  Fixture f;
  uint32_t r = f.add(kNone, "root", "the root");
  uint32_t a = f.add(r, "<A & \"b\">");
  uint32_t b = f.add(r, "B");
  uint32_t b1 = f.add(b, "bad \xff byte");
  uint32_t b2 = f.add(b, "ctrl \x01 char");
  f.box(r, 0, 0, 4, 2);
  f.box(a, 0, 0, 2, 2);
  f.box(b, 2, 0, 4, 2);
  f.box(b1, 2, 0, 4, 1);
  f.box(b2, 2, 1, 4, 2);
  f.graph->getLocalProperty<orv::CoordVectorProperty>("viewTriangles")
      ->setNodeValue(orv::node(b), {{2, 0}, {2, 2}, {2.1f, 2}, {2, 0}, {2.1f, 2}, {2.1f, 0}});
  f.graph->getLocalProperty<orv::CoordVectorProperty>("viewPolygonCoords2")
      ->setNodeValue(orv::node(b), {{2.1f, 0.1f}, {2.1f, 1.9f}, {3.9f, 1.9f}, {3.9f, 0.1f}});
  f.graph->getLocalProperty<orv::CoordVectorProperty>("viewLabelPaths")
      ->setNodeValue(orv::node(a), {{1.5f, 1}, {0.5f, 1}});
  f.graph->getLocalProperty<orv::DoubleVectorProperty>("viewLabelPathsSize")
      ->setNodeValue(orv::node(a), {0.1, 0.1});
  f.graph->getLocalProperty<orv::DoubleProperty>("areas")->setNodeValue(orv::node(b), -4.0);
  f.graph->getLocalProperty<orv::BooleanProperty>("viewSelection")->setNodeValue(orv::node(b1), true);
  return f;
}

// A writer's whole document, kept in memory.
template <typename Write>
std::string documentOf(Write write) {
  TextSink sink;
  write(sink);
  return sink.text();
}
std::string svgOf(const MapData& map, const std::vector<orv::Color>& fill, int width) {
  return documentOf([&](TextSink& s) { writeSvg(map, fill, width, s); });
}
std::string geoJsonOf(const MapData& map, GeoProjection projection) {
  return documentOf([&](TextSink& s) { writeGeoJson(map, projection, s); });
}
std::string layoutOf(const MapData& map, bool allProperties = false) {
  const std::vector<orv::Color> fill = branchColours(map);
  return documentOf([&](TextSink& s) { writeLayoutJson(map, fill, allProperties, s); });
}

double shoelace(const nlohmann::json& ring) {
  double a = 0;
  for (size_t i = 0; i + 1 < ring.size(); ++i)
    a += ring[i][0].get<double>() * ring[i + 1][1].get<double>() -
         ring[i + 1][0].get<double>() * ring[i][1].get<double>();
  return a / 2;
}

}  // namespace

TEST(Svg, WellFormedWithOneTitledRegionPerNodeAndEscapedText) {
  Fixture f = smallMap();
  MapData map = f.map();
  const std::string svg = svgOf(map, branchColours(map), 400);
  std::string why;
  std::vector<XmlElement> elements;
  ASSERT_TRUE(checkXml(svg, why, &elements)) << why;
  std::vector<std::string> regionIds, titles;
  size_t bands = 0, labels = 0;
  for (size_t i = 0; i < elements.size(); ++i) {
    const XmlElement& e = elements[i];
    if (e.name == "path" && e.attributes.count("class") && e.attributes.at("class") == "region") {
      regionIds.push_back(e.attributes.at("id"));
      ASSERT_LT(i + 1, elements.size());
      EXPECT_EQ(elements[i + 1].name, "title");
      titles.push_back(elements[i + 1].text);
    }
    if (e.name == "path" && e.attributes.count("class") && e.attributes.at("class") == "band") ++bands;
    if (e.name == "textPath") {
      ++labels;
      EXPECT_EQ(e.text, "<A & \"b\">");
    }
  }
  EXPECT_EQ(regionIds, (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4"}));  // parents before children
  EXPECT_EQ(bands, 1u);
  EXPECT_EQ(labels, 1u);
  EXPECT_NE(titles[1].find("33.3% of root"), std::string::npos) << titles[1];
  EXPECT_NE(titles[3].find("bad \xEF\xBF\xBD byte"), std::string::npos) << "invalid UTF-8 becomes U+FFFD";
  EXPECT_EQ(elements[0].attributes.at("width"), "400");
  EXPECT_EQ(elements[0].attributes.at("height"), "208") << "height follows the 2:1 map plus margins";
}

// A parent whose name is a long path (a merged chain thousands deep) is
// quoted by its children's titles by its end alone, cut at a character's
// start: the SVG then grows with the children plus the name, not with
// their product. The parent's own title keeps the whole name.
TEST(Svg, ChildrenQuoteALongParentNameByItsEnd) {
  Fixture f;
  std::string name;
  for (int i = 0; i < 1000; ++i) name += "\xC3\xA9";  // "é": a cut 256 bytes from the end falls inside one
  name += "z";
  const uint32_t r = f.add(kNone, "r"), p = f.add(r, name);
  const int children = 50;
  for (int k = 0; k < children; ++k) f.box(f.add(p, "c" + std::to_string(k)), float(k), 0, float(k + 1), 1);
  f.box(r, 0, 0, float(children), 1);
  f.box(p, 0, 0, float(children), 1);
  MapData map = f.map();
  const std::string svg = svgOf(map, plainColours(map), 400);
  std::string why;
  EXPECT_TRUE(checkXml(svg, why)) << why;
  std::string quoted;
  appendXml(quoted, name);
  size_t whole = 0;
  for (size_t at = svg.find(quoted); at != std::string::npos; at = svg.find(quoted, at + 1)) ++whole;
  EXPECT_EQ(whole, 1u) << "the parent's own title";
  std::string end;
  for (int i = 0; i < 127; ++i) end += "\xC3\xA9";
  EXPECT_NE(svg.find("<title>c7 \xE2\x80\x94 weight 1 (2% of \xE2\x80\xA6" + end + "z)</title>"),
            std::string::npos);
  EXPECT_LT(svg.size(), 40 * 1024u);
}

TEST(Svg, LabelsTooSmallToReadAreLeftOut) {
  Fixture f = smallMap();
  MapData map = f.map();
  for (int width : {400, 4000}) {
    const std::string svg = svgOf(map, plainColours(map), width);
    // At 400 px the label is 0.1 / 0.6 * 98 px = 16 px; at 40 px wide it would be 1.6 px.
    EXPECT_NE(svg.find("<textPath"), std::string::npos) << width;
  }
  const std::string small = svgOf(map, plainColours(map), 40);
  EXPECT_EQ(small.find("<textPath"), std::string::npos);
}

// A's label path runs right to left in the map: the SVG turns it to read left
// to right, and the text takes no more of it than it has.
TEST(Svg, LabelsReadLeftToRightWithinTheirPaths) {
  Fixture f = smallMap();
  MapData map = f.map();
  std::string why;
  std::vector<XmlElement> elements;
  ASSERT_TRUE(checkXml(svgOf(map, plainColours(map), 400), why, &elements)) << why;
  size_t labels = 0;
  for (size_t i = 0; i + 2 < elements.size(); ++i) {
    if (elements[i + 2].name != "textPath") continue;
    ++labels;
    double x0, y0, x1, y1;
    ASSERT_EQ(std::sscanf(elements[i].attributes.at("d").c_str(), "M%lf,%lfL%lf,%lf", &x0, &y0, &x1, &y1), 4);
    EXPECT_LT(x0, x1) << "the path runs left to right";
    const XmlElement& text = elements[i + 2];
    EXPECT_LE(std::stod(text.attributes.at("startOffset")) + std::stod(text.attributes.at("textLength")),
              std::hypot(x1 - x0, y1 - y0) + 1e-3);
  }
  EXPECT_EQ(labels, 1u);
}

TEST(GeoJson, ClosedCounterClockwiseRingsInRange) {
  Fixture f = smallMap();
  MapData map = f.map();
  struct Case {
    GeoProjection projection;
    const char* name;
    double longitude, latitude;  // the largest |x| and |y| written
  };
  // The 4 x 2 map, 85 degrees a unit on the Mercator plane: y = 85 degrees
  // there is latitude atan(sinh(85 degrees)) = 64.44; linearly it fits
  // 160 degrees of latitude, 80 a unit.
  const Case cases[] = {{GeoProjection::WebMercator, "Web Mercator", 170, 64.4391059},
                        {GeoProjection::Linear, "linear", 160, 80},
                        {GeoProjection::Raw, "raw", 4, 2}};
  const double areas[] = {8, 4, 4, 2, 2};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = geoJsonOf(map, c.projection);
    nlohmann::json doc = nlohmann::json::parse(text);
    EXPECT_EQ(doc["type"], "FeatureCollection");
    size_t polygons = 0, lines = 0;
    double longitude = 0, latitude = 0;
    for (const auto& feature : doc["features"]) {
      const auto& g = feature["geometry"];
      if (g["type"] == "LineString") {
        ++lines;
        EXPECT_EQ(feature["properties"]["kind"], "label");
        continue;
      }
      const auto& ring = g["coordinates"][0];
      ASSERT_GE(ring.size(), 4u);
      EXPECT_EQ(ring.front(), ring.back()) << "closed ring";
      EXPECT_GT(shoelace(ring), 0) << "counter-clockwise exterior";
      EXPECT_EQ(feature["properties"]["area"].get<double>(), areas[polygons]) << "in layout units";
      for (const auto& p : ring) {
        longitude = std::max(longitude, std::fabs(p[0].get<double>()));
        latitude = std::max(latitude, std::fabs(p[1].get<double>()));
        if (c.projection == GeoProjection::Raw) continue;
        EXPECT_EQ(std::round(p[0].get<double>() * 1e7) / 1e7, p[0].get<double>()) << "at most 7 decimals";
      }
      ++polygons;
    }
    EXPECT_NEAR(longitude, c.longitude, 1e-4);
    EXPECT_NEAR(latitude, c.latitude, 1e-4);
    EXPECT_EQ(polygons, 5u);
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(doc["features"][0]["id"], "the root");
    EXPECT_EQ(doc["features"][1]["id"], 1) << "a node without an input id is its index";
    EXPECT_EQ(doc["features"][1]["properties"]["parent"], "the root");
    EXPECT_EQ(doc["features"][3]["properties"]["depth"], 2);
    EXPECT_EQ(doc["features"][2]["properties"]["weight"], 2.0);
    EXPECT_EQ(doc["features"][2]["properties"]["leaf"], false);
  }
}

TEST(GeoJson, ARegionWithoutThreeDistinctPointsHasNoGeometry) {
  Fixture f;
  uint32_t r = f.add(kNone, "r");
  uint32_t a = f.add(r, "a");
  uint32_t b = f.add(r, "b");
  f.box(r, 0, 0, 10, 10);
  f.outline->setNodeValue(orv::node(a), {{1, 1}, {1, 1}, {2, 2}});
  f.outline->setNodeValue(orv::node(b), {{1, 1}, {std::nanf(""), 2}, {2, 2}, {3, 1}});
  const std::string text = geoJsonOf(f.map(), GeoProjection::WebMercator);
  nlohmann::json doc = nlohmann::json::parse(text);
  EXPECT_TRUE(doc["features"][1]["geometry"].is_null());
  EXPECT_TRUE(doc["features"][2]["geometry"].is_null()) << "a point that is not finite drops the ring";
}

TEST(LayoutJson, GivesBackEveryPropertyAndTheExactFloats) {
  Fixture f = smallMap();
  f.outline->setNodeValue(orv::node(3), {{0.1f, 1e-7f}, {3.4028235e38f, -0.3f}, {1.0f / 3, 2}});
  f.graph->getLocalProperty<orv::DoubleVectorProperty>("viewLabelPathsSize")
      ->setNodeValue(orv::node(2), {std::nan("")});
  MapData map = f.map();
  const std::string text = layoutOf(map, true);
  nlohmann::json doc = nlohmann::json::parse(text);
  EXPECT_EQ(doc["format"], "tessarea-layout");
  EXPECT_EQ(doc["version"], 2);
  ASSERT_EQ(doc["nodes"].size(), 5u);
  for (uint32_t n = 0; n < 5; ++n) {
    const auto& node = doc["nodes"][n];
    const auto& ring = f.outline->getNodeValue(orv::node(n));
    const auto& written = node["properties"]["viewPolygonCoords"];
    ASSERT_EQ(written.size(), ring.size());
    for (size_t k = 0; k < ring.size(); ++k) {
      EXPECT_EQ(float(written[k][0].get<double>()), ring[k].x);
      EXPECT_EQ(float(written[k][1].get<double>()), ring[k].y);
    }
  }
  EXPECT_EQ(doc["nodes"][2]["properties"]["areas"], -4.0);
  EXPECT_EQ(doc["nodes"][3]["properties"]["viewSelection"], true);
  EXPECT_EQ(doc["nodes"][4]["properties"]["viewSelection"], false);
  EXPECT_FALSE(doc["nodes"][1]["properties"].contains("viewTriangles"))
      << "only nodes given a sequence list it";
  EXPECT_TRUE(doc["nodes"][2]["properties"]["viewLabelPathsSize"][0].is_null()) << "NaN is written as null";
  EXPECT_EQ(doc["nodes"][0]["id"], "the root");
  EXPECT_TRUE(doc["nodes"][0]["parent"].is_null());
  EXPECT_EQ(doc["nodes"][3]["parent"], 2);
}

// By default each node carries what a reader draws, from the same floats,
// and nothing of the catalogue.
TEST(LayoutJson, ByDefaultWhatAReaderDraws) {
  Fixture f = smallMap();
  f.graph->getLocalProperty<orv::LayoutProperty>("centroid")->setNodeValue(orv::node(2), {3, 1, 0});
  MapData map = f.map();
  const std::vector<orv::Color> fill = branchColours(map);
  const nlohmann::json doc = nlohmann::json::parse(layoutOf(map));
  EXPECT_EQ(doc["version"], 2);
  ASSERT_EQ(doc["nodes"].size(), 5u);
  // Points as [x, y] floats: the numbers written read back to them exactly.
  using Points = std::vector<std::pair<float, float>>;
  auto points = [](const std::vector<Coord>& ring) {
    Points out;
    for (const Coord& c : ring) out.push_back({c.x, c.y});
    return out;
  };
  auto read = [](const nlohmann::json& list) {
    Points out;
    for (const auto& p : list) out.push_back({p[0].get<float>(), p[1].get<float>()});
    return out;
  };
  for (uint32_t n = 0; n < 5; ++n) {
    const auto& node = doc["nodes"][n];
    SCOPED_TRACE(node.dump());
    EXPECT_FALSE(node.contains("properties"));
    EXPECT_EQ(read(node["outline"]), points(f.outline->getNodeValue(orv::node(n))));
    EXPECT_EQ(node["colour"], hexColour(fill[n]));
    EXPECT_EQ(node.contains("band"), n == 2);
    EXPECT_EQ(node.contains("label"), n == 1);
    EXPECT_EQ(node["area"], n == 2 ? 4.0 : 0.0) << "positive, from the run's areas";
    const Points centroid = {{n == 2 ? 3.0f : 0.0f, n == 2 ? 1.0f : 0.0f}};
    EXPECT_EQ(read(nlohmann::json::array({node["centroid"]})), centroid);
  }
  EXPECT_EQ(read(doc["nodes"][2]["band"]), points({{2.1f, 0.1f}, {2.1f, 1.9f}, {3.9f, 1.9f}, {3.9f, 0.1f}}));
  EXPECT_EQ(read(doc["nodes"][1]["label"]), points({{1.5f, 1}, {0.5f, 1}}));
  EXPECT_EQ(doc["nodes"][1]["labelSize"], 0.1);
  EXPECT_EQ(doc["nodes"][3]["parent"], 2);
  EXPECT_EQ(doc["nodes"][3]["depth"], 2);
}

TEST(Writers, AChainOneHundredThousandDeep) {
  Fixture f;
  const uint32_t depth = 100000;
  uint32_t prev = kNone;
  for (uint32_t i = 0; i < depth; ++i) {
    prev = f.add(prev, "n" + std::to_string(i));
    float s = 1.0f + float(depth - i) * 1e-4f;
    f.box(prev, -s, -s, s, s);
  }
  MapData map = f.map();
  const std::string svg = svgOf(map, branchColours(map), 800),
                    geo = geoJsonOf(map, GeoProjection::WebMercator), layout = layoutOf(map);
  std::string why;
  std::vector<XmlElement> elements;
  ASSERT_TRUE(checkXml(svg, why, &elements)) << why;
  size_t regions = 0;
  for (const auto& e : elements)
    regions += e.name == "path" && e.attributes.count("class") && e.attributes.at("class") == "region";
  EXPECT_EQ(regions, depth);
  EXPECT_EQ(nlohmann::json::parse(geo)["features"].size(), depth);
  auto nodes = nlohmann::json::parse(layout)["nodes"];
  ASSERT_EQ(nodes.size(), depth);
  EXPECT_EQ(nodes[depth - 1]["depth"], depth - 1);
}

// r { a { b { x, y } }, z }, a without an id: a and b merge into one node
// whose chain the JSON outputs carry as the input ids (a's input number for
// a), and whose whole path the SVG titles show. Nodes that stand for
// themselves, and every node of a map without chains, carry none.
TEST(Writers, AMergedChainCarriesItsIdsAndTheWholePath) {
  Fixture f;
  const uint32_t r = f.add(kNone, "r", "r"), a = f.add(r, "a"), b = f.add(a, "b", "b");
  f.add(b, "x", "x");
  f.add(b, "y", "y");
  f.add(r, "z", "z");
  ASSERT_EQ(mergeChains(f.tree), 1u);
  ASSERT_EQ(f.tree.size(), 5u);
  const uint32_t merged = f.tree.children[f.tree.root][0];
  f.box(0, 0, 0, 3, 1);
  f.box(merged, 0, 0, 2, 1);
  MapData map = f.map();
  const nlohmann::json chain = nlohmann::json::array({int(a), "b"});
  const nlohmann::json layout = nlohmann::json::parse(layoutOf(map));
  for (const auto& n : layout["nodes"]) {
    EXPECT_EQ(n.contains("chain"), n["id"] == "b") << n["id"];
    if (n["id"] == "b") {
      EXPECT_EQ(n["name"], "a/b");
      EXPECT_EQ(n["chain"], chain);
    }
  }
  const nlohmann::json geo = nlohmann::json::parse(geoJsonOf(map, GeoProjection::WebMercator));
  for (const auto& feature : geo["features"])
    EXPECT_EQ(feature["properties"].contains("chain"), feature.value("id", nlohmann::json()) == "b")
        << feature.dump();
  EXPECT_NE(svgOf(map, branchColours(map), 400).find("<title>a/b \xE2\x80\x94 weight 2 (66.7% of r)</title>"),
            std::string::npos);

  Fixture plain = smallMap();
  MapData plainMap = plain.map();
  EXPECT_EQ(layoutOf(plainMap).find("\"chain\""), std::string::npos);
  EXPECT_EQ(geoJsonOf(plainMap, GeoProjection::Raw).find("\"chain\""), std::string::npos);
}

TEST(Writers, HandedOnInPiecesGiveTheWholeDocument) {
  Fixture f = smallMap();
  MapData map = f.map();
  const std::vector<orv::Color> fill = plainColours(map);
  using Write = std::function<void(TextSink&)>;
  const std::vector<std::pair<std::string, Write>> writers = {
      {svgOf(map, fill, 400), [&](TextSink& s) { writeSvg(map, fill, 400, s); }},
      {geoJsonOf(map, GeoProjection::WebMercator),
       [&](TextSink& s) { writeGeoJson(map, GeoProjection::WebMercator, s); }},
      {layoutOf(map, true), [&](TextSink& s) { writeLayoutJson(map, branchColours(map), true, s); }}};
  for (const auto& [whole, write] : writers) {
    std::string joined;
    size_t pieces = 0;
    TextSink sink(
        [&](const std::string& piece) {
          joined += piece;
          ++pieces;
        },
        1);
    write(sink);
    sink.finish();
    EXPECT_EQ(joined, whole);
    EXPECT_GT(pieces, 4u) << "one piece per node at least";
  }
}

TEST(Sink, PartsComeInIndexOrderWhateverTheThreads) {
  // Items made side by side, a part and a round at a time: counts around a
  // part (16 items) and a round (4,096), items of uneven lengths. The
  // consumer gets the pieces of one loop that spills after every item.
  const size_t counts[] = {0, 1, 15, 16, 17, 4095, 4096, 4097, 9000};
  auto make = [](size_t i, std::string& text) { text += std::string(i % 7, 'x') + std::to_string(i) + ','; };
  for (size_t count : counts) {
    std::vector<std::string> serial;
    TextSink loop([&](const std::string& piece) { serial.push_back(piece); }, 1000);
    loop.text() = "<";
    for (size_t i = 0; i < count; ++i) {
      make(i, loop.text());
      loop.spill();
    }
    loop.finish();
    for (unsigned threads : {1u, 5u}) {
      orv::setThreadCount(threads);
      std::vector<std::string> pieces;
      TextSink sink([&](const std::string& piece) { pieces.push_back(piece); }, 1000);
      sink.text() = "<";
      appendInParts(sink, "items", count, make);
      sink.finish();
      EXPECT_EQ(pieces, serial) << count << " items on " << threads << " threads";
    }
    orv::setThreadCount(0);
  }
}

TEST(Colours, TouchingTopLevelRegionsGetDifferentHues) {
  // Twenty-five top-level squares on a 5 x 5 board, listed in a scrambled
  // order: every two that share a corner must differ.
  Fixture f;
  uint32_t r = f.add(kNone, "r");
  f.box(r, 0, 0, 5, 5);
  std::vector<std::pair<int, int>> cell;
  for (int k = 0; k < 25; ++k) {
    int j = (k * 7) % 25;
    cell.push_back({j % 5, j / 5});
    uint32_t n = f.add(r, "c" + std::to_string(k));
    f.box(n, float(j % 5), float(j / 5), float(j % 5 + 1), float(j / 5 + 1));
  }
  MapData map = f.map();
  std::vector<uint32_t> hue = branchHues(map);
  EXPECT_EQ(hue[r], kNone);
  for (uint32_t a = 1; a <= 25; ++a)
    for (uint32_t b = a + 1; b <= 25; ++b) {
      auto [ax, ay] = cell[a - 1];
      auto [bx, by] = cell[b - 1];
      if (std::abs(ax - bx) <= 1 && std::abs(ay - by) <= 1) {
        EXPECT_NE(hue[a], hue[b]) << a << " " << b;
      }
    }
  std::vector<orv::Color> fill = branchColours(map);
  EXPECT_EQ(fill.size(), map.tree.size());
}

TEST(Colours, RegionsMeetingAtOnePointAllDiffer) {
  // n wedges of a disc, all touching at its centre: every two touch, so
  // all n fills must be ΔE 20 apart, which more than the seven strongest
  // fills can only do with paler ones (twelve is beyond the palette).
  for (int n : {3, 7, 10}) {
    Fixture f;
    uint32_t r = f.add(kNone, "r");
    f.box(r, -1, -1, 1, 1);
    auto at = [n](int k) {
      const double a = 2 * M_PI * k / n;
      return Coord{float(std::cos(a)), float(std::sin(a))};
    };
    for (int k = 0; k < n; ++k)
      f.outline->setNodeValue(orv::node(f.add(r, "w" + std::to_string(k))), {{0, 0}, at(k + 1), at(k)});
    MapData map = f.map();
    const std::vector<orv::Color> fill = branchColours(map);
    for (uint32_t a = 1; a <= uint32_t(n); ++a)
      for (uint32_t b = a + 1; b <= uint32_t(n); ++b)
        EXPECT_GE(deltaE(fill[a], fill[b]), kNeighbourDeltaE)
            << n << " wedges: " << hexColour(fill[a]) << " beside " << hexColour(fill[b]);
  }
}

TEST(Colours, DeeperRegionsAreTintsOfTheirTopLevelFill) {
  // r { a { a1 { a11, a12, a13 } }, b }: every region below a is a tint of
  // a's fill (channel by channel between it and white, short of white), and
  // siblings are visibly apart (a CIE76 difference of 2.3 is just
  // noticeable).
  Fixture f;
  uint32_t r = f.add(kNone, "r"), a = f.add(r, "a"), b = f.add(r, "b"), a1 = f.add(a, "a1");
  uint32_t a11 = f.add(a1, "a11"), a12 = f.add(a1, "a12"), a13 = f.add(a1, "a13");
  for (uint32_t n : {r, a, b, a1, a11, a12, a13}) f.box(n, 0, 0, 1, 1);
  MapData map = f.map();
  const std::vector<orv::Color> fill = branchColours(map);
  const orv::Color top = fill[a];
  EXPECT_NE(std::find(fillPalette().begin(), fillPalette().end(), top), fillPalette().end());
  for (uint32_t n : {a1, a11, a12, a13}) {
    const orv::Color c = fill[n];
    for (auto [mine, theirs] : {std::pair{c.r, top.r}, {c.g, top.g}, {c.b, top.b}}) {
      EXPECT_GE(mine, theirs) << n;
      EXPECT_LE(mine - theirs, (255 - theirs) * 3 / 4 + 1) << n << ": a tint, not white";
    }
    EXPECT_GT(deltaE(c, top), 2.3) << n;
  }
  EXPECT_GT(deltaE(fill[a11], fill[a12]), 4.0);
  EXPECT_GT(deltaE(fill[a12], fill[a13]), 4.0);
}

TEST(Colours, CieDifferenceOfKnownColours) {
  // CIELAB of sRGB primaries (D65): red (53.24, 80.09, 67.20), blue
  // (32.30, 79.19, -107.86).
  struct Pair {
    orv::Color a, b;
    double dE;
  };
  const Pair pairs[] = {{{255, 255, 255}, {0, 0, 0}, 100.0},
                        {{255, 0, 0}, {0, 0, 0}, 117.33},
                        {{255, 0, 0}, {0, 0, 255}, 176.31},
                        {{128, 128, 128}, {128, 128, 128}, 0.0},
                        {{119, 119, 119}, {0, 0, 0}, 50.03}};
  for (const Pair& p : pairs) {
    EXPECT_NEAR(deltaE(p.a, p.b), p.dE, 0.05) << hexColour(p.a) << " " << hexColour(p.b);
    EXPECT_DOUBLE_EQ(deltaE(p.a, p.b), deltaE(p.b, p.a));
  }
}

TEST(Text, NumbersAndEscapes) {
  struct Number {
    double v;
    int decimals;
    std::string text;
  };
  const Number fixed[] = {{1.5, 2, "1.5"},
                          {2.0, 7, "2"},
                          {-0.000000001, 7, "0"},
                          {-170.12345678, 7, "-170.1234568"},
                          {1e6, 2, "1000000"},
                          {0.125, 2, "0.12"},
                          {0.375, 2, "0.38"},
                          {2.5, 0, "2"},
                          {-3.5, 0, "-4"},
                          {0.05, 2, "0.05"},
                          {-0.004, 2, "0"},
                          {1e17, 1, "100000000000000000"},
                          {0.0, 3, "0"},
                          {1e-320, 9, "0"},
                          {123456.0049999, 2, "123456"},
                          {0x1.fffffffffffffp52, 1, "9007199254740991"},
                          {0x1p51 + 0.5, 0, "2251799813685248"},
                          {0x1p51 + 1.5, 0, "2251799813685250"}};
  for (const Number& c : fixed) {
    std::string s;
    appendFixed(s, c.v, c.decimals);
    EXPECT_EQ(s, c.text);
  }
  // Fixed notation is std::to_chars's, correctly rounded, trimmed.
  std::mt19937_64 random(5);
  for (int i = 0; i < 200000; ++i) {
    const int decimals = int(random() % 10);
    const double v = std::ldexp(double(int64_t(random() >> 11)) - double(1ll << 52), int(random() % 80) - 70);
    char buf[400];
    char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals).ptr;
    if (decimals) {
      while (end[-1] == '0') --end;
      if (end[-1] == '.') --end;
    }
    std::string expected(buf, end), s;
    if (expected == "-0") expected = "0";
    appendFixed(s, v, decimals);
    ASSERT_EQ(s, expected) << v << " " << decimals;
  }
  for (float v : {0.1f, 1.0f / 3, 3.4028235e38f, 1e-38f, -2.5f}) {
    std::string s;
    appendShortest(s, v);
    EXPECT_EQ(std::strtof(s.c_str(), nullptr), v) << s;
  }
  std::string xml, json;
  appendXml(xml, "a<b>&\"c\"'\x01\xc3\xa9\xe2\x82");
  EXPECT_EQ(xml, "a&lt;b&gt;&amp;&quot;c&quot;&apos;\xEF\xBF\xBD\xc3\xa9\xEF\xBF\xBD\xEF\xBF\xBD");
  appendJsonString(json, "q\"\\\n\x01\xed\xa0\x80");
  EXPECT_EQ(json, "\"q\\\"\\\\\\u000a\\u0001\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

TEST(Text, CodePointsOfEveryLength) {
  const std::vector<CodePoint> got = codePoints("a\xC3\xBC\xE6\x9D\xB1\xF0\x9F\x8C\x8D");
  const uint32_t values[] = {'a', 0xFC, 0x6771, 0x1F30D};
  const size_t begins[] = {0, 1, 3, 6}, sizes[] = {1, 2, 3, 4};
  ASSERT_EQ(got.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(got[k].value, values[k]) << k;
    EXPECT_EQ(got[k].begin, begins[k]) << k;
    EXPECT_EQ(got[k].size, sizes[k]) << k;
  }
  EXPECT_TRUE(codePoints("").empty());
}

// Every writer counts its passes over the map (the PNG its rows, drawn in
// strips) into the current work meter, each pass to its total, and writes
// the same bytes as without a meter.
TEST(Writers, CountEachPassToItsTotal) {
  class Recorder : public orv::WorkMeter {
   public:
    std::vector<std::string> pieces;  // "unit done/total" as each ended

   protected:
    void ended(const Reading& r) override {
      pieces.push_back(std::string(r.unit) + " " + std::to_string(r.done) + "/" + std::to_string(r.total));
    }
  };
  Fixture f = smallMap();
  MapData map = f.map();
  const std::vector<orv::Color> fill = branchColours(map);
  struct Case {
    const char* format;
    std::function<std::string()> write;
    std::vector<std::string> pieces;
  };
  const std::vector<Case> cases = {
      {"svg",
       [&] { return svgOf(map, fill, 400); },
       {"regions 5/5", "bands 5/5", "outlines 5/5", "labels 1/1"}},
      {"png",
       [&] { return pngImage(map, fill, 200, 96, false); },
       {"rows 104/104"}},  // the picture's height in pixels
      {"geojson", [&] { return geoJsonOf(map, GeoProjection::WebMercator); }, {"regions 5/5", "labels 5/5"}},
      {"layout", [&] { return layoutOf(map); }, {"regions 5/5"}},
  };
  for (const Case& c : cases) {
    Recorder meter;
    std::string counted;
    {
      const orv::WorkMeterScope scope(&meter);
      counted = c.write();
    }
    EXPECT_EQ(meter.pieces, c.pieces) << c.format;
    EXPECT_EQ(counted, c.write()) << c.format;
  }
}
