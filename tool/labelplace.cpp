/*
 * Turns map regions into placed text labels. Candidates are built from the map, sorted by
 * priority, and each in turn is laid along its path as a row of turned glyph boxes, which are
 * tested against its own outline and against the boxes of labels already accepted. The grid of
 * accepted boxes is the one state the candidates share, so the sort decides who gets contested
 * room. Names are normalized before shaping, and the normalized string is the key by which the
 * shaping is found again. Widths and heights are held in em and multiplied by the size being
 * tried, so trying a smaller size needs no new shaping.
 */
#include "tool/labelplace.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "tool/fonts.h"
#include "tool/text.h"
#include "tool/writers.h"

namespace tessarea {

namespace {

// Splits v into groups of six bits behind a lead byte that tells the length: 0xFFFD becomes EF BF
// BD. Nothing is checked here, so v must be a valid code point.
void appendUtf8(std::string& out, uint32_t v) {
  if (v < 0x80) {
    out += char(v);
  } else if (v < 0x800) {
    out += char(0xC0 | (v >> 6));
    out += char(0x80 | (v & 0x3F));
  } else if (v < 0x10000) {
    out += char(0xE0 | (v >> 12));
    out += char(0x80 | ((v >> 6) & 0x3F));
    out += char(0x80 | (v & 0x3F));
  } else {
    out += char(0xF0 | (v >> 18));
    out += char(0x80 | ((v >> 12) & 0x3F));
    out += char(0x80 | ((v >> 6) & 0x3F));
    out += char(0x80 | (v & 0x3F));
  }
}

// The capital of a small letter of Latin-1, Latin Extended-A, Greek or
// Cyrillic; other code points are their own. Locale-free, so that every
// machine writes the same.
uint32_t capital(uint32_t v) {
  if (v >= 'a' && v <= 'z') return v - 0x20;
  // In Latin-1 a small letter lies 0x20 above its capital (0xE9 gives 0xC9). 0xF7 is the division
  // sign, and subtracting would turn it into the multiplication sign.
  if (v >= 0xE0 && v <= 0xFE && v != 0xF7) return v - 0x20;
  if (v == 0xFF) return 0x178;
  // Must come before the pairing rule below, which would take the odd 0x131 for the partner of
  // 0x130, the capital with a dot.
  if (v == 0x131) return 'I';
  // Latin Extended-A pairs a capital with the small letter after it.
  const bool oddSmall = (v >= 0x100 && v <= 0x137) || (v >= 0x14A && v <= 0x177);
  // Here the parity flips: 0x13A is small and gives 0x139, whereas 0x101 above gives 0x100. The
  // code points between the ranges, such as 0x138 and 0x149, have no such partner and stay as they
  // are.
  const bool evenSmall = (v >= 0x139 && v <= 0x148) || (v >= 0x179 && v <= 0x17E);
  if ((oddSmall && v % 2 == 1) || (evenSmall && v % 2 == 0)) return v - 1;
  if (v >= 0x3B1 && v <= 0x3CB && v != 0x3C2) return v - 0x20;
  // The accented Greek vowels do not keep the distance of 0x20: 0x3AD gives 0x388 (0x25 less),
  // 0x3CD gives 0x38E (0x3F less).
  if (v == 0x3AC) return 0x386;
  if (v >= 0x3AD && v <= 0x3AF) return v - 0x25;
  if (v == 0x3CC) return 0x38C;
  if (v == 0x3CD || v == 0x3CE) return v - 0x3F;
  if (v >= 0x430 && v <= 0x44F) return v - 0x20;
  if (v >= 0x450 && v <= 0x45F) return v - 0x50;
  return v;
}

// Only ASCII white space is blank. A no-break space counts as a character, so it is neither
// collapsed nor trimmed.
bool blank(uint32_t v) { return v == ' ' || v == '\t' || v == '\n' || v == '\r'; }

// Liang-Barsky: whether the segment a-b, in a box's own frame, meets the
// box [-hw, hw] x [-hh, hh].
bool segmentMeetsBox(double ax, double ay, double bx, double by, double hw, double hh) {
  double t0 = 0, t1 = 1;
  const double dx = bx - ax, dy = by - ay;
  // Each side of the box is one condition p * t <= q on the parameter t of the segment; t0 to t1
  // is the part that meets all sides so far. For (-2, 0) to (2, 0) and a box of half extents 1,
  // the left side raises t0 to 0.25 and the right side lowers t1 to 0.75, so they meet.
  const double p[4] = {-dx, dx, -dy, dy}, q[4] = {ax + hw, hw - ax, ay + hh, hh - ay};
  for (int k = 0; k < 4; ++k) {
    // Parallel to this side: no t can change the answer, and dividing by p would fail. A point on
    // the side itself (q = 0) still counts as meeting.
    if (p[k] == 0) {
      if (q[k] < 0) return false;
    } else {
      const double t = q[k] / p[k];
      if (p[k] < 0)
        t0 = std::max(t0, t);
      else
        t1 = std::min(t1, t);
      if (t0 > t1) return false;
    }
  }
  return true;
}

// A glyph box: centre, unit direction and half extents.
struct Box {
  // (ux, uy) runs along the text and (-uy, ux) across it. It must have length 1, since projections
  // onto it are used as distances.
  double cx, cy, ux, uy, hw, hh;
  // The radius of the circle round the centre that holds the box however it is turned.
  double reach() const { return std::hypot(hw, hh); }
  // Half the box's extent along the unit axis (ax, ay).
  double radius(double ax, double ay) const {
    return hw * std::fabs(ux * ax + uy * ay) + hh * std::fabs(-uy * ax + ux * ay);
  }
};

// Separating axes: the boxes, each grown by `gap` / 2, overlap.
bool overlap(const Box& a, const Box& b, double gap) {
  const double dx = b.cx - a.cx, dy = b.cy - a.cy;
  const double axes[4][2] = {{a.ux, a.uy}, {-a.uy, a.ux}, {b.ux, b.uy}, {-b.uy, b.ux}};
  // Two rectangles are apart exactly when one of their four side directions separates them. Boxes
  // exactly `gap` apart do not overlap: with half widths of 5 and a gap of 0.5, level boxes whose
  // centres are 10.5 px apart are clear.
  for (const auto& ax : axes)
    if (std::fabs(dx * ax[0] + dy * ax[1]) >= a.radius(ax[0], ax[1]) + b.radius(ax[0], ax[1]) + gap)
      return false;
  return true;
}

// The boxes of the labels placed so far, in a uniform grid over the page.
class BoxIndex {
 public:
  BoxIndex(double minX, double minY, double maxX, double maxY, size_t expected) : minX_(minX), minY_(minY) {
    const double w = std::max(1.0, maxX - minX), h = std::max(1.0, maxY - minY);
    // Aims at about one cell per expected label but none smaller than 8 px. A page of 800 x 600 px
    // with 100 labels gets cells of about 69.3 px, in 12 columns and 9 rows. Extents of at least 1
    // px keep a page without width or height usable.
    cell_ = std::max(8.0, std::sqrt(w * h / double(std::max<size_t>(expected, 1))));
    cols_ = size_t(w / cell_) + 1;
    rows_ = size_t(h / cell_) + 1;
    cells_.resize(cols_ * rows_);
  }
  // A box is entered in every cell its surrounding square touches, and the query walks the same
  // kind of square, so two boxes closer than the gap share at least one cell. A box met in several
  // cells may be tested again, which does not change the answer.
  bool hits(const Box& b) const {
    bool hit = false;
    visit(b, [&](std::vector<uint32_t>& cell) {
      for (uint32_t k : cell) hit = hit || overlap(boxes_[k], b, kLabelGap);
    });
    return hit;
  }
  void add(const Box& b) {
    const uint32_t k = uint32_t(boxes_.size());
    boxes_.push_back(b);
    visit(b, [&](std::vector<uint32_t>& cell) { cell.push_back(k); });
  }

