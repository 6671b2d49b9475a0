// The JSON reader, seeded with ncdu exports ([1, minor, {metadata}, [folder ...]]).
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::asText(data, size);
  fuzz::checkReader("fuzz.json", [&] { return tessarea::readJson(text, "fuzz.json", {}); });
  return 0;
}
