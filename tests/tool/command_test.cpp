// The tessarea command end to end: the real executable with the real
// plugin loaded, on the examples and on inputs made here.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "host/geometry.h"
#include "tool/colours.h"
#include "xml_check.h"

namespace fs = std::filesystem;

namespace {

const std::string kTool = std::string(TESSAREA_BIN_DIR) + "/tessarea";
const fs::path kExamples = fs::path(TESSAREA_SOURCE_DIR) / "examples";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Result {
  int status;
  std::string out, err;
};

// A fresh folder per test.
class Command : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() /
          ("tessarea_cmd_" + std::string(info->name()) + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs `sh -c "<prefix> tessarea <args>"` in `dir`, capturing both streams.
  Result run(const std::string& args, const std::string& prefix = "") {
    const fs::path out = dir / ".stdout", err = dir / ".stderr";
    std::string cmd = "cd '" + dir.string() + "' && " + prefix + kTool + " " + args + " >'" + out.string() +
                      "' 2>'" + err.string() + "'";
    int raw = std::system(cmd.c_str());
    Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    fs::remove(out);
    fs::remove(err);
    return r;
  }
  fs::path dir;
};

size_t regionCount(const std::string& svg) {
  std::string why;
  std::vector<XmlElement> elements;
  EXPECT_TRUE(checkXml(svg, why, &elements)) << why;
  size_t n = 0;
  for (const auto& e : elements)
    n += e.name == "path" && e.attributes.count("class") && e.attributes.at("class") == "region";
  return n;
}

double shoelace(const nlohmann::json& ring) {
  double a = 0;
  for (size_t i = 0; i + 1 < ring.size(); ++i)
    a += ring[i][0].get<double>() * ring[i + 1][1].get<double>() -
         ring[i + 1][0].get<double>() * ring[i][1].get<double>();
  return a / 2;
}

// What every finished map must show, from its three outputs: one SVG
// region per node, GeoJSON rings closed, counter-clockwise and in range,
// and the raw GeoJSON rings equal to the layout JSON's polygons reversed.
// An empty `geo` skips the longitude and latitude output.
void expectConsistentMap(const fs::path& svg, const fs::path& geo, const fs::path& rawGeo,
                         const fs::path& layout) {
  nlohmann::json nodes = nlohmann::json::parse(slurp(layout))["nodes"];
  ASSERT_FALSE(nodes.empty());
  EXPECT_EQ(regionCount(slurp(svg)), nodes.size());
  nlohmann::json features =
      geo.empty() ? nlohmann::json::array() : nlohmann::json::parse(slurp(geo))["features"];
  nlohmann::json rawFeatures = nlohmann::json::parse(slurp(rawGeo))["features"];
  size_t polygons = 0;
  for (size_t i = 0; i < features.size(); ++i) {
    const auto& g = features[i]["geometry"];
    if (g.is_null() || g["type"] != "Polygon") continue;
    ++polygons;
    const auto& ring = g["coordinates"][0];
    EXPECT_EQ(ring.front(), ring.back());
    EXPECT_GT(shoelace(ring), 0);
    for (const auto& p : ring) {
      EXPECT_LE(std::fabs(p[0].get<double>()), 170.0);
      EXPECT_LE(std::fabs(p[1].get<double>()), 85.0511) << "within the Web Mercator square";
    }
  }
  EXPECT_TRUE(geo.empty() || polygons > 0);
  // Node features come first, in pre-order; find each node's polygon in the layout by id.
  std::map<std::string, nlohmann::json> byId;
  for (const auto& n : nodes) byId[n["id"].dump()] = n["outline"];
  for (const auto& f : rawFeatures) {
    if (!f.contains("id") || f["geometry"].is_null()) continue;
    const auto& ring = f["geometry"]["coordinates"][0];
    const auto& poly = byId.at(f["id"].dump());
    ASSERT_EQ(ring.size(), poly.size() + 1) << f["id"];
    for (size_t k = 0; k < poly.size(); ++k) {
      EXPECT_EQ(float(ring[poly.size() - 1 - k][0].get<double>()), float(poly[k][0].get<double>()));
      EXPECT_EQ(float(ring[poly.size() - 1 - k][1].get<double>()), float(poly[k][1].get<double>()));
    }
  }
}

}  // namespace