 private:
  template <typename F>
  void visit(const Box& b, F f) const {
    // The margin of kLabelGap on both the stored and the queried square covers the growth that the
    // overlap test applies.
    const double r = b.reach() + kLabelGap;
    const size_t c0 = clampCol(b.cx - r), c1 = clampCol(b.cx + r), r0 = clampRow(b.cy - r),
                 r1 = clampRow(b.cy + r);
    for (size_t row = r0; row <= r1; ++row)
      for (size_t col = c0; col <= c1; ++col) f(cells_[row * cols_ + col]);
  }
  // The bounds come from the paths, so glyph boxes can reach past them. Clamping puts such boxes
  // in the border cells, for entries and queries alike, and keeps a negative number from being
  // converted to size_t.
  size_t clampCol(double x) const { return size_t(std::clamp((x - minX_) / cell_, 0.0, double(cols_ - 1))); }
  size_t clampRow(double y) const { return size_t(std::clamp((y - minY_) / cell_, 0.0, double(rows_ - 1))); }

  double minX_, minY_, cell_;
  size_t cols_, rows_;
  std::vector<Box> boxes_;
  // Mutable because the const walk hands out cells that adding a box must change.
  mutable std::vector<std::vector<uint32_t>> cells_;
};

// One candidate's text and path, measured once.
struct Layout {
  Shaped shaped;
  std::vector<double> at;  // distance along the path of every path point
  double widthEm = 0;      // the whole text at 1 px, letter spacing included
  // Space after a letter in em; 0 for a leaf's label.
  double spacingEm = 0;
  // Whether letter spacing follows cluster k (rule 2).
  bool spaced(size_t k) const {
    // The last cluster has no spacing after it, so the measured width ends with the last glyph.
    return k + 1 < shaped.clusters.size() &&
           !(shaped.clusters[k].rightToLeft && shaped.clusters[k + 1].rightToLeft);
  }
};

Layout measure(const LabelCandidate& c, const GlyphMetrics& metrics) {
  Layout l;
  l.shaped = metrics.shape(c.text);
  l.spacingEm = c.group ? kGroupSpacing : 0;
  size_t gaps = 0;
  for (size_t k = 0; k < l.shaped.clusters.size(); ++k) {
    l.widthEm += l.shaped.clusters[k].advance;
    gaps += l.spaced(k);
  }
  // Three clusters of 0.6 em in a group label make 1.8 + 2 * 0.12 = 2.04 em.
  l.widthEm += double(gaps) * l.spacingEm;
  l.at.assign(c.path.size(), 0.0);
  for (size_t i = 1; i < c.path.size(); ++i)
    l.at[i] = l.at[i - 1] + std::hypot(c.path[i].x - c.path[i - 1].x, c.path[i].y - c.path[i - 1].y);
  return l;
}

// The glyph boxes of the text at `fontPx` from `offset` along the path.
void glyphBoxes(const LabelCandidate& c, const Layout& l, const GlyphMetrics& metrics, double fontPx,
                double offset, std::vector<Box>& boxes) {
  boxes.clear();
  const double hh = fontPx * (metrics.ascent + metrics.descent) / 2;
  double s = offset;
  // `seg` is the end point of the current path segment. The middles of the glyphs only move
  // forward, so it never has to step back. The path needs at least two points.
  size_t seg = 1;
  for (size_t k = 0; k < l.shaped.clusters.size(); ++k) {
    const double w = l.shaped.clusters[k].advance * fontPx, mid = s + w / 2;
    while (seg + 1 < c.path.size() && l.at[seg] < mid) ++seg;
    // Neighbouring path points can coincide after rounding. A segment without length has no
    // direction, so its glyph is set level at the segment's start.
    const double len = l.at[seg] - l.at[seg - 1];
    const double dx = c.path[seg].x - c.path[seg - 1].x, dy = c.path[seg].y - c.path[seg - 1].y;
    const double t = len > 0 ? (mid - l.at[seg - 1]) / len : 0;
    const double ux = len > 0 ? dx / len : 1, uy = len > 0 ? dy / len : 0;
    boxes.push_back({c.path[seg - 1].x + t * dx, c.path[seg - 1].y + t * dy, ux, uy, w / 2, hh});
    // Has to advance exactly as the width was summed in measure, or the text would end elsewhere
    // than the fit to the path assumes.
    s += l.spaced(k) ? w + l.spacingEm * fontPx : w;
  }
}

// The outline edges that a box of the candidate can reach, as point pairs.
std::vector<PagePoint> nearEdges(const LabelCandidate& c, double reach) {
  // Compares bounding boxes only: an edge kept here may still miss the path, but one dropped
  // cannot touch a box whose corners lie within `reach` of it.
  double x0 = c.path[0].x, x1 = x0, y0 = c.path[0].y, y1 = y0;
  for (const PagePoint& p : c.path) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  x0 -= reach, x1 += reach, y0 -= reach, y1 += reach;
  std::vector<PagePoint> edges;
  const size_t n = c.outline.size();
  for (size_t i = 0; i < n; ++i) {
    const PagePoint& a = c.outline[i];
    // The modulo joins the last point to the first, closing the ring.
    const PagePoint& b = c.outline[(i + 1) % n];
    if (std::max(a.x, b.x) < x0 || std::min(a.x, b.x) > x1 || std::max(a.y, b.y) < y0 ||
        std::min(a.y, b.y) > y1)
      continue;
    edges.push_back(a);
    edges.push_back(b);
  }
  return edges;
}

// Each edge end is turned into the frame of the box by projecting it on the box's two axes. Only
// crossings are looked for, so the result relies on the box centres lying inside the region; an
// empty edge list passes.
bool insideOutline(const std::vector<Box>& boxes, const std::vector<PagePoint>& edges) {
  for (const Box& b : boxes)
    for (size_t k = 0; k + 1 < edges.size(); k += 2) {
      const double ax = edges[k].x - b.cx, ay = edges[k].y - b.cy;
      const double bx = edges[k + 1].x - b.cx, by = edges[k + 1].y - b.cy;
      if (segmentMeetsBox(ax * b.ux + ay * b.uy, -ax * b.uy + ay * b.ux, bx * b.ux + by * b.uy,
                          -bx * b.uy + by * b.ux, b.hw, b.hh))
        return false;
    }
  return true;
}

// The offsets tried for a text `free` px shorter than its path, in order.
std::vector<double> slides(double free) {
  // With less than half a pixel to spare, sliding is pointless and only the centred place is
  // tried. A text fitted to its path can come out slightly longer by rounding, hence the floor at
  // 0.
  if (free < 0.5) return {std::max(0.0, free) / 2};
  std::vector<double> out{free / 2};
  // For 8 px of free length the order is 4, 3, 5, 2, 6, 1, 7, 0, 8.
  for (int k = 3; k >= 0; --k) {
    out.push_back(free * k / 8);
    out.push_back(free * (8 - k) / 8);
  }
  return out;
}

// Consumes the text and path of c, so it may be called only once per candidate. Box g belongs to
// cluster g.
PlacedLabel placed(LabelCandidate& c, const Layout& l, const std::vector<Box>& boxes, double fontPx,
                   double offset) {
  PlacedLabel p;
  p.node = c.node;
  p.group = c.group;
  p.fontPx = fontPx;
  p.offset = offset;
  p.length = l.widthEm * fontPx;
  for (size_t g = 0; g < boxes.size(); ++g) {
    const ShapedCluster& k = l.shaped.clusters[g];
    // The size of `shapes` is taken before this cluster's glyphs are appended, which makes it the
    // index of the first of them.
    p.glyphs.push_back({c.text.substr(k.begin, k.size), boxes[g].cx, boxes[g].cy,
                        std::atan2(boxes[g].uy, boxes[g].ux), 2 * boxes[g].hw, k.face,
                        uint32_t(p.shapes.size()), k.count});
    p.shapes.insert(p.shapes.end(), l.shaped.glyphs.begin() + k.first,
                    l.shaped.glyphs.begin() + k.first + k.count);
  }
  // Moved only now, because the glyphs above cut their substrings out of c.text.
  p.text = std::move(c.text);
  p.path = std::move(c.path);
  return p;
}

// Shoelace formula: a square of side 2 sums to 8 and gives 4. The absolute value makes the
// direction of the ring irrelevant, and an empty ring gives 0.
double ringArea(const std::vector<orv::Coord>& ring) {
  double a = 0;
  for (size_t i = 0, n = ring.size(); i < n; ++i) {
    const orv::Coord &p = ring[i], &q = ring[(i + 1) % n];
    a += double(p.x) * q.y - double(q.x) * p.y;
  }
  return std::fabs(a) / 2;
}

double rounded(double v) { return std::round(v * 100) / 100; }

}  // namespace

// The lookup needs the very string that was shaped. Fallback clusters keep their byte range in the
// text, so the placed glyphs still know their characters, and their glyph count of 0 copies no
// shapes.
Shaped GlyphMetrics::shape(const std::string& text) const {
  auto it = shaped.find(text);
  if (it != shaped.end()) return it->second;
  Shaped s;
  for (const CodePoint& p : codePoints(text))
    s.clusters.push_back({p.begin, p.size, fallback, false, 0, 0, 0});
  return s;
}

void selectLabelFont(cairo_t* cr) {
  std::unique_ptr<cairo_font_options_t, void (*)(cairo_font_options_t*)> options(cairo_font_options_create(),
                                                                                 cairo_font_options_destroy);
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  // cairo copies the options, so they may be destroyed on return.
  cairo_set_font_options(cr, options.get());
}

GlyphMetrics labelFontMetrics(const std::vector<std::string>& texts) {
  GlyphMetrics m;
  constexpr double kSize = 64;
  {
    // The enclosing block destroys the surface, context, fonts and shaper before the static data
    // is reset below, which cairo permits only when none of its objects is in use. Nothing is
    // drawn, so one pixel is enough.
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1), cairo_surface_destroy);
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> context(cairo_create(surface.get()), cairo_destroy);
    cairo_t* cr = context.get();
    FontChooser fonts;
    selectLabelFont(cr);
    cairo_set_font_size(cr, kSize);
    cairo_set_font_face(cr, fonts.faceFor('x'));
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    // Dividing by the size measured at gives em, which holds for other sizes only because hinting
    // is off.
    m.ascent = fe.ascent / kSize;
    m.descent = fe.descent / kSize;
    Shaper shaper(fonts);
    // Regions often share a name; the check keeps an equal text from being shaped again.
    for (const std::string& text : texts)
      if (!m.shaped.count(text)) m.shaped.emplace(text, shaper.shape(text));
  }
  // As after a picture (png_writer.cpp): cairo's and fontconfig's caches
  // would otherwise outlive every cairo object.
  cairo_debug_reset_static_data();
  // Comes after the cairo reset, since cairo's font caches can hold fontconfig objects.
  FcFini();
  return m;
}

