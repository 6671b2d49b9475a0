// Label placement on hand-made candidates with a fixed font (every glyph
// half an em wide, cells one em high): priority, sliding, shrinking and
// leaving out, each a row of one table; and on a block of regions, that no
// two placed labels overlap and none leaves its region.
#include "tool/labelplace.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tessarea;

namespace {

GlyphMetrics halfEmFont() {
  GlyphMetrics m;
  m.ascent = 0.7;
  m.descent = 0.3;
  m.fallback = 0.5;
  return m;
}

// A region over the box (x0, y0)-(x1, y1) with a horizontal path through the
// middle of it from x0 + inset to x1 - inset.
LabelCandidate region(uint32_t node, uint32_t depth, double x0, double y0, double x1, double y1, double maxPx,
                      const std::string& text = "ABCD", double inset = 5) {
  LabelCandidate c;
  c.node = node;
  c.depth = depth;
  c.maxPx = maxPx;
  c.text = text;
  c.area = (x1 - x0) * (y1 - y0);
  c.outline = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  c.path = {{x0 + inset, (y0 + y1) / 2}, {x1 - inset, (y0 + y1) / 2}};
  return c;
}

struct Expected {
  uint32_t node;
  double fontPx, offset;
};

struct Case {
  const char* what;
  std::vector<LabelCandidate> candidates;
  std::vector<Expected> placed;  // in placement order
};

}  // namespace

TEST(LabelPlacement, FollowsItsRules) {
  // "ABCD" is 2 em long: at 20 px it takes 40 px of its path, which keeps
  // 5 px from either side of its region.
  const double k2 = kShrink * kShrink;
  LabelCandidate group = region(1, 1, 0, 0, 200, 200, 100, "AB");
  group.group = true;
  const std::vector<Case> cases = {
      {"shallower first, whatever the order or the id",
       {region(0, 2, 0, 0, 50, 40, 20), region(1, 1, 0, 0, 50, 40, 20)},
       {{1, 20, 0}}},
      {"then the larger region",
       {region(0, 1, 0, 0, 50, 40, 20), region(1, 1, 0, 0, 50, 60, 20)},
       {{1, 20, 0}}},
      {"then the smaller id", {region(1, 1, 0, 0, 50, 40, 20), region(0, 1, 0, 0, 50, 40, 20)}, {{0, 20, 0}}},
      {"a label slides along its path, nearer the middle first",
       {region(0, 1, 0, 0, 200, 40, 20), region(1, 2, 0, 0, 200, 40, 20)},
       {{0, 20, 75}, {1, 20, 18.75}}},
      {"the size is no larger than the path holds along its length",
       {region(0, 1, 0, 0, 50, 100, 100)},
       {{0, 20, 0}}},
      {"a label too high for its region shrinks until it fits",
       {region(0, 1, 0, 12, 100, 28, 20)},
       {{0, 20 * k2, 45 - 20 * k2}}},
      {"a label that fits nowhere above the smallest size is left out", {region(0, 1, 0, 0, 100, 5, 20)}, {}},
      {"a label below the smallest size is left out", {region(0, 1, 0, 0, 20, 100, 20)}, {}},
      {"a label under one placed before is left out",
       {region(0, 1, 0, 0, 200, 40, 40, "ABCDEFGHIJ"), region(1, 2, 0, 0, 200, 40, 40, "AB", 80)},
       {{0, 38, 0}}},
      {"glyph boxes stay inside the outline where the path leaves it",
       {region(0, 1, 0, 0, 50, 40, 30, "ABCD", -10)},
       {{0, 30 * k2, (70 - 60 * k2) / 2}}},
      {"a group label is letter-spaced", {group}, {{1, 100, (190 - (2 * 0.5 + kGroupSpacing) * 100) / 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<PlacedLabel> got = placeLabels(c.candidates, halfEmFont());
    ASSERT_EQ(got.size(), c.placed.size());
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].node, c.placed[k].node);
      EXPECT_NEAR(got[k].fontPx, c.placed[k].fontPx, 1e-9);
      EXPECT_NEAR(got[k].offset, c.placed[k].offset, 1e-9);
      EXPECT_EQ(got[k].glyphs.size(), got[k].text.size());
    }
  }
}