TEST_F(Command, EveryExampleMakesAConsistentMap) {
  struct Case {
    const char* file;
    const char* reading;
  };
  const Case cases[] = {{"solar.json", "as nested JSON (from its extension)"},
                        {"team.json", "as a flat JSON list (from its extension)"},
                        {"project.ncdu.json", "as an ncdu export (from its extension)"},
                        {"budget.csv", "as CSV (from its extension)"},
                        {"project.csv", "as CSV (from its extension)"},
                        {"home.du", "as du output (from its extension)"},
                        {"primates.nwk", "as Newick (from its extension)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Result r = run((kExamples / c.file).string() + " -o m.svg -o m.geojson -o m.json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(c.reading), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("wrote m.svg, m.geojson, m.json in "), std::string::npos) << r.err;
    EXPECT_EQ(run((kExamples / c.file).string() + " -o raw.geojson --geo-raw --quiet").status, 0);
    expectConsistentMap(dir / "m.svg", dir / "m.geojson", dir / "raw.geojson", dir / "m.json");
  }
}

namespace {

// The extent of every Polygon feature's ring, by id, and of all of them
// (id "") after `project` maps each position.
template <typename Project>
std::map<std::string, orv::BoundingBox> extents(const nlohmann::json& geo, Project project) {
  std::map<std::string, orv::BoundingBox> box;
  for (const auto& f : geo["features"]) {
    if (!f.contains("id") || f["geometry"].is_null()) continue;
    for (const auto& p : f["geometry"]["coordinates"][0]) {
      const auto [x, y] = project(p[0].get<double>(), p[1].get<double>());
      box[f["id"].dump()].expand({float(x), float(y), 0});
      box[""].expand({float(x), float(y), 0});
    }
  }
  return box;
}
double aspect(const orv::BoundingBox& b) { return (double(b.max.x) - b.min.x) / (double(b.max.y) - b.min.y); }

}  // namespace

// Web maps (Leaflet, OpenLayers, Mapbox) project longitude and latitude
// through Web Mercator: seen so, the default GeoJSON keeps the layout's
// aspect, over the whole map and region by region, while --geo-linear keeps
// it only where longitude and latitude are drawn as they are.
TEST_F(Command, GeoJsonShowsTheLayoutUndistortedInWebMercator) {
  auto mercator = [](double lon, double lat) {
    const double r = 3.14159265358979323846 / 180;
    return std::pair<double, double>{lon, std::log(std::tan(3.14159265358979323846 / 4 + lat * r / 2)) / r};
  };
  auto plain = [](double x, double y) { return std::pair<double, double>{x, y}; };
  for (const char* file : {"solar.json", "budget.csv", "primates.nwk"}) {
    SCOPED_TRACE(file);
    const std::string input = (kExamples / file).string();
    ASSERT_EQ(run(input + " -q -o web.geojson").status, 0);
    ASSERT_EQ(run(input + " -q --geo-linear -o linear.geojson").status, 0);
    ASSERT_EQ(run(input + " -q --geo-raw -o raw.geojson").status, 0);
    const auto raw = extents(nlohmann::json::parse(slurp(dir / "raw.geojson")), plain);
    const auto web = extents(nlohmann::json::parse(slurp(dir / "web.geojson")), mercator);
    const nlohmann::json linearDoc = nlohmann::json::parse(slurp(dir / "linear.geojson"));
    const auto linear = extents(linearDoc, plain);
    const auto linearSeenOnTheWeb = extents(linearDoc, mercator);
    ASSERT_EQ(web.size(), raw.size());
    EXPECT_NEAR(aspect(web.at("")) / aspect(raw.at("")), 1, 0.01);
    EXPECT_NEAR(aspect(linear.at("")) / aspect(raw.at("")), 1, 0.01);
    EXPECT_GT(std::fabs(aspect(linearSeenOnTheWeb.at("")) / aspect(raw.at("")) - 1), 0.05)
        << "a linear latitude is stretched on a web map";
    // Regions at least a tenth of the map across, so that rounding to 7
    // decimals stays far below 1%.
    const double across = double(raw.at("").max.x) - raw.at("").min.x;
    for (const auto& [id, box] : raw)
      if (double(box.max.x) - box.min.x > across / 10 && double(box.max.y) - box.min.y > across / 10) {
        EXPECT_NEAR(aspect(web.at(id)) / aspect(box), 1, 0.01) << id;
      }
  }
  EXPECT_EQ(run((kExamples / "solar.json").string() + " -q --geo-raw --geo-linear -o m.geojson").status, 2);
}

