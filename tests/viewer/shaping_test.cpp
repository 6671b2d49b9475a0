// The PNG's labels as a reader sees them: right-to-left names drawn right to
// left, Arabic letters joined, and left-to-right names letter by letter as
// measured one at a time; letter spacing of group labels only where the
// script takes it.
#include <gtest/gtest.h>

#include "tool/labelplace.h"

using namespace tessarea;

namespace {

// The code points of `s` one by one, UTF-8.
std::vector<std::string> letters(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
      out.emplace_back(1, s[i]);
    else
      out.back() += s[i];
  return out;
}

// `text` placed alone on a long horizontal path through a wide region.
PlacedLabel placedAlone(const std::string& text, bool group, const GlyphMetrics& metrics) {
  LabelCandidate c;
  c.group = group;
  c.maxPx = 20;
  c.text = text;
  c.area = 2000 * 200;
  c.outline = {{0, 0}, {2000, 0}, {2000, 200}, {0, 200}};
  c.path = {{10, 100}, {1990, 100}};
  std::vector<PlacedLabel> placed = placeLabels({c}, metrics);
  EXPECT_EQ(placed.size(), 1u) << text;
  return placed.empty() ? PlacedLabel() : placed[0];
}

}  // namespace

TEST(Shaping, LabelsReadInTheirScriptsDirection) {
  struct Case {
    const char* name;
    std::string text, leftToRight;  // the label, and its clusters' texts from left to right
    bool joined;                    // most letters drawn in a joined form
  };
  const Case cases[] = {
      {"Cyrillic", "Москва", "Москва", false},
      {"Latin with a ligature pair", "office", "office", false},
      {"Hebrew", "תל אביב", "ביבא לת", false},
      {"Arabic", "القاهرة", "ةرهاقلا", true},
      {"Arabic", "الزمالك", "كلامزلا", true},
      {"Latin then Hebrew", "Tel Aviv תל אביב", "Tel Aviv ביבא לת", false},
  };
  std::vector<std::string> texts;
  for (const Case& c : cases) {
    texts.push_back(c.text);
    for (const std::string& l : letters(c.text)) texts.push_back(l);
  }
  const GlyphMetrics metrics = labelFontMetrics(texts);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlacedLabel label = placedAlone(c.text, false, metrics);
    std::string seen;
    double lastX = -1;
    size_t joinedForms = 0;
    for (const PlacedGlyph& g : label.glyphs) {
      EXPECT_GT(g.x, lastX);
      lastX = g.x;
      seen += g.text;
      // One glyph per letter here; a joined letter is another glyph of its
      // font than the letter alone.
      ASSERT_EQ(g.count, 1u);
      const auto alone = metrics.shaped.find(g.text);
      ASSERT_NE(alone, metrics.shaped.end()) << "not one letter: " << g.text;
      joinedForms += label.shapes[g.first].id != alone->second.glyphs[0].id;
      // Left to right, a letter keeps the advance it has alone.
      if (c.text == c.leftToRight) {
        EXPECT_EQ(g.width, alone->second.clusters[0].advance * label.fontPx);
      }
    }
    EXPECT_EQ(seen, c.leftToRight);
    EXPECT_EQ(2 * joinedForms > label.glyphs.size(), c.joined) << joinedForms;
  }
}

TEST(Shaping, GroupLettersSpacedOnlyInCasedScripts) {
  const std::string latin = "ROMA", hebrew = "יפו";
  const GlyphMetrics metrics = labelFontMetrics({latin, hebrew});
  for (const std::string& text : {latin, hebrew}) {
    const PlacedLabel label = placedAlone(text, true, metrics);
    double letters = 0;
    for (const PlacedGlyph& g : label.glyphs) letters += g.width;
    const double spacing = text == latin ? kGroupSpacing * label.fontPx * double(label.glyphs.size() - 1) : 0;
    EXPECT_NEAR(label.length, letters + spacing, 1e-9) << text;
  }
}
