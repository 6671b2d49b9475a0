#include "tool/png_writer.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "host/parallel.h"
#include "host/workmeter.h"
#include "tool/colours.h"
#include "tool/errors.h"
#include "tool/fonts.h"
#include "tool/labelplace.h"
#include "tool/smooth.h"
#include "tool/text.h"
#include "tool/writers.h"

namespace tessarea {

PictureFrame::PictureFrame(const orv::BoundingBox& box, int pageWidth) : width(pageWidth) {
  margin = 0.02 * pageWidth;
  if (!box.isValid()) {
    height = pageWidth;
    return;
  }
  double bw = double(box.max.x) - box.min.x, bh = double(box.max.y) - box.min.y;
  double extent = std::max(bw, bh);
  scale = extent > 0 ? (pageWidth - 2 * margin) / (bw > 0 ? bw : extent) : 1;
  minX = box.min.x;
  maxY = box.max.y;
  // A needle-thin map would otherwise be taller than an int can say.
  height = int(std::min(std::ceil(bh * scale + 2 * margin), 1e9));
}

double strokeWidth(uint32_t depth) { return std::max(0.3, 2.4 * std::pow(0.6, double(depth))); }

std::vector<double> regionPixels(const MapData& map, const PictureFrame& frame) {
  std::vector<double> px(map.tree.size(), 0.0);
  for (uint32_t n = 0; n < map.tree.size(); ++n) {
    const std::vector<orv::Coord>& ring = map.outline(n);
    double twice = 0;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
      twice += (double(ring[j].x) - ring[i].x) * (double(ring[j].y) + ring[i].y);
    px[n] = std::sqrt(std::abs(twice) / 2) * frame.scale;
  }
  return px;
}

std::vector<bool> shownBands(const MapData& map, const PictureFrame& frame,
                             const std::vector<double>& regionPx) {
  std::vector<bool> shown(map.tree.size(), false);
  for (uint32_t n = 0; n < map.tree.size(); ++n) {
    const std::vector<orv::Coord>& tri = map.band(n);
    if (tri.size() < 3 || regionPx[n] < kMinOutlinedPx) continue;
    double twice = 0;
    for (size_t k = 0; k + 2 < tri.size(); k += 3)
      twice += std::abs((double(tri[k + 1].x) - tri[k].x) * (double(tri[k + 2].y) - tri[k].y) -
                        (double(tri[k + 2].x) - tri[k].x) * (double(tri[k + 1].y) - tri[k].y));
    shown[n] = twice / 2 * frame.scale * frame.scale <= kBandShare * regionPx[n] * regionPx[n];
  }
  return shown;
}

orv::Color regionStroke(orv::Color fill) { return darker(fill, 0.45); }

double outlineWidth(double depthWidth, double regionPx) {
  return regionPx < kMinOutlinedPx ? 0.0 : std::min(depthWidth, kOutlineShare * regionPx);
}

namespace {

double pathLength(const std::vector<orv::Coord>& pts) {
  double len = 0;
  for (size_t i = 1; i < pts.size(); ++i)
    len += std::hypot(double(pts[i].x) - pts[i - 1].x, double(pts[i].y) - pts[i - 1].y);
  return len;
}

// Characters, not bytes: a UTF-8 continuation byte adds none.
size_t characters(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

bool labelLine(const MapData& map, uint32_t n, const PictureFrame& frame, std::vector<orv::Coord>& path,
               double& fontPx, double minPx) {
  const std::vector<orv::Coord>& pts = map.labelPath(n);
  const size_t chars = characters(map.tree.name[n]);
  // The root's region is the whole map: its name titles the picture instead.
  if (pts.size() < 2 || chars == 0 || (n == map.tree.root && !map.tree.isLeaf(n))) return false;
  // A character is about 0.6 em wide: the plugin sized the label so that its
  // characters, each as wide as the label size, fit along the path.
  const double px = std::min(map.labelSize(n) / 0.6, pathLength(pts) / (0.6 * double(chars))) * frame.scale;
  if (!(px >= minPx)) return false;
  path = pts;
  if (path.back().x < path.front().x) std::reverse(path.begin(), path.end());
  fontPx = px;
  return true;
}

std::vector<uint32_t> deepestFirst(const MapData& map) {
  std::vector<uint32_t> order = map.preorder;
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return map.depth[a] > map.depth[b]; });
  return order;
}

namespace {

void setColour(cairo_t* cr, orv::Color c) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

// An outline as a cairo path in page pixels.
class CairoOutline : public OutlineSink {
 public:
  CairoOutline(cairo_t* cr, const PictureFrame& frame) : cr_(cr), frame_(frame) {}
  void move(MapPoint p) override {
    cairo_move_to(cr_, frame_.x(p.x), frame_.y(p.y));
    at_ = p;
  }
  void line(MapPoint p) override {
    cairo_line_to(cr_, frame_.x(p.x), frame_.y(p.y));
    at_ = p;
  }
  // Flattened here into as many lines as keep within 0.1 pixel of the
  // curve (a quadratic's distance from n chords is |a - 2c + e| / (8 n^2)):
  // most pieces of a large map span a pixel or two and become one line,
  // which cairo fills and strokes far faster than a curve.
  void quad(MapPoint c, MapPoint e) override {
    const double ax = frame_.x(at_.x), ay = frame_.y(at_.y), cx = frame_.x(c.x), cy = frame_.y(c.y);
    const double ex = frame_.x(e.x), ey = frame_.y(e.y);
    const double bend = std::hypot(ax - 2 * cx + ex, ay - 2 * cy + ey);
    const int pieces = std::min(64, int(std::ceil(std::sqrt(bend / (8 * 0.1)))));
    for (int k = 1; k < pieces; ++k) {
      const double t = double(k) / pieces, u = 1 - t;
      cairo_line_to(cr_, u * u * ax + 2 * t * u * cx + t * t * ex, u * u * ay + 2 * t * u * cy + t * t * ey);
    }
    cairo_line_to(cr_, ex, ey);
    at_ = e;
  }
  void close() override { cairo_close_path(cr_); }