// The layout JSON holds by default what a reader draws, a twentieth of the
// every-property form or less; that form adds the catalogue, glyph data
// included, to the same members. Whether the run made the glyph data does
// not change any picture.
TEST_F(Command, LayoutJsonIsLeanUnlessEveryPropertyIsAsked) {
  const std::string input = (kExamples / "budget.csv").string();
  ASSERT_EQ(run(input + " -q -o lean.json -o lean.svg -o lean.html -o lean.geojson").status, 0);
  ASSERT_EQ(run(input + " -q --all-properties -o all.json -o all.svg -o all.html -o all.geojson").status, 0);
  const std::string lean = slurp(dir / "lean.json"), all = slurp(dir / "all.json");
  EXPECT_LE(lean.size() * 20, all.size()) << lean.size() << " bytes against " << all.size();
  nlohmann::json leanNodes = nlohmann::json::parse(lean)["nodes"],
                 allNodes = nlohmann::json::parse(all)["nodes"];
  ASSERT_EQ(leanNodes.size(), allNodes.size());
  size_t glyphs = 0;
  for (size_t n = 0; n < allNodes.size(); ++n) {
    glyphs += allNodes[n]["properties"].contains("viewBorderPolygonCenterLine");
    allNodes[n].erase("properties");
    EXPECT_EQ(leanNodes[n], allNodes[n]);
    for (const char* key : {"outline", "band", "label", "labelSize", "centroid", "area", "colour"})
      EXPECT_TRUE(leanNodes[n].contains(key)) << key << " of " << leanNodes[n]["id"];
  }
  EXPECT_GT(glyphs, 0u);
  for (const char* ext : {".svg", ".html", ".geojson"})
    EXPECT_EQ(slurp(dir / (std::string("lean") + ext)), slurp(dir / (std::string("all") + ext))) << ext;
}

TEST_F(Command, FiveThousandLeavesOfAPathListing) {
  std::ofstream csv(dir / "paths.csv");
  csv << "path\n";
  for (unsigned i = 0; i < 5000; ++i)
    csv << "r/" << i % 7 << "/" << i % 53 << "/" << i % 211 << "/f" << i << "\n";
  csv.close();
  // Equal weights fill the cell budget by default (160,000 cells, 32 a
  // leaf); two cells a leaf keep this check of the outputs quick.
  Result r = run("paths.csv -o m.svg -o raw.geojson --geo-raw -o m.json --discretisation 2");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("5000 leaves"), std::string::npos) << r.err;
  expectConsistentMap(dir / "m.svg", "", dir / "raw.geojson", dir / "m.json");
}

TEST_F(Command, TheSameInputGivesTheSameBytes) {
  for (int i = 0; i < 2; ++i) {
    fs::create_directories(dir / std::to_string(i));
    const std::string o = std::to_string(i) + "/m";
    ASSERT_EQ(run((kExamples / "budget.csv").string() + " -o " + o + ".svg -o " + o + ".geojson -o " + o +
                  ".json -q")
                  .status,
              0);
  }
  for (const char* ext : {".svg", ".geojson", ".json"})
    EXPECT_EQ(slurp(dir / "0" / (std::string("m") + ext)), slurp(dir / "1" / (std::string("m") + ext)))
        << ext;
}

