/*
 * Decodes fuzzer bytes, aborts on reported problems, and checks the JSON reader against nlohmann's
 * parser. The comparison first settles whether the text is JSON at all, then walks both trees in
 * step, pairing the reader's pre-order with a stack of reference nodes. Differences are collected
 * as problems and handed to require, which ends the process if there are any.
 */
#include "fuzz/harness.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>

#include "tool/text.h"

namespace fuzz {

// Takes min(most, bytes left), so a short or exhausted input gives a shorter or empty string;
// pointer and count move together for the next read.
std::string Bytes::text(size_t most) {
  const size_t k = most < n_ ? most : n_;
  std::string s(reinterpret_cast<const char*>(p_), k);
  p_ += k;
  n_ -= k;
  return s;
}

void require(const output_check::Problems& problems, const std::string& what) {
  if (problems.empty()) return;
  std::cerr << "broken promise: " << what << "\n" << output_check::lines(problems) << std::flush;
  std::abort();
}

void compareJsonWithReference(std::string_view text) {
  using nlohmann::json;
  bool repeats = false;
  std::vector<std::set<std::string>> keys;  // of every open object
  const json::parser_callback_t watch = [&](int, json::parse_event_t event, json& value) {
    if (event == json::parse_event_t::object_start) keys.emplace_back();
    if (event == json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
    // Names are compared within the innermost open object only: {"a":1,"a":2} sets repeats, while
    // sibling objects may share names.
    if (event == json::parse_event_t::key && !keys.empty())
      repeats |= !keys.back().insert(value.get<std::string>()).second;
    return true;
  };
  // The reference takes a NUL byte for the end of the input.
  if (text.find('\0') != std::string_view::npos) return;
  // The final false makes a syntax error yield a discarded value instead of an exception.
  const json ref = json::parse(text.begin(), text.end(), watch, false);
  if (ref.is_discarded()) return;
  tessarea::InputTree tree;
  tessarea::JsonShape shape;
  try {
    tree = tessarea::readJson(text, "fuzz.json", {}, &shape);
  } catch (const tessarea::InputError& e) {
    // "fuzz.json:LINE:COLUMN: invalid JSON: ..." and no other message says
    // the text is not JSON.
    std::string_view m(e.what());
    m.remove_prefix(std::min(m.size(), std::string_view("fuzz.json:").size()));
    // "3:7: invalid JSON: x" becomes " invalid JSON: x"; min turns npos into the whole length.
    m.remove_prefix(std::min(m.size(), m.find_first_not_of("0123456789:")));
    if (m.substr(0, 15) == " invalid JSON: ")
      require({std::string("JSON the reference accepts is rejected: ") + e.what()}, "the JSON reader");
    return;
  }
  if (shape != tessarea::JsonShape::Nested || repeats) return;
  output_check::Problems out;
  const std::vector<uint32_t> order = tree.preorder();
  std::vector<const json*> stack{&ref};
  size_t k = 0;
  for (; !stack.empty() && k < order.size(); ++k) {
    const json& o = *stack.back();
    stack.pop_back();
    const uint32_t n = order[k];
    const json kids = o.contains("children") && o["children"].is_array() ? o["children"] : json::array();
    if (kids.size() != tree.children[n].size())
      out.push_back("node " + std::to_string(n) + " has " + std::to_string(tree.children[n].size()) +
                    " children, the reference " + std::to_string(kids.size()));
    if (o.contains("name") && o["name"].is_string() && o["name"].get<std::string>() != tree.name[n])
      out.push_back("node " + std::to_string(n) + " is named " +
                    json(tessarea::validUtf8(tree.name[n])).dump() + ", the reference " + o["name"].dump());
    // After a mismatch the two walks may no longer pair the same nodes.
    if (!out.empty()) break;
    if (kids.empty()) continue;
    // The stack needs pointers into ref, because kids is a copy that dies with this iteration.
    const json& children = o.at("children");
    // Pushed in reverse, so the first child is popped first, as pre-order requires.
    for (auto c = children.rbegin(); c != children.rend(); ++c) stack.push_back(&*c);
  }
  if (out.empty() && (k != order.size() || !stack.empty()))
    out.push_back("the reference has another number of nodes");
  require(out, "the nested tree against the reference");
}

}  // namespace fuzz
