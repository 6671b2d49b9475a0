// The page: one self-contained document whose inline map data parses back
// to the picture's geometry, colours and names, whatever the names hold.
#include "tool/html_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <nlohmann/json.hpp>

#include "maps.h"
#include "tool/colours.h"
#include "tool/png_writer.h"
#include "tool/text.h"

using namespace tessarea;
using nlohmann::json;
using viewer_maps::smallMap;

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// What a browser reads as the data element's text: from its start tag to
// the first "</script" in any case.
std::string dataText(const std::string& page) {
  const std::string open = "<script type=\"application/json\" id=\"tessarea-map\">";
  const size_t begin = page.find(open);
  EXPECT_NE(begin, std::string::npos);
  const size_t from = begin + open.size();
  return page.substr(from, lower(page).find("</script", from) - from);
}

std::string page(const MapData& map, int width = 400) {
  std::string out;
  writeHtml(map, branchColours(map), width, out);
  return out;
}

// The geometry stream read back: per node its outline, band ring and label
// path, in page pixels.
using Points = std::vector<std::pair<double, double>>;
std::vector<std::array<Points, 3>> decodeGeometry(const json& data) {
  static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string text = data["geometry"];
  std::string bytes;
  uint32_t bits = 0;
  int have = 0;
  for (char c : text) {
    if (c == '=') break;
    bits = bits << 6 | uint32_t(digits.find(c));
    if ((have += 6) >= 8) bytes += char((bits >> (have -= 8)) & 0xFF);
  }
  size_t at = 0;
  auto next = [&] {
    uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
      EXPECT_LT(at, bytes.size()) << "the stream ends inside a number";
      if (at >= bytes.size()) return v;
      const uint8_t b = uint8_t(bytes[at++]);
      v |= uint64_t(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
  };
  const double quantum = data["quantum"];
  int64_t x = 0, y = 0;
  auto step = [&](int64_t& v) {
    const uint64_t z = next();
    v += z & 1 ? -int64_t(z >> 1) - 1 : int64_t(z >> 1);
  };
  std::vector<std::array<Points, 3>> nodes(data["count"].get<size_t>());
  for (auto& lists : nodes)
    for (Points& list : lists)
      for (uint64_t k = next(); k > 0; --k) {
        step(x);
        step(y);
        list.push_back({x * quantum, y * quantum});
      }
  EXPECT_EQ(at, bytes.size()) << "bytes left after the last node";
  return nodes;
}

}  // namespace

TEST(Html, OneSelfContainedPageWhoseDataParses) {
  auto m = smallMap();
  const std::string html = page(m->map());
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(html.find("Content-Security-Policy\" content=\"default-src 'none';"), std::string::npos);
  // Nothing to fetch: no attribute names another resource.
  for (const char* ref : {" src=", " href=", "@import", "http://", "https://"})
    EXPECT_EQ(occurrences(lower(html), ref), 0u) << ref;
  const size_t style = html.find("<style>");
  EXPECT_EQ(html.substr(style, html.find("</style>") - style).find("url("), std::string::npos);
  EXPECT_EQ(occurrences(lower(html), "<script"), 2u);
  EXPECT_EQ(occurrences(lower(html), "</script"), 2u);
  EXPECT_EQ(html.find("tessarea:"), std::string::npos) << "a template marker was left in the page";
  const json data = json::parse(dataText(html));
  EXPECT_EQ(data["format"], "tessarea-viewer");
  EXPECT_EQ(data["count"], 5);
  EXPECT_EQ(data["width"], 400);
  EXPECT_EQ(data["height"], 208);
  EXPECT_EQ(data["names"], json({"root", "A", "A1", "A2", "B"}));
  EXPECT_EQ(data["parent"], json({-1, 0, 1, 1, 0}));
  EXPECT_EQ(data["preorder"], json({0, 1, 2, 3, 4}));
  EXPECT_EQ(data["weight"], json({8.0, 4.0, 1.0, 3.0, 4.0}));
}

TEST(Html, NamesStayTextEvenWhenTheyLookLikeMarkup) {
  const std::vector<std::string> hostile = {"</script><script>alert(1)</script>",
                                            "<img src=x onerror=alert(1)>",
                                            "</SCRIPT >",
                                            "<!-- <script>",
                                            "a & b \"c\" 'd' \\ \\u003c",
                                            "bad \xff\xfe bytes",
                                            "ctrl \x01 tab\t line\n end \xe2\x80\xa8"};
  for (const std::string& name : hostile) {
    auto m = smallMap();
    m->tree.name[0] = m->tree.name[4] = name;
    const std::string html = page(m->map());
    EXPECT_EQ(occurrences(lower(html), "</script"), 2u) << name;
    EXPECT_EQ(occurrences(lower(html), "<script"), 2u) << name;
    EXPECT_EQ(occurrences(html, "<img"), 0u) << name;
    const std::string text = dataText(html);
    EXPECT_EQ(text.find_first_of("<>&"), std::string::npos) << name;
    const json data = json::parse(text);
    EXPECT_EQ(data["names"][4], validUtf8(name));
    EXPECT_EQ(data["title"], validUtf8(name));
    const size_t title = html.find("<title>") + 7;
    EXPECT_EQ(html.substr(title, html.find('<', title) - title).find_first_of("<>\""), std::string::npos)
        << name;
  }
}