TEST_F(Command, DuFromAPipeAndAFolderOfOurOwn) {
  fs::create_directories(dir / "tree/sub/deeper");
  std::ofstream(dir / "tree/a.bin") << std::string(3000, 'a');
  std::ofstream(dir / "tree/sub/b.bin") << std::string(1000, 'b');
  std::ofstream(dir / "tree/sub/deeper/c.bin") << std::string(500, 'c');
  fs::create_symlink(dir / "tree/a.bin", dir / "tree/link-to-a");
  fs::create_directory_symlink(dir / "tree/sub", dir / "tree/link-to-sub");

  Result piped = run("- -o du.json", "du -ab tree | ");
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_NE(piped.err.find("reading standard input as du output (from its content)"), std::string::npos)
      << piped.err;
  Result folder = run("tree -o dir.json");
  ASSERT_EQ(folder.status, 0) << folder.err;
  EXPECT_NE(folder.err.find("as a folder"), std::string::npos);

  // Both see the same files with their apparent sizes; the folder walk
  // follows no link.
  std::map<std::string, double> fromDir, fromDu;
  const nlohmann::json dirNodes = nlohmann::json::parse(slurp(dir / "dir.json"))["nodes"];
  const nlohmann::json duNodes = nlohmann::json::parse(slurp(dir / "du.json"))["nodes"];
  for (const auto& n : dirNodes)
    if (n["leaf"].get<bool>()) fromDir[n["name"].get<std::string>()] = n["weight"].get<double>();
  for (const auto& n : duNodes)
    if (n["leaf"].get<bool>() && n["name"] != "link-to-a" && n["name"] != "link-to-sub")
      fromDu[n["name"].get<std::string>()] = n["weight"].get<double>();
  const std::map<std::string, double> expected = {{"a.bin", 3000}, {"b.bin", 1000}, {"c.bin", 500}};
  EXPECT_EQ(fromDir, expected);
  EXPECT_EQ(fromDu, expected);
  const nlohmann::json& root = dirNodes[0];
  EXPECT_EQ(root["name"], "tree");
  EXPECT_EQ(root["weight"], 4500.0);
}

TEST_F(Command, LinksLowerTheLinkCost) {
  Result r = run((kExamples / "solar.json").string() + " --links " +
                 (kExamples / "links" / "solar.csv").string() + " -o m.svg");
  ASSERT_EQ(r.status, 0) << r.err;
  // "link cost B before ordering, A after (N links)"
  size_t at = r.err.find("link cost ");
  ASSERT_NE(at, std::string::npos) << r.err;
  char* end = nullptr;
  const double before = std::strtod(r.err.c_str() + at + 10, &end);
  ASSERT_EQ(std::string(end, 18), " before ordering, ") << r.err;
  const double after = std::strtod(end + 18, nullptr);
  EXPECT_GT(before, 0);
  EXPECT_LT(after, before);
}

TEST_F(Command, StandardOutputCarriesOnlyData) {
  Result r = run((kExamples / "solar.json").string() + " -o - --to geojson --verbose");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["type"], "FeatureCollection");
  EXPECT_NE(r.err.find("Generate layout ... [completed]"), std::string::npos)
      << "--verbose shows the plugin's stages";
  Result quiet = run((kExamples / "solar.json").string() + " -o - --to svg --quiet");
  ASSERT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(regionCount(quiet.out), 16u);
}

TEST_F(Command, WithoutOutputItWritesTheSvgHereAndSaysSo) {
  Result r = run((kExamples / "primates.nwk").string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("no -o given: writing primates.svg here"), std::string::npos) << r.err;
  EXPECT_EQ(regionCount(slurp(dir / "primates.svg")), 14u);
}

TEST_F(Command, DepthColoursComeFromThePluginsPalette) {
  Result r = run((kExamples / "solar.json").string() + " --colour depth -o m.svg");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = slurp(dir / "m.svg");
  for (const char* hex : {"#9bff9b", "#ff9b9b", "#ffd437", "#9ba2ff"})
    EXPECT_NE(svg.find(std::string("fill=\"") + hex + "\" fill-opacity=\"0.667\""), std::string::npos) << hex;
}