std::string labelText(const std::string& name, bool group) {
  std::string out;
  bool pendingBlank = false;
  for (const CodePoint& p : codePoints(validUtf8(name))) {
    if (blank(p.value)) {
      // A blank is only remembered here and written before the next character, so leading and
      // trailing ones vanish: "  a \n b " becomes "a b".
      pendingBlank = !out.empty();
      continue;
    }
    if (pendingBlank) out += ' ';
    pendingBlank = false;
    // Tab, line feed and carriage return never get this far, having been taken as blanks above.
    const bool control =
        p.value < 0x20 || (p.value >= 0x7F && p.value < 0xA0) || p.value == 0xFFFE || p.value == 0xFFFF;
    appendUtf8(out, control ? 0xFFFD : group ? capital(p.value) : p.value);
  }
  return out;
}

std::vector<PlacedLabel> placeLabels(std::vector<LabelCandidate> candidates, const GlyphMetrics& metrics) {
  // The node id settles ties, which keeps the order fixed although std::sort is not stable.
  std::sort(candidates.begin(), candidates.end(), [](const LabelCandidate& a, const LabelCandidate& b) {
    if (a.depth != b.depth) return a.depth < b.depth;
    if (a.area != b.area) return a.area > b.area;
    return a.node < b.node;
  });
  double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
  for (const LabelCandidate& c : candidates)
    for (const PagePoint& p : c.path) {
      minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
  // Without a single path point the bounds are still infinite and no grid can be built from them.
  if (!(minX <= maxX)) return {};
  BoxIndex index(minX, minY, maxX, maxY, candidates.size());
  // The widest cluster of any text bounds every glyph box, so one reach per candidate is enough.
  double widestEm = metrics.fallback;
  for (const auto& s : metrics.shaped)
    for (const ShapedCluster& k : s.second.clusters) widestEm = std::max(widestEm, k.advance);
  const double cellEm = metrics.ascent + metrics.descent;

  std::vector<PlacedLabel> out;
  std::vector<Box> boxes;
  for (LabelCandidate& c : candidates) {
    if (c.path.size() < 2 || c.text.empty()) continue;
    const Layout l = measure(c, metrics);
    const double length = l.at.back();
    // A text 4 em wide on a path of 30 px gets at most 7.5 px. A text without width gets 0 instead
    // of a division by zero.
    double fontPx = std::min(c.maxPx, l.widthEm > 0 ? length / l.widthEm : 0.0);
    // Written as a negation so that a NaN size is dropped too.
    if (!(fontPx >= kMinLabelPx)) continue;
    // Gathered once at the largest size, with 1 px to spare; the smaller sizes tried later reach
    // less far, so the list stays valid for them.
    const std::vector<PagePoint> edges = nearEdges(c, fontPx * std::hypot(widestEm / 2, cellEm / 2) + 1);
    // Rule 6 at one size: the first offset where the label fits, if any.
    auto placeAt = [&](double px) {
      for (double offset : slides(length - l.widthEm * px)) {
        glyphBoxes(c, l, metrics, px, offset, boxes);
        if (!insideOutline(boxes, edges) ||
            std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) { return index.hits(b); }))
          continue;
        // Entered only when the whole label fits. Its own glyph boxes, which may touch, are
        // therefore never tested against each other, and a failed try leaves nothing in the grid.
        for (const Box& b : boxes) index.add(b);
        out.push_back(placed(c, l, boxes, px, offset));
        return true;
      }
      // The loop below then takes the next size, for example 10, 8.5, 7.225 px. It is held at
      // kMinLabelPx, so that size is itself tried once before the label is given up.
      return false;
    };
    while (!placeAt(fontPx) && fontPx > kMinLabelPx) fontPx = std::max(kMinLabelPx, fontPx * kShrink);
  }
  return out;
}

