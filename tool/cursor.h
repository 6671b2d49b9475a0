// A read position in a text that keeps its line and column, for readers
// that report where a fault stands. Columns count characters (UTF-8
// sequences), not bytes; both start at 1.
#ifndef TESSAREA_TOOL_CURSOR_H
#define TESSAREA_TOOL_CURSOR_H

#include <string_view>

#include "tool/errors.h"

namespace tessarea {

class TextCursor {
 public:
  explicit TextCursor(std::string_view text) : s_(text) {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;  // a byte-order mark is no character
  }
  bool atEnd() const { return i_ >= s_.size(); }
  char peek(size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }
  std::string_view rest() const { return s_.substr(i_); }
  size_t offset() const { return i_; }
  SourcePos pos() const { return {line_, column_}; }
  void advance() {
    unsigned char c = s_[i_++];
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column_;
    }
  }
  void advance(size_t count) {
    while (count--) advance();
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
  unsigned line_ = 1, column_ = 1;
};

}  // namespace tessarea

#endif