 private:
  cairo_t* cr_;
  const PictureFrame& frame_;
  MapPoint at_{0, 0};
};

void ring(cairo_t* cr, const PictureFrame& f, const orv::Coord* pts, size_t count) {
  for (size_t i = 0; i < count; ++i) cairo_line_to(cr, f.x(pts[i].x), f.y(pts[i].y));
  if (count) cairo_close_path(cr);
}

// The outlines of a placed label's glyph clusters, each centred on its point
// of the path, turned to the path, and vertically centred on it; each drawn
// with the glyphs and the font it was shaped with.
void labelGlyphs(cairo_t* cr, const PlacedLabel& label, FontChooser& fonts) {
  cairo_set_font_size(cr, label.fontPx);
  cairo_font_extents_t fe;
  cairo_set_font_face(cr, fonts.faceFor('x'));
  cairo_font_extents(cr, &fe);
  const double baseline = (fe.ascent - fe.descent) / 2;
  std::vector<cairo_glyph_t> glyphs;
  for (const PlacedGlyph& g : label.glyphs) {
    glyphs.clear();
    for (uint32_t k = g.first; k < g.first + g.count; ++k) {
      const ShapedGlyph& s = label.shapes[k];
      glyphs.push_back({s.id, -g.width / 2 + s.dx * label.fontPx, baseline + s.dy * label.fontPx});
    }
    cairo_save(cr);
    cairo_translate(cr, g.x, g.y);
    cairo_rotate(cr, g.angle);
    cairo_set_font_face(cr, fonts.face(g.face));
    cairo_glyph_path(cr, glyphs.data(), int(glyphs.size()));
    cairo_restore(cr);
  }
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The rows of the page, in page pixels, that something drawn may touch: its
// geometry's extent widened by what a stroke and antialiasing add.
struct Rows {
  double top, bottom;
  bool meets(const Rows& other) const { return top <= other.bottom && other.top <= bottom; }
};

// Rows of the image drawn as one strip. The picture is cut by this alone,
// never by the thread count, so that every count draws the same strips.
constexpr int kStripRows = 128, kStripPad = 2;

// The rows each node's region takes: its exact outline's extent (the smooth
// curve stays within it) with its band's, which only a folded map takes
// out of the outline. Regions without an outline or a band take none.
std::vector<Rows> regionRows(const MapData& map, const PictureFrame& frame, double reach) {
  std::vector<Rows> rows(map.tree.size(), Rows{1, 0});
  orv::forChunks(rows.size(), 1024, [&](size_t begin, size_t end) {
    for (size_t n = begin; n < end; ++n) {
      double top = std::numeric_limits<double>::infinity(), bottom = -top;
      for (const std::vector<orv::Coord>* points : {&map.outline(uint32_t(n)), &map.band(uint32_t(n))})
        for (const orv::Coord& p : *points) {
          top = std::min(top, frame.y(p.y));
          bottom = std::max(bottom, frame.y(p.y));
        }
      if (top <= bottom) rows[n] = {top - reach, bottom + reach};
    }
  });
  return rows;
}

// The rows a placed label's glyphs may take: a glyph lies within its advance
// and an em or two of its centre, whichever way it is turned.
Rows labelRows(const PlacedLabel& label, double reach) {
  Rows rows{1, 0};
  for (const PlacedGlyph& g : label.glyphs) {
    const double r = g.width + 2 * label.fontPx + reach;
    rows = rows.top > rows.bottom ? Rows{g.y - r, g.y + r}
                                  : Rows{std::min(rows.top, g.y - r), std::max(rows.bottom, g.y + r)};
  }
  return rows;
}

// The picture drawn into the image rows of one strip (all the strips of a
// picture draw the same items in the same order, each clipped to its own
// rows; an item is left out of a strip it cannot touch).
struct PictureParts {
  const MapData& map;
  const std::vector<orv::Color>& fill;
  const PictureFrame& frame;
  double factor, reach;  // reach: what a stroke and antialiasing add to an extent
  bool smooth;
  const OutlinePaths &outlines, &exact;
  const std::vector<double>& regionPx;
  const std::vector<bool>& bands;
  const std::vector<uint32_t>& deepFirst;
  const std::vector<Rows>& regions;
  const std::vector<PlacedLabel>& labels;
  const std::vector<Rows>& labelExtents;
  FontChooser& fonts;  // every face the labels use made before the strips
  // cairo shares a scaled font between all contexts that ask for the same
  // face and size, and its glyph caches are not safe to use from several
  // threads at once (an abort in cairo_scaled_font_destroy: a cache freed
  // while another strip held it frozen): the strips take turns for their
  // labels, and each lets its fonts go before the next strip's turn.
  std::mutex& labelTurn;

  void draw(cairo_t* cr, const Rows& strip) const {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, factor, factor);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    CairoOutline outlinePath(cr, frame);
    for (uint32_t n : map.preorder) {
      if (!regions[n].meets(strip)) continue;
      outlines.trace(n, outlinePath);
      setColour(cr, fill[n]);
      const double width = outlineWidth(strokeWidth(map.depth[n] + 1), regionPx[n]);
      if (width == 0) {
        cairo_fill(cr);
        continue;
      }
      cairo_fill_preserve(cr);
      setColour(cr, regionStroke(fill[n]));
      cairo_set_line_width(cr, width);
      cairo_stroke(cr);
    }
    for (uint32_t n : map.preorder) {
      const auto& tri = map.band(n);
      if (!bands[n] || !regions[n].meets(strip)) continue;
      // A band follows the exact outline: within a smoothed one it is
      // clipped to it, so that no corner of it pokes out.
      setColour(cr, darker(fill[n]));
      if (smooth) {
        outlines.trace(n, outlinePath);
        cairo_clip(cr);
        // Where the curve bulges out of the exact outline, the band reaches
        // it: the part of the smoothed region outside the exact one.
        outlines.trace(n, outlinePath);
        exact.trace(n, outlinePath);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      }
      // Of a large region's band only the triangles near the strip: the
      // others cover none of its pixels.
      for (size_t k = 0; k + 2 < tri.size(); k += 3) {
        const double y0 = frame.y(tri[k].y), y1 = frame.y(tri[k + 1].y), y2 = frame.y(tri[k + 2].y);
        if (!Rows{std::min({y0, y1, y2}) - reach, std::max({y0, y1, y2}) + reach}.meets(strip)) continue;
        cairo_new_sub_path(cr);
        ring(cr, frame, &tri[k], 3);
      }
      cairo_fill(cr);
      cairo_reset_clip(cr);
    }
    cairo_set_source_rgb(cr, 0x22 / 255.0, 0x22 / 255.0, 0x22 / 255.0);
    for (uint32_t n : deepFirst) {
      const double width = outlineWidth(strokeWidth(map.depth[n]), regionPx[n]);
      if (map.tree.isLeaf(n) || map.outline(n).size() < 3 || width == 0 || !regions[n].meets(strip)) continue;
      outlines.trace(n, outlinePath);
      cairo_set_line_width(cr, width);
      cairo_stroke(cr);
    }
    const std::lock_guard<std::mutex> turn(labelTurn);
    selectLabelFont(cr);
    for (size_t i = 0; i < labels.size(); ++i) {
      if (!labelExtents[i].meets(strip)) continue;
      const PlacedLabel& label = labels[i];
      labelGlyphs(cr, label, fonts);
      if (label.group) {
        cairo_set_source_rgba(cr, 1, 1, 1, kHaloOpacity);
        cairo_set_line_width(cr, kHaloEm * label.fontPx);
        cairo_stroke_preserve(cr);
        cairo_set_source_rgba(cr, kGroupInk / 255.0, kGroupInk / 255.0, kGroupInk / 255.0, kGroupOpacity);
      } else {
        cairo_set_source_rgb(cr, kLeafInk / 255.0, kLeafInk / 255.0, kLeafInk / 255.0);
      }
      cairo_fill(cr);
    }
    cairo_set_font_face(cr, nullptr);
  }
};

std::string drawPng(const MapData& map, const std::vector<orv::Color>& fill, int width, int dpi,
                    bool smooth) {
  const PictureFrame frame(map.bounds(), width);
  // Placed first: measuring the font resets cairo's caches.
  const std::vector<PlacedLabel> labels = placeMapLabels(map, frame);
  const double factor = dpi / 96.0;
  const long pw = std::max(1L, std::lround(frame.width * factor)),
             ph = std::max(1L, std::lround(frame.height * factor));
  const std::string size = std::to_string(pw) + " x " + std::to_string(ph);
  if (pw > 32767 || ph > 32767)
    throw FileError("cannot make a PNG of " + size +
                    " pixels: at most 32767 on a side (lower --width or --dpi)");
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(pw), int(ph)), cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw FileError("cannot make a PNG of " + size +
                    " pixels: " + cairo_status_to_string(cairo_surface_status(surface.get())));

