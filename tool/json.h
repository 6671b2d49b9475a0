// A JSON reader that remembers where every value stands in the text, so
// that the tree readers can name the line and column of a faulty node.
// This is why the command has a reader of its own: nlohmann-json (which the
// tests use to read what the command writes) keeps no positions, so a fault
// found after parsing, such as a duplicate id or a weight that is not a
// number, could not be placed in the text.
//
// Guarantees:
//  1. JsonDocument::parse accepts exactly RFC 8259 JSON (one value, with
//     surrounding white space; a leading UTF-8 byte-order mark is skipped).
//     Any other text throws InputError "FILE:LINE:COLUMN: invalid JSON: ..."
//     at the first offending character.
//  2. Values live in one flat array, containers link to their first child
//     and each value to its next sibling: parsing and destruction use no
//     recursion, so nesting of any depth is fine (memory about 40 bytes per
//     value plus the text of its strings).
//  3. Strings are decoded (escapes, surrogate pairs); numbers keep their
//     source text (ids compare by it) and their double value.
#ifndef TESSAREA_TOOL_JSON_H
#define TESSAREA_TOOL_JSON_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tool/errors.h"

namespace tessarea {

class JsonDocument {
 public:
  enum Kind : uint8_t { Null, False, True, Number, String, Array, Object };
  static constexpr uint32_t kNoValue = 0xffffffffu;

  struct Value {
    Kind kind = Null;
    SourcePos pos;
    uint32_t firstChild = kNoValue;  // arrays and objects
    uint32_t nextSibling = kNoValue;
    uint32_t childCount = 0;
    uint32_t textBegin = 0, textSize = 0;  // string value, or number text
    uint32_t keyBegin = 0, keySize = 0;    // member name inside an object
    double number = 0;
  };

  // Parses `text`; `file` names it in messages.
  static JsonDocument parse(std::string_view text, const std::string& file);

  uint32_t root() const { return 0; }
  const Value& operator[](uint32_t v) const { return values_[v]; }
  std::string_view text(uint32_t v) const {
    return std::string_view(strings_).substr(values_[v].textBegin, values_[v].textSize);
  }
  std::string_view key(uint32_t v) const {
    return std::string_view(strings_).substr(values_[v].keyBegin, values_[v].keySize);
  }
  // The first member of object v named `name`, or kNoValue.
  uint32_t member(uint32_t v, std::string_view name) const;
  // The children of array or object v, in order.
  std::vector<uint32_t> items(uint32_t v) const;
  // A string's text, a number's source text, "true"/"false"; empty for
  // null and containers.
  std::string scalarText(uint32_t v) const;
  // The JSON kind of v in words ("a string", "an object", ...).
  static const char* describe(Kind k);

 private:
  std::vector<Value> values_;
  std::string strings_;
  friend class JsonParser;
};

}  // namespace tessarea

#endif
