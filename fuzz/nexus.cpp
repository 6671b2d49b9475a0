// The NEXUS reader: its first tree, the second by number, and one by name,
// with leaves weighing 1 and with --weight length.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::asText(data, size);
  tessarea::ReadOptions first, second, named;
  second.tree = "2";
  second.weightField = "length";
  named.tree = "a";
  for (const tessarea::ReadOptions* o : {&first, &second, &named})
    fuzz::checkReader("fuzz.nex", [&] { return tessarea::readNexus(text, "fuzz.nex", *o).tree; });
  return 0;
}
