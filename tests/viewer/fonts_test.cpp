// The PNG's fonts: names in the scripts of a world map are drawn with real
// glyphs, each character from a font that holds it.
#include "tool/fonts.h"

#include <gtest/gtest.h>

#include "tool/text.h"

using namespace tessarea;

namespace {

// The glyph index `face` gives code point c (0 is the "missing glyph" box).
unsigned long glyphIndex(cairo_font_face_t* face, uint32_t c) {
  cairo_matrix_t size, identity;
  cairo_matrix_init_scale(&size, 20, 20);
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_scaled_font_t* font = cairo_scaled_font_create(face, &size, &identity, options);
  cairo_font_options_destroy(options);
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  std::string utf8;
  if (c < 0x80) {
    utf8 += char(c);
  } else if (c < 0x800) {
    utf8 += char(0xC0 | c >> 6);
    utf8 += char(0x80 | (c & 0x3F));
  } else {
    utf8 += char(0xE0 | c >> 12);
    utf8 += char(0x80 | (c >> 6 & 0x3F));
    utf8 += char(0x80 | (c & 0x3F));
  }
  unsigned long index = 0;
  if (cairo_scaled_font_text_to_glyphs(font, 0, 0, utf8.c_str(), int(utf8.size()), &glyphs, &count, nullptr,
                                       nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
      count == 1)
    index = glyphs[0].index;
  cairo_glyph_free(glyphs);
  cairo_scaled_font_destroy(font);
  return index;
}

}  // namespace

TEST(Fonts, EveryScriptOfAWorldMapHasGlyphs) {
  struct Name {
    const char* script;
    const char* utf8;
  };
  const Name names[] = {{"Latin", "Z\xC3\xBCrich"},
                        {"Han", "\xE6\x9D\xB1\xE4\xBA\xAC"},
                        {"Kana", "\xE3\x81\x97\xE3\x82\x93\xE3\x81\x98\xE3\x82\x85\xE3\x81\x8F"},
                        {"Hangul", "\xEC\x84\x9C\xEC\x9A\xB8"},
                        {"Arabic", "\xD8\xA7\xD9\x84\xD9\x82\xD8\xA7\xD9\x87\xD8\xB1\xD8\xA9"},
                        {"Hebrew", "\xD7\x99\xD7\xA8\xD7\x95\xD7\xA9\xD7\x9C\xD7\x99\xD7\x9D"},
                        {"Cyrillic", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},
                        {"Greek", "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1"}};
  FontChooser fonts;
  for (const Name& name : names) {
    for (const CodePoint& p : codePoints(name.utf8)) {
      const uint32_t c = p.value;
      EXPECT_NE(glyphIndex(fonts.faceFor(c), c), 0u)
          << name.script << " U+" << std::hex << c << " from " << fonts.fileFor(c);
    }
  }
  // The check can fail: a noncharacter has no glyph in any font.
  EXPECT_EQ(glyphIndex(fonts.faceFor(0xFFFF), 0xFFFF), 0u);
  // Latin text keeps the stack's first font.
  EXPECT_NE(fonts.fileFor('a').find("NotoSans"), std::string::npos) << fonts.fileFor('a');
}