TEST(Html, GeometryIsThePicturesPointsInPagePixels) {
  auto m = smallMap();
  // The root's name titles the page; the map shows no label over it all.
  m->label(0, {{0.5f, 1}, {3.5f, 1}}, 0.3);
  const MapData map = m->map();
  const json data = json::parse(dataText(page(map)));
  const auto nodes = decodeGeometry(data);
  const PictureFrame frame(map.bounds(), 400);
  const double quantum = data["quantum"];
  auto expectPoints = [&](const Points& got, const std::vector<orv::Coord>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t k = 0; k < want.size(); ++k) {
      EXPECT_NEAR(got[k].first, frame.x(want[k].x), quantum) << what << " point " << k;
      EXPECT_NEAR(got[k].second, frame.y(want[k].y), quantum) << what << " point " << k;
    }
  };
  const auto* rings = m->graph->getLocalProperty<orv::CoordVectorProperty>("viewPolygonCoords2");
  for (uint32_t n = 0; n < 5; ++n) {
    expectPoints(nodes[n][0], map.outline(n), "outline of " + m->tree.name[n]);
    expectPoints(nodes[n][1], rings->getNodeValue(orv::node(n)), "band ring of " + m->tree.name[n]);
  }
  // B's label path was stored right to left; the page reads left to right.
  expectPoints(nodes[4][2], {{2.2f, 1.7f}, {3.8f, 1.7f}}, "label of B");
  EXPECT_TRUE(nodes[0][2].empty() && nodes[1][2].empty());
  // 0.25 / 0.6 map units at 96 pixels per unit.
  EXPECT_NEAR(data["label"][4].get<double>(), 40.0, 1e-3);
  EXPECT_EQ(data["label"][0], 0);
}

// The SVG leaves out labels under 6 px; the page keeps every one at its
// true size, so that zooming in makes it readable.
TEST(Html, EveryLabelKeepsItsTrueSizeHoweverSmall) {
  const struct { double size, fontPx; } cases[] = {{0.25, 40.0}, {0.03, 4.8}, {0.001, 0.16}};
  for (const auto& c : cases) {
    auto m = smallMap();
    m->label(4, {{2.2f, 1.7f}, {3.8f, 1.7f}}, c.size);
    const json data = json::parse(dataText(page(m->map())));
    EXPECT_NEAR(data["label"][4].get<double>(), c.fontPx, 1e-3) << c.size;
    EXPECT_EQ(decodeGeometry(data)[4][2].size(), 2u) << c.size;
  }
}

TEST(Html, ColoursAreTheFillsAndTheirBandShades) {
  auto m = smallMap();
  const MapData map = m->map();
  std::vector<orv::Color> fill = branchColours(map);
  fill[3].a = 128;
  std::string html;
  writeHtml(map, fill, 400, html);
  const json data = json::parse(dataText(html));
  const std::string fills = data["fill"], bands = data["band"];
  ASSERT_EQ(fills.size(), 40u);
  for (uint32_t n = 0; n < 5; ++n) {
    const char alpha[] = {"0123456789abcdef"[fill[n].a >> 4], "0123456789abcdef"[fill[n].a & 15], 0};
    EXPECT_EQ("#" + fills.substr(8 * n, 8), hexColour(fill[n]) + alpha);
    EXPECT_EQ("#" + bands.substr(8 * n, 6), hexColour(darker(fill[n])));
  }
}

TEST(Html, TheSameMapGivesTheSameBytes) {
  auto m = smallMap();
  EXPECT_EQ(page(m->map()), page(m->map()));
}

TEST(Html, PointsFarOutsideThePageStillMakeAStreamThatReadsBack) {
  auto m = smallMap();
  m->band(1, -1e30f, 0, 2, 1e30f, 0.2f);
  m->label(4, {{2.2f, 1.7f}, {3.4e38f, 1.7f}}, 0.25);
  const json data = json::parse(dataText(page(m->map())));
  const auto nodes = decodeGeometry(data);
  EXPECT_EQ(nodes[1][1].size(), 4u);
  ASSERT_EQ(nodes[4][2].size(), 2u);
  // The near end reads back exactly; the far one lies far beyond the page.
  EXPECT_NEAR(nodes[4][2][0].first, PictureFrame(m->map().bounds(), 400).x(2.2f),
              data["quantum"].get<double>());
  EXPECT_GT(nodes[4][2][1].first, 1e4 * data["width"].get<double>());
}
