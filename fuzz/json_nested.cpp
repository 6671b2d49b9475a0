// The JSON reader, seeded with nested trees ({"name", "children": [...]}),
// and compared with a reference parser.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::asText(data, size);
  fuzz::checkReader("fuzz.json", [&] { return tessarea::readJson(text, "fuzz.json", {}); });
  fuzz::compareJsonWithReference(text);
  return 0;
}
