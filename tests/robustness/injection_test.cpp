// Hostile names through the command: every output shows them as text.
// The outputs are parsed back (XML, JSON, the page's data element) and each
// name read back as it was given (fuzz/checks.h), which no name could
// survive had it opened markup, ended a string or ended the script.
#include "command.h"
#include "fuzz/checks.h"
#include "tests/tool/xml_check.h"

namespace {

const char* const kHostile[] = {
    "</script><script>alert(1)</script>",
    "<img src=x onerror=alert(1)>",
    "</SCRIPT\t>",
    "<!-- <script>",
    "]]><![CDATA[",
    "\"quoted\" & 'single' &amp; &#60; &lt;",
    "\\\"}]}, {\"injected\": true",
    "line\u2028separator\u2029",
    "${alert(1)} {{x}}",
    "<svg onload=alert(1)>",
    "javascript:alert(1)",
};

}  // namespace

TEST_F(Robustness, HostileNamesStayTextInEveryOutput) {
  nlohmann::ordered_json root = {{"name", "<title>root</title>"},
                                 {"children", nlohmann::ordered_json::array()}};
  unsigned k = 0;
  for (const char* name : kHostile) {
    // Half of them as ids too, which the JSON outputs write.
    nlohmann::ordered_json child = {{"name", name},
                                    {"children", {{{"name", std::string(name) + " leaf"}, {"value", ++k}}}}};
    if (k % 2) child["id"] = name;
    root["children"].push_back(child);
  }
  // Names that do not survive as they are: a NUL, control characters and
  // invalid UTF-8 become U+FFFD or escapes; they must not break the outputs.
  const char controls[] = "nul\0byte\x01\x1b[31m";
  root["children"].push_back({{"name", std::string(controls, sizeof controls - 1)}, {"value", 1}});
  put("hostile.json", root.dump());
  std::string bytes = get("hostile.json");
  bytes.insert(bytes.size() - 2, ",{\"name\": \"bad \xff\xfe\xc3\x28 utf8\", \"value\": 2}");
  put("hostile.json", bytes);

  expectSoundMap("hostile.json", true);

  // Nothing but the writer's own elements: no name made one.
  std::string why;
  std::vector<XmlElement> elements;
  ASSERT_TRUE(checkXml(get("m.svg"), why, &elements)) << why;
  for (const XmlElement& e : elements)
    for (const char* injected : {"script", "img", "svg:svg", "foreignObject"}) EXPECT_NE(e.name, injected);
  EXPECT_EQ(elements.front().name, "svg");
  const std::string page = get("m.html");
  size_t scripts = 0;
  for (size_t at = page.find("<script"); at != std::string::npos; at = page.find("<script", at + 1))
    ++scripts;
  EXPECT_EQ(scripts, 2u) << "the data element and the viewer's script, nothing more";
}
