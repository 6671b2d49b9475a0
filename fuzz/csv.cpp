// The CSV reader: tables of nodes and path columns.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::asText(data, size);
  fuzz::checkReader("fuzz.csv", [&] { return tessarea::readCsv(text, "fuzz.csv", {}, "fuzz"); });
  return 0;
}
