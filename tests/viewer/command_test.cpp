// The command writes .png and .html outputs from a real run: the PNG's
// pixels fall where the SVG and the layout JSON put the regions, --dpi
// scales it, and the page carries every node.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "host/geometry.h"
#include "tool/png_writer.h"

using nlohmann::json;

namespace {

// A folder per test: CTest runs the tests of a suite side by side.
std::string folder() {
  const std::string dir = std::string(TESSAREA_BIN_DIR) + "/../viewer-command-test/" +
                          testing::UnitTest::GetInstance()->current_test_info()->name();
  std::filesystem::create_directories(dir);
  return dir;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int runTessarea(const std::string& args) {
  const std::string cmd = "cd " + folder() + " && " + TESSAREA_BIN_DIR + "/tessarea " + args;
  return std::system(cmd.c_str());
}

// A nested tree without names, so that no label covers a region.
void writeTree() {
  std::ofstream(folder() + "/tree.json")
      << R"({"children": [{"children": [{"value": 3}, {"value": 2}, {"value": 4}]},
                          {"children": [{"value": 5}, {"value": 1}, {"value": 2}]},
                          {"value": 6}, {"value": 3}]})";
}

using Ring = std::vector<std::pair<double, double>>;

Ring ringOf(const json& points) {
  Ring ring;
  for (const json& p : points) ring.push_back({p[0].get<double>(), p[1].get<double>()});
  return ring;
}

bool inside(const Ring& r, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++)
    if ((r[i].second > y) != (r[j].second > y) &&
        x < (r[j].first - r[i].first) * (y - r[i].second) / (r[j].second - r[i].second) + r[i].first)
      in = !in;
  return in;
}

double distanceToRing(const Ring& r, double x, double y) {
  double best = 1e300;
  for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
    const double dx = r[i].first - r[j].first, dy = r[i].second - r[j].second;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((x - r[j].first) * dx + (y - r[j].second) * dy) / len2 : 0;
    t = std::max(0.0, std::min(1.0, t));
    best = std::min(best, std::hypot(x - r[j].first - t * dx, y - r[j].second - t * dy));
  }
  return best;
}

std::pair<double, double> centroid(const Ring& r) {
  double a = 0, cx = 0, cy = 0;
  for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
    const double cross = r[j].first * r[i].second - r[i].first * r[j].second;
    a += cross;
    cx += (r[j].first + r[i].first) * cross;
    cy += (r[j].second + r[i].second) * cross;
  }
  return {cx / (3 * a), cy / (3 * a)};
}

uint32_t pixel(cairo_surface_t* s, int x, int y) {
  const unsigned char* row = cairo_image_surface_get_data(s) + size_t(y) * cairo_image_surface_get_stride(s);
  uint32_t v;
  std::memcpy(&v, row + 4 * size_t(x), 4);
  return v & 0xFFFFFF;
}

}  // namespace

TEST(Command, PngPixelsFallWhereTheSvgPutsTheRegions) {
  writeTree();
  ASSERT_EQ(runTessarea("tree.json -q --all-properties -o map.png -o map.svg -o map.json --width 500"), 0);
  cairo_surface_t* png = cairo_image_surface_create_from_png((folder() + "/map.png").c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  const json layout = json::parse(slurp(folder() + "/map.json"));
  const std::string svg = slurp(folder() + "/map.svg");

  // Each region's <path id="rN" class="region" d="..." fill="#rrggbb">. Read
  // by hand: std::regex recurses per character of a path's long d.
  std::map<size_t, uint32_t> fill;
  const std::string open = "<path id=\"r", klass = "\" class=\"region\" d=\"", colour = "\" fill=\"#";
  for (size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
    const size_t id = at + open.size(), idEnd = svg.find('"', id);
    if (svg.compare(idEnd, klass.size(), klass) != 0) continue;
    const size_t dEnd = svg.find('"', idEnd + klass.size());
    if (svg.compare(dEnd, colour.size(), colour) != 0) continue;
    fill[std::stoul(svg.substr(id, idEnd - id))] =
        uint32_t(std::stoul(svg.substr(dEnd + colour.size(), 6), nullptr, 16));
  }
  orv::BoundingBox box;
  std::vector<Ring> outlines, triangles;
  for (const json& node : layout["nodes"]) {
    const json& props = node["properties"];
    outlines.push_back(props.contains("viewPolygonCoords") ? ringOf(props["viewPolygonCoords"]) : Ring());
    for (const auto& [x, y] : outlines.back()) box.expand({float(x), float(y), 0});
    if (props.contains("viewBorderPolygon")) {
      const Ring corners = ringOf(props["viewBorderPolygon"]);
      for (size_t k = 0; k + 2 < corners.size(); k += 3)
        triangles.push_back({corners[k], corners[k + 1], corners[k + 2]});
    }
  }
  ASSERT_EQ(fill.size(), outlines.size());
  const tessarea::PictureFrame frame(box, 500);
  EXPECT_EQ(cairo_image_surface_get_width(png), 500);
  EXPECT_EQ(cairo_image_surface_get_height(png), frame.height);

  int checked = 0, leaves = 0;
  for (size_t n = 0; n < outlines.size(); ++n) {
    if (!layout["nodes"][n]["leaf"].get<bool>() || outlines[n].size() < 3) continue;
    ++leaves;
    const auto [x, y] = centroid(outlines[n]);
    // Only where the centroid is well inside its region and off every band.
    if (!inside(outlines[n], x, y) || distanceToRing(outlines[n], x, y) * frame.scale < 4) continue;
    bool onBand = false;
    for (const Ring& t : triangles)
      onBand = onBand || inside(t, x, y) || distanceToRing(t, x, y) * frame.scale < 2;
    if (onBand) continue;
    ++checked;
    EXPECT_EQ(pixel(png, int(frame.x(float(x))), int(frame.y(float(y)))), fill[n]) << "leaf " << n;
  }
  EXPECT_GE(2 * checked, leaves) << "too few leaf centroids away from borders to compare";
  cairo_surface_destroy(png);
}

TEST(Command, DpiScalesThePngAndTheHtmlCarriesEveryNode) {
  writeTree();
  ASSERT_EQ(runTessarea("tree.json -q -o map.png -o map.html --width 300 --dpi 192"), 0);
  cairo_surface_t* png = cairo_image_surface_create_from_png((folder() + "/map.png").c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(png), 600);
  cairo_surface_destroy(png);
  const std::string html = slurp(folder() + "/map.html");
  const std::string open = "id=\"tessarea-map\">";
  const size_t from = html.find(open) + open.size();
  const json data = json::parse(html.substr(from, html.find("</script>", from) - from));
  EXPECT_EQ(data["count"], 11);
  EXPECT_EQ(data["width"], 300);
}

TEST(Command, PngToStandardOutputNeedsNothingElse) {
  writeTree();
  ASSERT_EQ(runTessarea("tree.json -q -o - --to png > out.png"), 0);
  EXPECT_EQ(slurp(folder() + "/out.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
}
