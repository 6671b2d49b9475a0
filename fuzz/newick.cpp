// The Newick reader, with leaves weighing 1 and with --weight length (the
// branch length).
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::asText(data, size);
  tessarea::ReadOptions lengths;
  lengths.weightField = "length";
  fuzz::checkReader("fuzz.nwk", [&] { return tessarea::readNewick(text, "fuzz.nwk", {}); });
  fuzz::checkReader("fuzz.nwk", [&] { return tessarea::readNewick(text, "fuzz.nwk", lengths); });
  return 0;
}