  // Half the widest stroke, and two image pixels for antialiasing, in page
  // pixels.
  const double reach = strokeWidth(0) / 2 + 2 / factor;
  const std::vector<double> regionPx = regionPixels(map, frame);
  const std::vector<bool> bands = shownBands(map, frame, regionPx);
  const std::vector<uint32_t> deepFirst = deepestFirst(map);
  const std::vector<Rows> regions = regionRows(map, frame, reach);
  std::vector<Rows> labelExtents;
  FontChooser fonts;
  fonts.faceFor('x');
  for (const PlacedLabel& label : labels) {
    labelExtents.push_back(labelRows(label, reach));
    for (const PlacedGlyph& g : label.glyphs) fonts.face(g.face);
  }
  const OutlinePaths outlines(map, smooth), exact(map, false);
  std::mutex labelTurn;
  const PictureParts parts{map,      fill,  frame,     factor,  reach,  smooth,       outlines, exact,
                           regionPx, bands, deepFirst, regions, labels, labelExtents, fonts,    labelTurn};

  // The strips side by side, each drawn into an image of its own (cairo draws
  // into distinct surfaces from several threads) with kStripPad rows more
  // on either side, whose own rows are then copied into the picture: at the
  // edge of a surface cairo's antialiasing rounds a little differently, so
  // a strip as large as its rows alone would not be the whole picture's.
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  const int strips = int((ph + kStripRows - 1) / kStripRows);
  std::vector<cairo_status_t> status(size_t(strips), CAIRO_STATUS_SUCCESS);
  const orv::WorkPiece drawn("rows", size_t(ph));
  orv::runTasks(size_t(strips), [&](size_t s) {
    const int first = int(s) * kStripRows, rows = std::min(kStripRows, int(ph) - first);
    const int top = std::max(0, first - kStripPad), bottom = std::min(int(ph), first + rows + kStripPad);
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> part(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(pw), bottom - top), cairo_surface_destroy);
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> context(cairo_create(part.get()), cairo_destroy);
    cairo_translate(context.get(), 0, -top);
    parts.draw(context.get(), Rows{top / factor, bottom / factor});
    cairo_surface_flush(part.get());
    status[s] = cairo_status(context.get());
    if (status[s] != CAIRO_STATUS_SUCCESS) return;
    const int partStride = cairo_image_surface_get_stride(part.get());
    const unsigned char* from = cairo_image_surface_get_data(part.get());
    for (int y = first; y < first + rows; ++y)
      std::memcpy(data + size_t(y) * size_t(stride), from + size_t(y - top) * size_t(partStride),
                  size_t(pw) * 4);
    drawn.add(size_t(rows));
  });
  cairo_surface_mark_dirty(surface.get());
  for (cairo_status_t s : status)
    if (s != CAIRO_STATUS_SUCCESS)
      throw FileError(std::string("cannot draw the PNG image: ") + cairo_status_to_string(s));
  std::string png;
  if (cairo_surface_write_to_png_stream(surface.get(), appendBytes, &png) != CAIRO_STATUS_SUCCESS)
    throw FileError("cannot encode the PNG image");
  return png;
}

}  // namespace

