// Fonts for the pictures: one font stack for every writer, and for the PNG
// a choice of font per character, so that names in any script are drawn
// with real glyphs rather than empty boxes.
//
// Guarantees:
//  1. kFontStack is the CSS font-family list the SVG and the page name:
//     Noto Sans (Latin, Greek, Cyrillic, Hebrew, Arabic through its Noto
//     siblings), Noto Sans CJK SC (Chinese, Japanese, Korean), then DejaVu
//     Sans and the viewer's sans-serif.
//  2. FontChooser asks fontconfig once, when made, for the fonts it would
//     use for kFontFamily, best first; faceFor(c) is the first of them whose
//     character set holds code point c, or the first of them when none
//     does. The same machine's fonts always give the same choice.
//  3. Faces are made on first use and owned by the chooser; they stay valid
//     while it lives. A chooser must be gone before cairo's or fontconfig's
//     static data is reset (png_writer.cpp does that after every picture).
#ifndef TESSAREA_TOOL_FONTS_H
#define TESSAREA_TOOL_FONTS_H

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tessarea {

constexpr const char* kFontFamily = "Noto Sans";
constexpr const char* kFontStack = "'Noto Sans','Noto Sans CJK SC','DejaVu Sans',sans-serif";

class FontChooser {
 public:
  FontChooser();
  ~FontChooser();
  FontChooser(const FontChooser&) = delete;
  FontChooser& operator=(const FontChooser&) = delete;

  // The face to draw code point c with (never null; cairo's own "sans-serif"
  // toy face when fontconfig knows no font at all).
  cairo_font_face_t* faceFor(uint32_t c) { return face(indexFor(c)); }
  // The index of the font faceFor(c) uses, and the face of an index (the
  // same machine's fonts give the same indices to every chooser).
  uint32_t indexFor(uint32_t c) const;
  cairo_font_face_t* face(uint32_t index);
  // The file of the font faceFor(c) uses, empty for the toy face (tests and
  // diagnostics).
  std::string fileFor(uint32_t c) { return file(indexFor(c)); }
  // The file of the font of an index, and the face's index in it.
  std::string file(uint32_t index, int* faceIndex = nullptr) const;

 private:
  FcPattern* pattern_ = nullptr;
  FcFontSet* fonts_ = nullptr;
  std::vector<cairo_font_face_t*> faces_;  // by index into fonts_, made on first use
  cairo_font_face_t* toy_ = nullptr;
};

}  // namespace tessarea

#endif
