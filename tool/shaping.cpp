#include "tool/shaping.h"

#include <cairo.h>
#include <fribidi.h>
#include <hb.h>

#include <algorithm>

#include "tool/fonts.h"
#include "tool/text.h"

namespace tessarea {

namespace {

// The size the fonts are shaped at: large enough that HarfBuzz's 1/64 px
// positions are finer than any picture needs.
constexpr double kShapePx = 64;

// The code points of valid UTF-8 `s`, with the byte each starts at.
void decode(const std::string& s, std::vector<FriBidiChar>& cps, std::vector<size_t>& at) {
  for (const CodePoint& p : codePoints(s)) {
    cps.push_back(p.value);
    at.push_back(p.begin);
  }
}

struct Run {
  size_t begin, end;  // bytes
  FriBidiLevel level;
  uint32_t face;
};

}  // namespace

// A font as HarfBuzz reads it from its file (in font units) and as cairo
// measures it: a glyph's advance is cairo's, so that text shaped here and
// text measured by cairo agree to the last bit, plus whatever HarfBuzz's
// positioning adds to it.
struct Shaper::Font {
  cairo_scaled_font_t* scaled = nullptr;
  hb_font_t* hb = nullptr;
  double upem = 1;
  ~Font() {
    hb_font_destroy(hb);
    cairo_scaled_font_destroy(scaled);
  }
  double advance(uint32_t glyph, hb_position_t shaped) const {
    cairo_glyph_t g{glyph, 0, 0};
    cairo_text_extents_t e;
    cairo_scaled_font_glyph_extents(scaled, &g, 1, &e);
    return e.x_advance / kShapePx + (shaped - hb_font_get_glyph_h_advance(hb, glyph)) / upem;
  }
};

Shaper::Shaper(FontChooser& fonts) : fonts_(fonts) {}

Shaper::~Shaper() = default;

Shaper::Font& Shaper::font(uint32_t face) {
  if (loaded_.size() <= face) loaded_.resize(face + 1);
  if (!loaded_[face]) {
    auto f = std::make_unique<Font>();
    cairo_matrix_t size, identity;
    cairo_matrix_init_scale(&size, kShapePx, kShapePx);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    f->scaled = cairo_scaled_font_create(fonts_.face(face), &size, &identity, options);
    cairo_font_options_destroy(options);
    int index = 0;
    const std::string file = fonts_.file(face, &index);
    hb_blob_t* blob = hb_blob_create_from_file(file.c_str());
    hb_face_t* hbFace = hb_face_create(blob, unsigned(index));
    hb_blob_destroy(blob);
    f->upem = hb_face_get_upem(hbFace);
    f->hb = hb_font_create(hbFace);
    hb_face_destroy(hbFace);
    hb_font_set_scale(f->hb, int(f->upem), int(f->upem));
    loaded_[face] = std::move(f);
  }
  return *loaded_[face];
}

Shaped Shaper::shape(const std::string& text) {
  Shaped out;
  std::vector<FriBidiChar> cps;
  std::vector<size_t> at;
  decode(text, cps, at);
  const FriBidiStrIndex n = FriBidiStrIndex(cps.size());
  if (n == 0) return out;
  std::vector<FriBidiCharType> types(cps.size());
  std::vector<FriBidiBracketType> brackets(cps.size());
  std::vector<FriBidiLevel> levels(cps.size());
  fribidi_get_bidi_types(cps.data(), n, types.data());
  fribidi_get_bracket_types(cps.data(), n, types.data(), brackets.data());
  FriBidiParType direction = FRIBIDI_PAR_ON;
  if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction, levels.data()))
    std::fill(levels.begin(), levels.end(), FriBidiLevel(0));

  std::vector<Run> runs;
  for (size_t k = 0; k < cps.size(); ++k) {
    const uint32_t face = fonts_.indexFor(cps[k]);
    if (runs.empty() || runs.back().level != levels[k] || runs.back().face != face)
      runs.push_back({at[k], at[k], levels[k], face});
    runs.back().end = k + 1 < cps.size() ? at[k + 1] : text.size();
  }
  // Visual order of the runs: from the highest level down to the lowest odd
  // one, every maximal sequence of runs at that level or above reversed.
  FriBidiLevel highest = 0, lowestOdd = 255;
  for (const Run& r : runs) {
    highest = std::max(highest, r.level);
    if (r.level % 2) lowestOdd = std::min(lowestOdd, r.level);
  }
  for (int level = highest; level >= lowestOdd; --level)
    for (size_t i = 0; i < runs.size();) {
      if (runs[i].level < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < runs.size() && runs[j].level >= level) ++j;
      std::reverse(runs.begin() + long(i), runs.begin() + long(j));
      i = j;
    }

  // Kerning and ligatures off left to right: each letter keeps its advance.
  static const hb_feature_t plain[] = {{HB_TAG('k', 'e', 'r', 'n'), 0, 0, ~0u},
                                       {HB_TAG('l', 'i', 'g', 'a'), 0, 0, ~0u},
                                       {HB_TAG('c', 'l', 'i', 'g'), 0, 0, ~0u}};
  hb_buffer_t* buffer = hb_buffer_create();
  for (const Run& r : runs) {
    const bool rtl = r.level % 2;
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf8(buffer, text.data(), int(text.size()), unsigned(r.begin), int(r.end - r.begin));
    hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    const size_t from = out.clusters.size();
    const Font& f = font(r.face);
    hb_shape(f.hb, buffer, rtl ? nullptr : plain, rtl ? 0 : 3);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    for (unsigned g = 0; g < count; ++g) {
      if (g == 0 || info[g].cluster != info[g - 1].cluster)
        out.clusters.push_back({info[g].cluster, 0, 0, rtl, r.face, uint32_t(out.glyphs.size()), 0});
      ShapedCluster& c = out.clusters.back();
      out.glyphs.push_back(
          {info[g].codepoint, c.advance + pos[g].x_offset / f.upem, -pos[g].y_offset / f.upem});
      c.advance += f.advance(info[g].codepoint, pos[g].x_advance);
      ++c.count;
    }
    // A cluster's bytes reach to the next cluster of its run in logical
    // order: the one after it left to right, the one before it right to left.
    for (size_t k = from; k < out.clusters.size(); ++k) {
      const size_t next = rtl ? k - 1 : k + 1;
      const bool last = rtl ? k == from : next == out.clusters.size();
      out.clusters[k].size = (last ? r.end : out.clusters[next].begin) - out.clusters[k].begin;
    }
  }
  hb_buffer_destroy(buffer);
  return out;
}

}  // namespace tessarea