TEST_F(Command, TouchingTopLevelRegionsOfAScanHaveDistinctFills) {
  // A folder scan with 400 top-level folders of two to four files each.
  std::ofstream du(dir / "scan.du");
  for (unsigned d = 0; d < 400; ++d)
    for (unsigned f = 0; f < 2 + d % 3; ++f)
      du << 1000 + (d * 7919 + f * 104729) % 5000 << "\tscan/d" << d << "/f" << f << "\n";
  du.close();
  Result r = run("scan.du -o m.svg --discretisation 3");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string why;
  std::vector<XmlElement> elements;
  ASSERT_TRUE(checkXml(slurp(dir / "m.svg"), why, &elements)) << why;
  // Top-level regions: those whose title names the root as their parent.
  // Their outline points, as printed: neighbours print shared points alike.
  std::vector<orv::Color> fill;
  std::map<std::string, std::vector<size_t>> regionsAt;
  for (size_t i = 0; i + 1 < elements.size(); ++i) {
    const XmlElement& e = elements[i];
    if (e.name != "path" || !e.attributes.count("class") || e.attributes.at("class") != "region") continue;
    if (elements[i + 1].text.find("% of scan)") == std::string::npos) continue;
    const std::string& hex = e.attributes.at("fill");
    const unsigned long v = std::stoul(hex.substr(1), nullptr, 16);
    const size_t k = fill.size();
    fill.push_back(orv::Color(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)));
    const std::string& d = e.attributes.at("d");
    std::vector<std::string> points;
    for (size_t a = 0; a < d.size();) {
      size_t b = d.find_first_of("MLZ", a + 1);
      if (b == std::string::npos) b = d.size();
      if (d[a] != 'Z') points.push_back(d.substr(a + 1, b - a - 1));
      a = b;
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    for (const std::string& p : points) regionsAt[p].push_back(k);
  }
  ASSERT_EQ(fill.size(), 400u);
  std::set<std::pair<size_t, size_t>> touching;
  for (const auto& [point, regions] : regionsAt)
    for (size_t a = 0; a < regions.size(); ++a)
      for (size_t b = a + 1; b < regions.size(); ++b) touching.insert({regions[a], regions[b]});
  EXPECT_GT(touching.size(), 400u) << "the regions should form a map, not islands";
  for (auto [a, b] : touching) {
    EXPECT_GE(tessarea::deltaE(fill[a], fill[b]), tessarea::kNeighbourDeltaE)
        << tessarea::hexColour(fill[a]) << " beside " << tessarea::hexColour(fill[b]);
  }
}

TEST_F(Command, SmoothBordersOnlyInThePictures) {
  // Smoothing is on by default and changes only the SVG and PNG: the
  // geometry outputs keep the exact polygons, byte for byte.
  const std::string solar = (kExamples / "solar.json").string();
  struct Case {
    const char* flag;
    bool curves;
  } cases[] = {{"", true}, {" --smooth", true}, {" --no-smooth", false}};
  std::string geo, layout;
  for (const Case& c : cases) {
    Result r = run(solar + c.flag + " -o m.svg -o m.png -o m.geojson -o m.json");
    ASSERT_EQ(r.status, 0) << c.flag << ": " << r.err;
    std::string why;
    std::vector<XmlElement> elements;
    ASSERT_TRUE(checkXml(slurp(dir / "m.svg"), why, &elements)) << why;
    size_t curved = 0;
    for (const XmlElement& e : elements)
      if (e.name == "path" && e.attributes.count("class") && e.attributes.at("class") == "region")
        curved += e.attributes.at("d").find('Q') != std::string::npos;
    EXPECT_EQ(curved > 0, c.curves) << c.flag;
    if (geo.empty()) {
      geo = slurp(dir / "m.geojson");
      layout = slurp(dir / "m.json");
    }
    EXPECT_EQ(slurp(dir / "m.geojson"), geo) << c.flag;
    EXPECT_EQ(slurp(dir / "m.json"), layout) << c.flag;
  }
}