TEST(LabelPlacement, TheGlyphsOfABentPathFollowIt) {
  // Two glyphs, one on each leg of a right angle turned down the page.
  LabelCandidate c = region(0, 1, -100, -100, 100, 100, 10, "AB");
  c.path = {{0, 0}, {5, 0}, {5, 5}};
  const std::vector<PlacedLabel> got = placeLabels({c}, halfEmFont());
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].glyphs.size(), 2u);
  EXPECT_EQ(got[0].glyphs[0].text, "A");
  EXPECT_NEAR(got[0].glyphs[0].x, 2.5, 1e-9);
  EXPECT_NEAR(got[0].glyphs[0].angle, 0, 1e-9);
  EXPECT_NEAR(got[0].glyphs[1].y, 2.5, 1e-9);
  EXPECT_NEAR(got[0].glyphs[1].angle, std::atan2(1.0, 0.0), 1e-9);
  EXPECT_NEAR(got[0].length, 10, 1e-9);
}

// A block of 4 groups of 25 leaves each: every label placed keeps clear of
// the others and inside its region, and every leaf without a group label
// over it keeps its name.
TEST(LabelPlacement, PlacedLabelsNeverOverlapAndStayInTheirRegions) {
  std::vector<LabelCandidate> candidates;
  uint32_t id = 0;
  for (int g = 0; g < 4; ++g) {
    const double gx = 150.0 * (g % 2), gy = 150.0 * (g / 2);
    LabelCandidate c = region(id++, 1, gx, gy, gx + 150, gy + 150, 40, "GROUP " + std::to_string(g), 5);
    c.group = true;
    candidates.push_back(c);
    for (int k = 0; k < 25; ++k) {
      const double x = gx + 30.0 * (k % 5), y = gy + 30.0 * (k / 5);
      candidates.push_back(region(id++, 2, x, y, x + 30, y + 30, 12, "leaf" + std::to_string(k)));
    }
  }
  const std::vector<PlacedLabel> got = placeLabels(candidates, halfEmFont());
  struct Rect {
    uint32_t node;
    double x0, y0, x1, y1;
  };
  std::vector<Rect> rects;
  for (const PlacedLabel& l : got)
    for (const PlacedGlyph& g : l.glyphs) {
      EXPECT_NEAR(g.angle, 0, 1e-12);
      rects.push_back({l.node, g.x - g.width / 2, g.y - l.fontPx / 2, g.x + g.width / 2, g.y + l.fontPx / 2});
    }
  for (const Rect& r : rects) {
    const LabelCandidate& c = candidates[r.node];
    EXPECT_TRUE(r.x0 >= c.outline[0].x && r.x1 <= c.outline[2].x && r.y0 >= c.outline[0].y &&
                r.y1 <= c.outline[2].y)
        << "a glyph of " << r.node << " leaves its region";
  }
  for (size_t i = 0; i < rects.size(); ++i)
    for (size_t j = i + 1; j < rects.size(); ++j) {
      const Rect &a = rects[i], &b = rects[j];
      EXPECT_FALSE(a.node != b.node && a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1)
          << a.node << " overlaps " << b.node;
    }
  size_t groups = 0, leaves = 0;
  for (const PlacedLabel& l : got) (l.group ? groups : leaves) += 1;
  EXPECT_EQ(groups, 4u);
  EXPECT_GE(leaves, 4u * 20) << "only the leaves under a group's name lose theirs";
}

TEST(LabelText, IsTheNameAsDrawn) {
  const struct {
    const char* name;
    bool group;
    const char* text;
  } cases[] = {
      {"  Gas \t\n giants ", false, "Gas giants"},
      {"Gas giants", true, "GAS GIANTS"},
      {"\xC3\xA9t\xC3\xA9 \xCE\xB1\xCE\xB2 \xD0\xB6\xD1\x91", true,
       "\xC3\x89T\xC3\x89 \xCE\x91\xCE\x92 \xD0\x96\xD0\x81"},
      {"\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 \xC5\x81\xC3\xB3"
       "d\xC5\xBA \xC5\x8D\xC4\xB1",
       true,
       "\xCE\x91\xCE\x98\xCE\x89\xCE\x9D\xCE\x91 \xC5\x81\xC3\x93"
       "D\xC5\xB9 \xC5\x8CI"},
      {"\xE6\x9D\xB1\xE4\xBA\xAC", true, "\xE6\x9D\xB1\xE4\xBA\xAC"},
      {"a\x01z \xff", false, "a\xEF\xBF\xBDz \xEF\xBF\xBD"},
      {" \t ", false, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(labelText(c.name, c.group), c.text) << c.name;
}
