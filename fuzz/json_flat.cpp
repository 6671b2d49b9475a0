// The JSON reader, seeded with flat lists of nodes ([{"id", "parentId"}, ...]),
// with the name and weight fields named as --name label --weight size would.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tessarea::ReadOptions fields;
  fields.nameField = "label";
  fields.weightField = "size";
  const std::string_view text = fuzz::asText(data, size);
  fuzz::checkReader("fuzz.json", [&] { return tessarea::readJson(text, "fuzz.json", fields); });
  return 0;
}