TEST_F(Command, ExitStatusForEachKindOfFailure) {
  const std::string solar = (kExamples / "solar.json").string();
  const std::string invalid = (fs::path(TESSAREA_SOURCE_DIR) / "tests/tool/invalid/cycle.json").string();
  struct Case {
    std::string args;
    int status;
    const char* message;
  };
  // 12,000 leaves weighted 0 .. 11,999 at 1,000 cells for the heaviest: about
  // six million cells, more than the plugin places.
  std::ofstream big(dir / "big.csv");
  big << "path,size\n";
  for (int i = 0; i < 12000; ++i) big << "r/" << i % 10 << "/f" << i << "," << i << "\n";
  big.close();
  const Case cases[] = {
      {invalid + " -o m.svg", 1, "not a tree: \"a\" is not below the root"},
      {"big.csv --discretisation 1000 -o m.svg", 1,
       "needs more cells than the plugin can place; lower --discretisation"},
      {solar + " --weight mass -o m.svg", 1, "no node has the field \"mass\""},
      {"", 2, "an INPUT is needed"},
      {solar + " --bogus", 2, "--bogus"},
      {solar + " -o m.bmp", 2, "cannot tell the format of the output \"m.bmp\""},
      {solar + " -o -", 2, "-o - (standard output) needs --to"},
      {solar + " --colour purple", 2, "--colour takes branch, depth or none"},
      {solar + " --from xml", 2, "--from takes json, csv"},
      {solar + " --discretisation 0", 2, "--discretisation"},
      {solar + " --weighting linear", 2, "--weighting takes proportional or affine, not \"linear\""},
      {solar + " --min-cells 0", 2, "--min-cells"},
      {solar + " --min-cells many", 2, "--min-cells"},
      {solar + " --from dir", 2, "--from dir needs a folder"},
      {"missing.json", 3, "cannot read missing.json: No such file or directory"},
      {solar + " -o no/such/folder/m.svg", 3, "cannot write no/such/folder/m.svg"},
      {solar + " --links missing.csv", 3, "cannot read missing.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(Command, AFailedRunLeavesTheOldFileAndNoTemporaryOne) {
  std::ofstream(dir / "m.svg") << "the good old map";
  fs::permissions(dir / "m.svg", fs::perms(0640));
  Result bad =
      run((fs::path(TESSAREA_SOURCE_DIR) / "tests/tool/invalid/missing_comma.json").string() + " -o m.svg");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(slurp(dir / "m.svg"), "the good old map");
  Result good = run((kExamples / "team.json").string() + " -o m.svg -q");
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(regionCount(slurp(dir / "m.svg")), 8u);
  EXPECT_EQ(fs::status(dir / "m.svg").permissions() & fs::perms::all, fs::perms(0640))
      << "permissions are kept";
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().rfind(".m.svg", 0), std::string::npos) << e.path();
}

// A path table with a chain (src/main/java): merged by default, with the
// merged ids in both JSON outputs and the whole path in the SVG title;
// --keep-chains draws every level; a tree without chains is the same
// either way.
TEST_F(Command, ChainsAreMergedUnlessKept) {
  std::ofstream(dir / "src.csv")
      << "path,value\nsrc/main/java/A.java,3\nsrc/main/java/B.java,1\nsrc/README.md,4\n";
  Result merged = run("src.csv -o m.json -o m.geojson -o m.svg");
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_NE(merged.err.find("merged 1 single-child chain, 1 node fewer (--keep-chains keeps them)"),
            std::string::npos)
      << merged.err;
  const nlohmann::json chain = {"src/main", "src/main/java"};
  const nlohmann::json nodes = nlohmann::json::parse(slurp(dir / "m.json"))["nodes"];
  ASSERT_EQ(nodes.size(), 5u);
  std::map<std::string, int> innerChildren, children;
  for (const auto& n : nodes) {
    const bool isChain = n["id"] == "src/main/java";
    EXPECT_EQ(n.contains("chain"), isChain) << n["id"];
    if (isChain) {
      EXPECT_EQ(n["name"], "main/java");
      EXPECT_EQ(n["chain"], chain);
      EXPECT_EQ(n["weight"], 4.0);
    }
    if (n["parent"].is_null()) continue;
    ++children[n["parent"].dump()];
    innerChildren[n["parent"].dump()] += !n["leaf"].get<bool>();
  }
  for (const auto& [parent, count] : innerChildren)
    EXPECT_FALSE(count == 1 && children[parent] == 1) << parent << " heads a chain";
  size_t carried = 0;
  const nlohmann::json geo = nlohmann::json::parse(slurp(dir / "m.geojson"));
  for (const auto& f : geo["features"])
    if (f.value("id", nlohmann::json()) == "src/main/java") carried += f["properties"]["chain"] == chain;
  EXPECT_EQ(carried, 1u);
  EXPECT_NE(slurp(dir / "m.svg").find("<title>main/java \xE2\x80\x94 weight 4 (50% of src)</title>"),
            std::string::npos);

  Result kept = run("src.csv --keep-chains -o k.json -o k.svg");
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(kept.err.find("merged"), std::string::npos) << kept.err;
  const nlohmann::json keptNodes = nlohmann::json::parse(slurp(dir / "k.json"))["nodes"];
  ASSERT_EQ(keptNodes.size(), 6u);
  std::map<std::string, std::string> names;
  for (const auto& n : keptNodes) {
    EXPECT_FALSE(n.contains("chain"));
    names[n["id"].get<std::string>()] = n["name"].get<std::string>();
  }
  EXPECT_EQ(names["src/main"] + "/" + names["src/main/java"], "main/java") << "the chain is the kept nodes";
  EXPECT_NE(slurp(dir / "k.svg").find("<title>java \xE2\x80\x94 weight 4 (100% of main)</title>"),
            std::string::npos);

  // A tree without chains: the same bytes with and without --keep-chains.
  const std::string solar = (kExamples / "solar.json").string();
  ASSERT_EQ(run(solar + " -q -o s.svg -o s.json -o s.geojson -o s.html").status, 0);
  ASSERT_EQ(run(solar + " -q --keep-chains -o t.svg -o t.json -o t.geojson -o t.html").status, 0);
  for (const char* ext : {".svg", ".json", ".geojson", ".html"})
    EXPECT_EQ(slurp(dir / (std::string("s") + ext)), slurp(dir / (std::string("t") + ext))) << ext;
}

// Beyond --max-leaves the lightest leaves of a parent are drawn as one
// "(k more)" leaf, and every output still names each of them.
TEST_F(Command, LightestLeavesAreGroupedBeyondMaxLeaves) {
  std::ofstream(dir / "g.csv") << "path,value\nd/a,1\nd/b,2\nd/c,30\nd/e,40\nf,50\n";
  Result grouped = run("g.csv --max-leaves 4 -o g.json -o g.geojson -o g.svg -o g.html");
  ASSERT_EQ(grouped.status, 0) << grouped.err;
  EXPECT_NE(grouped.err.find(
                "grouped the lightest leaves: 5 leaves drawn as 4 (--max-leaves 4; 0 draws every leaf)"),
            std::string::npos)
      << grouped.err;
  const nlohmann::json members = {{{"id", "d/a"}, {"name", "a"}, {"weight", 1.0}},
                                  {{"id", "d/b"}, {"name", "b"}, {"weight", 2.0}}};
  size_t groups = 0;
  const nlohmann::json nodes = nlohmann::json::parse(slurp(dir / "g.json"))["nodes"];
  for (const auto& n : nodes)
    if (n.contains("grouped")) {
      ++groups;
      EXPECT_EQ(n["name"], "(2 more)");
      EXPECT_EQ(n["weight"], 3.0);
      EXPECT_EQ(n["grouped"], members);
    }
  EXPECT_EQ(groups, 1u);
  size_t carried = 0;
  const nlohmann::json features = nlohmann::json::parse(slurp(dir / "g.geojson"))["features"];
  for (const auto& f : features) carried += f["properties"].value("grouped", nlohmann::json()) == members;
  EXPECT_EQ(carried, 1u);
  EXPECT_NE(slurp(dir / "g.svg").find("<title>(2 more) \xE2\x80\x94 weight 3 (4.1% of d): a, b</title>"),
            std::string::npos);
  EXPECT_NE(slurp(dir / "g.html").find("\"grouped\":{\""), std::string::npos);

  Result all = run("g.csv --max-leaves 0 -o a.json");
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.err.find("grouped"), std::string::npos) << all.err;
  EXPECT_EQ(nlohmann::json::parse(slurp(dir / "a.json"))["nodes"].size(), 7u);
}

