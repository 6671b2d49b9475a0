#include "tool/fonts.h"

#include <cairo-ft.h>

namespace tessarea {

FontChooser::FontChooser() {
  pattern_ = FcNameParse(reinterpret_cast<const FcChar8*>(kFontFamily));
  if (!pattern_) return;
  FcConfigSubstitute(nullptr, pattern_, FcMatchPattern);
  FcDefaultSubstitute(pattern_);
  FcResult result;
  // Trimmed: a font that adds no character to those before it is left out.
  fonts_ = FcFontSort(nullptr, pattern_, FcTrue, nullptr, &result);
  if (fonts_) faces_.assign(size_t(fonts_->nfont), nullptr);
}

FontChooser::~FontChooser() {
  for (cairo_font_face_t* f : faces_)
    if (f) cairo_font_face_destroy(f);
  if (toy_) cairo_font_face_destroy(toy_);
  if (fonts_) FcFontSetDestroy(fonts_);
  if (pattern_) FcPatternDestroy(pattern_);
}

uint32_t FontChooser::indexFor(uint32_t c) const {
  if (!fonts_) return 0;
  for (int i = 0; i < fonts_->nfont; ++i) {
    FcCharSet* set = nullptr;
    if (FcPatternGetCharSet(fonts_->fonts[i], FC_CHARSET, 0, &set) == FcResultMatch &&
        FcCharSetHasChar(set, c))
      return uint32_t(i);
  }
  return 0;
}

cairo_font_face_t* FontChooser::face(uint32_t i) {
  if (i >= faces_.size()) {
    if (!toy_)
      toy_ = cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    return toy_;
  }
  if (!faces_[i]) {
    // The sorted set holds the fonts as found; rendering options (hinting,
    // antialiasing) come from the pattern asked for.
    FcPattern* ready = FcFontRenderPrepare(nullptr, pattern_, fonts_->fonts[i]);
    faces_[i] = cairo_ft_font_face_create_for_pattern(ready);
    FcPatternDestroy(ready);  // cairo keeps its own reference
  }
  return faces_[i];
}

std::string FontChooser::file(uint32_t index, int* faceIndex) const {
  if (faces_.empty() || index >= faces_.size()) return "";
  FcChar8* file = nullptr;
  if (FcPatternGetString(fonts_->fonts[index], FC_FILE, 0, &file) != FcResultMatch) return "";
  if (faceIndex && FcPatternGetInteger(fonts_->fonts[index], FC_INDEX, 0, faceIndex) != FcResultMatch)
    *faceIndex = 0;
  return reinterpret_cast<const char*>(file);
}

}  // namespace tessarea