std::string pngSizeProblem(int width, int dpi) {
  const long pixels = std::max(1L, std::lround(width * (dpi / 96.0)));
  const std::string wide = "a PNG " + std::to_string(pixels) + " pixels wide (--width " +
                           std::to_string(width) + " at --dpi " + std::to_string(dpi) + ")";
  if (pixels > 32767) return wide + " is more than the 32767 pixels a side can have; lower --width or --dpi";
  const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
  const double memory = pages > 0 && page > 0 ? double(pages) * double(page) : 0;
  const double bytes = 4.0 * double(pixels) * double(pixels);
  if (memory > 0 && bytes > memory / 2) {
    char text[160];
    std::snprintf(text, sizeof text,
                  " takes about %.1f GiB for its picture, more than half of the memory (%.1f GiB); lower "
                  "--width or --dpi",
                  bytes / double(1 << 30), memory / double(1 << 30));
    return wide + text;
  }
  return std::string();
}

std::string pngImage(const MapData& map, const std::vector<orv::Color>& fill, int width, int dpi,
                     bool smooth) {
  std::string png = drawPng(map, fill, width, dpi, smooth);
  // cairo and fontconfig keep their font caches in static data, which leak
  // checkers report as lost at exit; with every cairo object gone, they are
  // released here (the next PNG loads the font configuration again).
  cairo_debug_reset_static_data();
  FcFini();
  return png;
}

}  // namespace tessarea