TEST_F(Command, ByDefaultCellsFollowWeightAndTheDiscretisationIsSaid) {
  // The six leaves whose areas once strayed from their weights (q at 20 was
  // drawn 1/28 the size of r at 35): weighted proportionally, the heavier of
  // two leaves whose weights differ by 1.5 times or more is drawn larger.
  std::ofstream(dir / "six.csv") << "path,value\nA/x,30\nA/y,25\nA/z,22\nB/p,40\nB/q,20\nB/r,35\n";
  auto leafAreas = [&](const std::string& args, std::string& err) {
    Result r = run("six.csv -o m.json " + args);
    EXPECT_EQ(r.status, 0) << r.err;
    err = r.err;
    std::vector<std::pair<double, double>> weightAndArea;
    const nlohmann::json layout = nlohmann::json::parse(slurp(dir / "m.json"));
    for (const auto& n : layout["nodes"])
      if (n["leaf"].get<bool>())
        weightAndArea.push_back({n["weight"].get<double>(), n["area"].get<double>()});
    return weightAndArea;
  };
  std::string err;
  const auto proportional = leafAreas("", err);
  ASSERT_EQ(proportional.size(), 6u);
  EXPECT_NE(err.find("tessarea: discretisation 100: 431 cells (budget 160000)"), std::string::npos) << err;
  for (const auto& a : proportional)
    for (const auto& b : proportional)
      if (a.first >= 1.5 * b.first) {
        EXPECT_GT(a.second, b.second) << a.first << " against " << b.first;
      }
  // The affine rule, the plugin's own default, gives q one cell.
  const auto affine = leafAreas("--weighting affine", err);
  ASSERT_EQ(affine.size(), 6u);
  auto areaOf = [&](double weight) {
    for (const auto& a : affine)
      if (a.first == weight) return a.second;
    return 0.0;
  };
  EXPECT_LT(areaOf(20) * 4, areaOf(35)) << "affine: the lightest leaf stays one cell";
  // A given discretisation is used as it is, and not announced.
  leafAreas("--discretisation 30", err);
  EXPECT_EQ(err.find("tessarea: discretisation"), std::string::npos) << err;
}

