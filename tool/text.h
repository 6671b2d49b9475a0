// Text for the writers: numbers in a fixed, locale-free form and strings
// made safe for XML and JSON.
//
// Guarantees:
//  1. Numbers: appendShortest gives the shortest decimal that reads back as
//     exactly the same float (or double); appendFixed rounds to at most
//     `decimals` decimals and drops trailing zeros ("-0" becomes "0"). Both
//     write no exponent for appendFixed, never depend on the locale, and are
//     the same on every run. Non-finite values are the caller's to avoid.
//  2. Strings from the data may hold any bytes: every escaping function
//     first replaces each invalid UTF-8 sequence by U+FFFD, so the output is
//     valid UTF-8. appendXml also replaces the characters XML 1.0 forbids
//     (control characters other than tab, line feed and carriage return,
//     U+FFFE, U+FFFF) by U+FFFD and escapes & < > " '. appendJsonString
//     writes a quoted JSON string with \" \\ and \u00XX for control bytes.
//  3. codePoints decodes valid UTF-8 (as validUtf8 makes it): each code
//     point with the byte it starts at and its length, in text order.
#ifndef TESSAREA_TOOL_TEXT_H
#define TESSAREA_TOOL_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessarea {

void appendShortest(std::string& out, float v);
void appendShortest(std::string& out, double v);
void appendFixed(std::string& out, double v, int decimals);
// appendFixed's text written at p, which has room for kMostFixedChars;
// returns its end. For writers that gather a few numbers before one append.
constexpr size_t kMostFixedChars = 400;
char* writeFixed(char* p, double v, int decimals);

// `in` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string validUtf8(std::string_view in);
void appendXml(std::string& out, std::string_view text);
void appendJsonString(std::string& out, std::string_view text);

struct CodePoint {
  uint32_t value;
  size_t begin, size;
};
std::vector<CodePoint> codePoints(std::string_view s);

}  // namespace tessarea

#endif
