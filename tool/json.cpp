#include "tool/json.h"

#include <charconv>

#include "tool/cursor.h"

namespace tessarea {

class JsonParser {
 public:
  JsonParser(std::string_view text, const std::string& file, JsonDocument& doc)
      : c_(text), file_(file), doc_(doc) {}

  void run() {
    struct Frame {
      uint32_t container;
      uint32_t last;
    };
    std::vector<Frame> stack;
    for (;;) {
      // A value is expected here.
      skipSpace();
      uint32_t v = addValue(stack.empty() ? JsonDocument::kNoValue : stack.back().container,
                            stack.empty() ? JsonDocument::kNoValue : stack.back().last);
      if (!stack.empty()) stack.back().last = v;
      char c = peek();
      if (c == '{' || c == '[') {
        doc_.values_[v].kind = c == '{' ? JsonDocument::Object : JsonDocument::Array;
        advance();
        skipSpace();
        if (peek() == (c == '{' ? '}' : ']')) {
          advance();
        } else {
          stack.push_back({v, JsonDocument::kNoValue});
          if (c == '{') readKey();
          continue;
        }
      } else {
        readScalar(v);
      }
      // A value is complete: close containers until one wants another item.
      for (;;) {
        skipSpace();
        if (stack.empty()) {
          if (!atEnd()) fail("text after the end of the JSON value");
          return;
        }
        bool object = doc_.values_[stack.back().container].kind == JsonDocument::Object;
        char close = object ? '}' : ']';
        if (peek() == ',') {
          advance();
          if (object) readKey();
          break;
        }
        if (peek() == close) {
          advance();
          stack.pop_back();
          continue;
        }
        fail(std::string("expected ',' or '") + close + "'" +
             (atEnd() ? " before the end of the input" : ""));
      }
    }
  }

 private:
  [[noreturn]] void fail(const std::string& what) {
    throw InputError(placeMessage(file_, pos(), "invalid JSON: " + what));
  }
  SourcePos pos() const { return c_.pos(); }
  bool atEnd() const { return c_.atEnd(); }
  char peek() const { return c_.peek(); }
  void advance() { c_.advance(); }
  void skipSpace() {
    while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r') advance();
  }

  uint32_t addValue(uint32_t parent, uint32_t previous) {
    JsonDocument::Value val;
    val.pos = pos();
    val.keyBegin = keyBegin_;
    val.keySize = keySize_;
    keySize_ = 0;
    uint32_t v = uint32_t(doc_.values_.size());
    doc_.values_.push_back(val);
    if (parent != JsonDocument::kNoValue) {
      if (previous == JsonDocument::kNoValue)
        doc_.values_[parent].firstChild = v;
      else
        doc_.values_[previous].nextSibling = v;
      ++doc_.values_[parent].childCount;
    }
    return v;
  }

  void readKey() {
    skipSpace();
    if (peek() != '"') fail("expected a member name in double quotes");
    readString(keyBegin_, keySize_);
    skipSpace();
    if (peek() != ':') fail("expected ':' after a member name");
    advance();
  }

  void readScalar(uint32_t v) {
    JsonDocument::Value& val = doc_.values_[v];
    char c = peek();
    if (c == '"') {
      uint32_t b, n;
      readString(b, n);
      doc_.values_[v].kind = JsonDocument::String;
      doc_.values_[v].textBegin = b;
      doc_.values_[v].textSize = n;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      readNumber(v);
    } else if (literal("true")) {
      val.kind = JsonDocument::True;
    } else if (literal("false")) {
      val.kind = JsonDocument::False;
    } else if (literal("null")) {
      val.kind = JsonDocument::Null;
    } else {
      fail(atEnd() ? "unexpected end of the input, a value was expected" : "expected a value");
    }
  }

  bool literal(std::string_view word) {
    if (c_.rest().substr(0, word.size()) != word) return false;
    c_.advance(word.size());
    return true;
  }