// A NEXUS file of five trees, whose extension .tre Newick files use too: the
// header tells, the first tree by default, another by name or by number,
// its leaves named through the TRANSLATE table.
TEST_F(Command, NexusTreesAreChosenByNameOrNumber) {
  const std::string garli =
      (fs::path(TESSAREA_SOURCE_DIR) / "tests/tool/valid/garli_mkv.best.all.tre").string();
  Result first = run(garli + " -o first.json --keep-chains");
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.err.find("as NEXUS, the tree \"rep1\" (1 of 5) (from its #NEXUS header)"),
            std::string::npos)
      << first.err;
  for (const char* choice : {"rep3BEST", "3"}) {
    SCOPED_TRACE(choice);
    Result r = run(garli + " --tree " + choice + " -o third.json -q --keep-chains");
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json nodes = nlohmann::json::parse(slurp(dir / "third.json"))["nodes"];
    EXPECT_EQ(nodes[0]["name"], "rep3BEST");
    size_t leaves = 0, named = 0;
    for (const auto& n : nodes) {
      leaves += n["leaf"].get<bool>();
      named += n["name"] == "Aphidius rhopalosiphi";
    }
    EXPECT_EQ(leaves, 30u);
    EXPECT_EQ(named, 1u);
  }
  EXPECT_NE(slurp(dir / "first.json"), slurp(dir / "third.json"));
}

// Off a terminal the progress is one line per step, numbered k of N, with
// reading and writing among them. The plugin's stage lines and notes are
// no part of it: --verbose shows them, --log keeps them byte for byte.
TEST_F(Command, ProgressIsOneLinePerStepAndThePluginSpeaksOnlyToItsLog) {
  const std::string solar = (kExamples / "solar.json").string();
  Result plain = run(solar + " -o m.svg -o m.json");
  ASSERT_EQ(plain.status, 0) << plain.err;
  std::vector<std::string> steps;
  std::istringstream lines(plain.err);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.rfind("tessarea: ", 0), 0u) << "a line of the command's own: " << line;
    if (line.rfind("tessarea: [", 0) == 0) steps.push_back(line.substr(10, line.find(']') - 9));
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"[1/4]", "[2/4]", "[3/4]", "[4/4]"})) << plain.err;
  for (const char* step :
       {"] reading ", "] laying out 11 leaves (", "] writing m.svg (", "] writing m.json ("})
    EXPECT_NE(plain.err.find(step), std::string::npos) << step << "\n" << plain.err;
  EXPECT_NE(plain.err.find("tessarea: 16 nodes, 11 leaves, wrote m.svg, m.json in "), std::string::npos);

  Result logged = run(solar + " -o m.svg --verbose --log plugin.log");
  ASSERT_EQ(logged.status, 0) << logged.err;
  const std::string log = slurp(dir / "plugin.log");
  EXPECT_EQ(log.rfind("Generate Oracle level :3 ... [completed]\n", 0), 0u) << log;
  EXPECT_NE(log.find("barycenter layout : [completed]\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("tessarea: "), std::string::npos) << log;
  // --verbose shows the very bytes the log keeps, between the command's lines.
  std::string shown;
  std::istringstream verbose(logged.err);
  for (std::string line; std::getline(verbose, line);)
    if (line.rfind("tessarea: ", 0) != 0) shown += line + "\n";
  EXPECT_EQ(shown, log);

  Result quiet = run(solar + " -o m.svg -q --log quiet.log");
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(slurp(dir / "quiet.log"), log) << "--quiet leaves the log as it is";
}
