// A strict little XML 1.0 well-formedness check for the SVG writer's tests:
// one root element, tags balanced, attributes quoted and unique, no raw '<'
// or stray '&' in text or attribute values, only known or numeric
// entities, valid UTF-8 and no character XML forbids.
#ifndef TESSAREA_TESTS_XML_CHECK_H
#define TESSAREA_TESTS_XML_CHECK_H

#include <map>
#include <string>
#include <vector>

struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;  // values with entities decoded
  std::string text;                               // decoded text directly inside
};

// True when `xml` is well-formed; otherwise false with the reason and the
// byte offset in `why`. `elements` receives every element in document order.
bool checkXml(const std::string& xml, std::string& why, std::vector<XmlElement>* elements = nullptr);

#endif