  void readNumber(uint32_t v) {
    const char* start = c_.rest().data();
    auto digits = [&] {
      size_t d = c_.offset();
      while (peek() >= '0' && peek() <= '9') advance();
      return c_.offset() - d;
    };
    if (peek() == '-') advance();
    if (peek() == '0') {
      advance();
    } else if (digits() == 0) {
      fail("a number needs digits");
    }
    if (peek() == '.') {
      advance();
      if (digits() == 0) fail("a number needs digits after the decimal point");
    }
    if (peek() == 'e' || peek() == 'E') {
      advance();
      if (peek() == '+' || peek() == '-') advance();
      if (digits() == 0) fail("a number needs digits in its exponent");
    }
    JsonDocument::Value& val = doc_.values_[v];
    val.kind = JsonDocument::Number;
    val.textBegin = uint32_t(doc_.strings_.size());
    const char* end = c_.rest().data();
    val.textSize = uint32_t(end - start);
    doc_.strings_.append(start, end);
    std::from_chars(start, end, val.number);
  }

  unsigned hex4() {
    unsigned cp = 0;
    for (int k = 0; k < 4; ++k) {
      char h = peek();
      int d = h >= '0' && h <= '9'   ? h - '0'
              : h >= 'a' && h <= 'f' ? h - 'a' + 10
              : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                     : -1;
      if (d < 0) fail("\\u needs four hexadecimal digits");
      cp = cp * 16 + unsigned(d);
      advance();
    }
    return cp;
  }

  void appendUtf8(unsigned cp) {
    std::string& out = doc_.strings_;
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }

  // Reads a string starting at its opening quote into strings_.
  void readString(uint32_t& begin, uint32_t& size) {
    advance();
    begin = uint32_t(doc_.strings_.size());
    for (;;) {
      if (atEnd()) fail("a string is not closed before the end of the input");
      unsigned char c = peek();
      if (c == '"') {
        advance();
        break;
      }
      if (c < 0x20) fail("a control character inside a string (write it as an escape)");
      if (c != '\\') {
        doc_.strings_ += char(c);
        advance();
        continue;
      }
      advance();
      char e = peek();
      static const std::string_view simple = "\"\\/bfnrt";
      static const std::string_view meaning = "\"\\/\b\f\n\r\t";
      size_t k = simple.find(e);
      if (e != '\0' && k != std::string_view::npos) {
        doc_.strings_ += meaning[k];
        advance();
      } else if (e == 'u') {
        advance();
        unsigned cp = hex4();
        if (cp >= 0xD800 && cp <= 0xDBFF && c_.rest().substr(0, 2) == "\\u") {
          advance();
          advance();
          unsigned low = hex4();
          cp = low >= 0xDC00 && low <= 0xDFFF ? 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00) : 0xFFFD;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
          cp = 0xFFFD;  // a lone surrogate has no character
        }
        appendUtf8(cp);
      } else {
        fail("an invalid escape in a string");
      }
    }
    size = uint32_t(doc_.strings_.size() - begin);
  }

  TextCursor c_;
  const std::string& file_;
  JsonDocument& doc_;
  uint32_t keyBegin_ = 0, keySize_ = 0;
};

JsonDocument JsonDocument::parse(std::string_view text, const std::string& file) {
  JsonDocument doc;
  JsonParser(text, file, doc).run();
  return doc;
}

uint32_t JsonDocument::member(uint32_t v, std::string_view name) const {
  if (values_[v].kind != Object) return kNoValue;
  for (uint32_t c = values_[v].firstChild; c != kNoValue; c = values_[c].nextSibling)
    if (key(c) == name) return c;
  return kNoValue;
}

std::vector<uint32_t> JsonDocument::items(uint32_t v) const {
  std::vector<uint32_t> out;
  out.reserve(values_[v].childCount);
  for (uint32_t c = values_[v].firstChild; c != kNoValue; c = values_[c].nextSibling) out.push_back(c);
  return out;
}

std::string JsonDocument::scalarText(uint32_t v) const {
  switch (values_[v].kind) {
    case String:
    case Number:
      return std::string(text(v));
    case True:
      return "true";
    case False:
      return "false";
    default:
      return std::string();
  }
}

const char* JsonDocument::describe(Kind k) {
  switch (k) {
    case Null:
      return "null";
    case False:
    case True:
      return "a boolean";
    case Number:
      return "a number";
    case String:
      return "a string";
    case Array:
      return "an array";
    case Object:
      return "an object";
  }
  return "a value";
}

}  // namespace tessarea
