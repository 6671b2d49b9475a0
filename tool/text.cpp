#include "tool/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tessarea {

void appendShortest(std::string& out, float v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void appendShortest(std::string& out, double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

namespace {

constexpr uint64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// |v| rounded to `decimals` decimals, as an integer count of 10^-decimals,
// rounded half to even on v's exact binary value: what the fixed notation
// of std::to_chars gives, found with integer arithmetic: |v| = m 2^-shift
// with an integer m < 2^53, so m 10^decimals is exact in 128 bits. False
// when v is not finite, or |v| >= 2^53, or its count could exceed 2^64.
bool fixedCount(double v, int decimals, uint64_t& count) {
  if (decimals < 0 || decimals > 9) return false;
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const int exponent = int(bits >> 52) & 0x7ff;
  uint64_t m = bits & ((uint64_t(1) << 52) - 1);
  if (exponent > 1075) return false;  // |v| >= 2^53, or not finite
  int shift = 1074;                   // subnormal
  if (exponent > 0) {
    m |= uint64_t(1) << 52;
    shift = 1075 - exponent;
  }
  const unsigned __int128 p = (unsigned __int128)m * kPow10[decimals];
  unsigned __int128 rounded = p;
  if (shift >= 128) {  // p < 2^83: less than half a unit
    rounded = 0;
  } else if (shift > 0) {
    const unsigned __int128 q = p >> shift, rest = p - (q << shift),
                            half = (unsigned __int128)1 << (shift - 1);
    rounded = q + ((rest > half || (rest == half && (q & 1))) ? 1 : 0);
  }
  if (rounded >> 64) return false;
  count = uint64_t(rounded);
  return true;
}

// fixedCount's answer for the |v| < 2^32 that need no exact product: |v|
// 10^decimals in double is within half a step of the exact product, so
// when it lies farther than a step from the nearest half-integer both round
// to the same integer. False (for fixedCount to decide) near a tie, and for
// larger or non-finite v.
bool quickCount(double v, int decimals, uint64_t& count) {
  const double a = std::fabs(v);
  if (!(a < 4294967296.0) || decimals < 0 || decimals > 9) return false;
  const double t = a * double(kPow10[decimals]);
  // t < 2^62: the conversion truncates, which is the floor.
  const uint64_t whole = uint64_t(t);
  const double rest = t - double(whole);
  // A step of t is at most t 2^-52; 2^-51 t also covers rest's own rounding.
  if (std::fabs(rest - 0.5) <= t * 0x1p-51 + 0x1p-60) return false;
  count = whole + (rest > 0.5);
  return true;
}

// Writes `count` units of 10^-kDecimals at p: the whole part, then the
// decimals without trailing zeros. Returns the end. One function per count
// of decimals, so that the compiler divides by a constant.
template <int kDecimals>
char* writeCount(char* p, uint64_t count) {
  constexpr uint64_t kScale = kPow10[kDecimals];
  uint64_t fraction = count % kScale;
  p = std::to_chars(p, p + 20, count / kScale).ptr;
  if (fraction) {
    int digits = kDecimals;
    for (; fraction % 10 == 0; fraction /= 10) --digits;
    *p++ = '.';
    for (char* q = p + digits; q > p; fraction /= 10) *--q = char('0' + fraction % 10);
    p += digits;
  }
  return p;
}

constexpr char* (*kWriteCount[])(char*, uint64_t) = {
    writeCount<0>, writeCount<1>, writeCount<2>, writeCount<3>, writeCount<4>,
    writeCount<5>, writeCount<6>, writeCount<7>, writeCount<8>, writeCount<9>};

}  // namespace

char* writeFixed(char* p, double v, int decimals) {
  uint64_t count;
  if (quickCount(v, decimals, count) || fixedCount(v, decimals, count)) {
    if (std::signbit(v) && count != 0) *p++ = '-';
    return kWriteCount[decimals](p, count);
  }
  char* const start = p;
  char* end = std::to_chars(p, p + kMostFixedChars, v, std::chars_format::fixed, decimals).ptr;
  if (std::string_view(start, end - start).find('.') != std::string_view::npos) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  if (end - start == 2 && start[0] == '-' && start[1] == '0') {
    start[0] = '0';
    end = start + 1;
  }
  return end;
}

void appendFixed(std::string& out, double v, int decimals) {
  char buf[kMostFixedChars];
  out.append(buf, size_t(writeFixed(buf, v, decimals) - buf));
}

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at s[i], or 0 when it is invalid
// (overlong forms, surrogates and values above U+10FFFF are invalid).
size_t sequenceLength(std::string_view s, size_t i, uint32_t& cp) {
  unsigned char c = s[i];
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t len;
  uint32_t min;
  if ((c & 0xE0) == 0xC0) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    unsigned char d = s[i + k];
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Calls f(sequence, code point) for each character of `in`, with U+FFFD in
// place of each invalid byte.
template <typename F>
void forEachChar(std::string_view in, F&& f) {
  for (size_t i = 0; i < in.size();) {
    uint32_t cp = 0;
    size_t len = sequenceLength(in, i, cp);
    if (len == 0) {
      f(kReplacement, 0xFFFDu);
      ++i;
    } else {
      f(in.substr(i, len), cp);
      i += len;
    }
  }
}
}  // namespace

std::string validUtf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  forEachChar(in, [&](std::string_view seq, uint32_t) { out.append(seq); });
  return out;
}

void appendXml(std::string& out, std::string_view text) {
  forEachChar(text, [&](std::string_view seq, uint32_t cp) {
    switch (cp) {
      case '&':
        out += "&amp;";
        return;
      case '<':
        out += "&lt;";
        return;
      case '>':
        out += "&gt;";
        return;
      case '"':
        out += "&quot;";
        return;
      case '\'':
        out += "&apos;";
        return;
      default:
        break;
    }
    bool forbidden = (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0xFFFE || cp == 0xFFFF;
    out.append(forbidden ? kReplacement : seq);
  });
}

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  forEachChar(text, [&](std::string_view seq, uint32_t cp) {
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += char(cp);
    } else if (cp < 0x20) {
      static const char hex[] = "0123456789abcdef";
      out += "\\u00";
      out += hex[cp >> 4];
      out += hex[cp & 15];
    } else {
      out.append(seq);
    }
  });
  out += '"';
}

std::vector<CodePoint> codePoints(std::string_view s) {
  std::vector<CodePoint> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t v = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n && i + k < s.size(); ++k)
      v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back({v, i, std::min(n, s.size() - i)});
    i += n;
  }
  return out;
}

}  // namespace tessarea
