#include "xml_check.h"

#include <cstdint>

namespace {

struct Checker {
  const std::string& s;
  size_t i = 0;
  std::string why;

  bool fail(const std::string& what) {
    why = what + " at byte " + std::to_string(i);
    return false;
  }
  bool nameChar(char c) const {
    return isalnum((unsigned char)c) || c == ':' || c == '_' || c == '-' || c == '.';
  }
  bool readName(std::string& name) {
    size_t b = i;
    while (i < s.size() && nameChar(s[i])) ++i;
    name = s.substr(b, i - b);
    return !name.empty() && !isdigit((unsigned char)name[0]) && name[0] != '-' && name[0] != '.';
  }
  void space() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  }
  // Decodes character data up to `stop`; '<' is never allowed inside.
  bool chars(char stop, std::string& out) {
    while (i < s.size() && s[i] != stop) {
      if (s[i] == '<') return fail("raw '<'");
      if (s[i] == '&') {
        size_t semi = s.find(';', i);
        if (semi == std::string::npos) return fail("unterminated entity");
        std::string e = s.substr(i + 1, semi - i - 1);
        static const std::map<std::string, std::string> known = {
            {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
        if (known.count(e))
          out += known.at(e);
        else if (e.size() > 1 && e[0] == '#')
          out += '?';
        else
          return fail("unknown entity &" + e + ";");
        i = semi + 1;
        continue;
      }
      out += s[i++];
    }
    return true;
  }
};

bool validChars(const std::string& s, std::string& why) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return why = "invalid UTF-8 at byte " + std::to_string(i), false;
    uint32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return why = "invalid UTF-8 at byte " + std::to_string(i), false;
      cp = cp << 6 | (s[i + k] & 0x3F);
    }
    if ((cp < 0x20 && cp != 9 && cp != 10 && cp != 13) || cp == 0xFFFE || cp == 0xFFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return why = "a character XML forbids at byte " + std::to_string(i), false;
    i += len;
  }
  return true;
}

}  // namespace

bool checkXml(const std::string& xml, std::string& why, std::vector<XmlElement>* elements) {
  if (!validChars(xml, why)) return false;
  Checker c{xml, 0, ""};
  if (xml.rfind("<?xml", 0) == 0) {
    size_t end = xml.find("?>");
    if (end == std::string::npos) return why = "unterminated prolog", false;
    c.i = end + 2;
  }
  std::vector<std::pair<std::string, size_t>> open;  // name, index in elements
  std::vector<XmlElement> all;
  bool rootSeen = false;
  for (;;) {
    std::string text;
    if (!c.chars('<', text)) return why = c.why, false;
    if (open.empty() && text.find_first_not_of(" \t\r\n") != std::string::npos)
      return why = "text outside the root element", false;
    if (!open.empty()) all[open.back().second].text += text;
    if (c.i >= xml.size()) break;
    ++c.i;  // '<'
    if (xml.compare(c.i, 3, "!--") == 0) {
      size_t end = xml.find("-->", c.i);
      if (end == std::string::npos) return why = "unterminated comment", false;
      c.i = end + 3;
      continue;
    }
    if (xml[c.i] == '/') {
      ++c.i;
      std::string name;
      if (!c.readName(name)) return why = "bad closing tag", false;
      c.space();
      if (c.i >= xml.size() || xml[c.i] != '>') return why = "bad closing tag", false;
      ++c.i;
      if (open.empty() || open.back().first != name) return why = "mismatched </" + name + ">", false;
      open.pop_back();
      continue;
    }
    if (open.empty() && rootSeen) return why = "a second root element", false;
    rootSeen = true;
    XmlElement e;
    if (!c.readName(e.name)) return why = "bad element name", false;
    for (;;) {
      c.space();
      if (c.i >= xml.size()) return why = "unterminated tag", false;
      if (xml[c.i] == '>' || xml.compare(c.i, 2, "/>") == 0) break;
      std::string name, value;
      if (!c.readName(name)) return c.fail("bad attribute name"), why = c.why, false;
      c.space();
      if (c.i >= xml.size() || xml[c.i] != '=') return why = "attribute without value", false;
      ++c.i;
      c.space();
      char q = c.i < xml.size() ? xml[c.i] : 0;
      if (q != '"' && q != '\'') return why = "unquoted attribute", false;
      ++c.i;
      if (!c.chars(q, value)) return why = c.why, false;
      if (c.i >= xml.size()) return why = "unterminated attribute", false;
      ++c.i;
      if (!e.attributes.emplace(name, value).second) return why = "repeated attribute " + name, false;
    }
    bool empty = xml[c.i] == '/';
    c.i += empty ? 2 : 1;
    all.push_back(e);
    if (!empty) open.push_back({e.name, all.size() - 1});
  }
  if (!open.empty()) return why = "unclosed <" + open.back().first + ">", false;
  if (!rootSeen) return why = "no root element", false;
  if (elements) *elements = std::move(all);
  return true;
}