std::vector<PlacedLabel> placeMapLabels(const MapData& map, const PictureFrame& frame) {
  const InputTree& t = map.tree;
  std::vector<LabelCandidate> candidates;
  std::vector<std::string> texts;
  for (uint32_t n = 0; n < t.size(); ++n) {
    const std::vector<orv::Coord>& pts = map.labelPath(n);
    if (pts.size() < 2 || (n == t.root && !t.isLeaf(n))) continue;
    LabelCandidate c;
    c.node = n;
    c.depth = map.depth[n];
    c.group = !t.isLeaf(n);
    c.text = labelText(t.name[n], c.group);
    if (c.text.empty()) continue;
    // A label size of 6 at a scale of 2 allows a leaf 20 px and a group 11 px.
    c.maxPx = map.labelSize(n) / 0.6 * frame.scale * (c.group ? kGroupScale : 1.0);
    // Smaller than the least size in its own strip: not worth measuring.
    if (!(c.maxPx >= kMinLabelPx)) continue;
    for (const orv::Coord& p : pts) c.path.push_back({rounded(frame.x(p.x)), rounded(frame.y(p.y))});
    // Compared after rounding; a path whose ends share the same x keeps its direction.
    if (c.path.back().x < c.path.front().x) std::reverse(c.path.begin(), c.path.end());
    const std::vector<orv::Coord>& ring = map.outline(n);
    for (const orv::Coord& p : ring) c.outline.push_back({frame.x(p.x), frame.y(p.y)});
    // The ring is in map units, so its area grows with the square of the scale.
    c.area = ringArea(ring) * frame.scale * frame.scale;
    // Copied before c is moved away on the next line.
    texts.push_back(c.text);
    candidates.push_back(std::move(c));
  }
  // Spares loading any font when there is nothing to label.
  if (candidates.empty()) return {};
  return placeLabels(std::move(candidates), labelFontMetrics(texts));
}

}  // namespace tessarea
