// Shaping of label texts for the PNG: a text turned into the glyphs a
// reader expects, in the order they are drawn from left to right, so that
// Arabic letters join and right-to-left names read right to left.
//
// Guarantees:
//  1. Order: the text's code points get their bidirectional levels (the
//     paragraph's direction from its first strong character); the text is
//     cut into runs of one level and one font (FontChooser's choice per code
//     point), and the runs are put in visual order (each maximal sequence of
//     runs at a level or above reversed, from the highest level down to the
//     lowest odd one).
//  2. Glyphs: each run is shaped by HarfBuzz with the run's font, right to
//     left for an odd level. Left-to-right runs are shaped without kerning
//     and ligatures, so that each of their code points keeps its own glyph
//     and advance, as measured one by one.
//  3. Clusters: the glyphs of one cluster (what HarfBuzz keeps together: a
//     joined letter, a letter with its marks) form one ShapedCluster with the
//     bytes of the text it stands for, its advance and its glyphs' offsets,
//     all in em; clusters come in visual order.
//  4. Advances are cairo's unhinted ones (so that they scale with the size,
//     and a letter shaped alone measures as cairo measures it) plus what
//     HarfBuzz's positioning adds; the same fonts give the same clusters on
//     every run.
#ifndef TESSAREA_TOOL_SHAPING_H
#define TESSAREA_TOOL_SHAPING_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessarea {

class FontChooser;

// One glyph of a cluster: its id in the cluster's font and its origin, in em
// from the cluster's own origin on the baseline (x right, y down).
struct ShapedGlyph {
  uint32_t id;
  double dx, dy;
};

struct ShapedCluster {
  size_t begin, size;     // bytes of the text
  double advance;         // em
  bool rightToLeft;       // from a right-to-left run
  uint32_t face;          // FontChooser index of the cluster's font
  uint32_t first, count;  // its glyphs in Shaped::glyphs
};

struct Shaped {
  std::vector<ShapedCluster> clusters;  // visual order, left to right
  std::vector<ShapedGlyph> glyphs;
};

// Shapes texts with the fonts of one FontChooser, each font loaded once (by
// HarfBuzz from its file, by cairo at a fixed size). It must be gone before
// cairo's or fontconfig's static data is reset.
class Shaper {
 public:
  explicit Shaper(FontChooser& fonts);
  ~Shaper();
  Shaper(const Shaper&) = delete;
  Shaper& operator=(const Shaper&) = delete;

  // Guarantees 1 to 3 for valid UTF-8 `text`.
  Shaped shape(const std::string& text);

 private:
  struct Font;
  Font& font(uint32_t face);
  FontChooser& fonts_;
  std::vector<std::unique_ptr<Font>> loaded_;  // by FontChooser index, made on first use
};

}  // namespace tessarea

#endif
