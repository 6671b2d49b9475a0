// The du reader: SIZE<TAB>PATH lines.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::asText(data, size);
  fuzz::checkReader("fuzz.du", [&] { return tessarea::readDu(text, "fuzz.du", "fuzz"); });
  // Returning 0 lets libFuzzer keep the input for its corpus, whatever the reader made of it.
  return 0;
}
