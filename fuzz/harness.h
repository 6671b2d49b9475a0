// What the fuzz targets share: the fuzzer's bytes read as a sequence of
// choices, the readers' contract, and a loud stop on a broken promise (an
// abort, which libFuzzer and the corpus replay both report with the
// input that caused it).
#ifndef TESSAREA_FUZZ_HARNESS_H
#define TESSAREA_FUZZ_HARNESS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/checks.h"
#include "tool/readers.h"

namespace fuzz {

// The bytes as choices; past the end every byte reads as 0, so any input,
// the empty one included, decodes to something.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : p_(data), n_(size) {}
  uint8_t byte() { return n_ ? (--n_, *p_++) : 0; }
  uint16_t u16() { return uint16_t(byte() | byte() << 8); }
  // Up to `most` raw bytes.
  std::string text(size_t most);

 private:
  const uint8_t* p_;
  size_t n_;
};

// Prints the problems under `what` and aborts, unless there are none.
void require(const output_check::Problems& problems, const std::string& what);

// A reader on the fuzzer's input must keep its contract: a tree that keeps
// the readers' promises, or an InputError whose message starts with
// "FILE:". Anything else it throws escapes, and the fuzzer reports it.
template <typename Read>
void checkReader(const std::string& file, Read&& read) {
  try {
    require(output_check::treeProblems(read()), "the tree read from " + file);
  } catch (const tessarea::InputError& e) {
    if (std::string_view(e.what()).substr(0, file.size() + 1) != file + ":")
      require({std::string("an error that does not name the input first: ") + e.what()}, file);
  }
}

// The JSON reader against a reference parser (nlohmann): text the reference
// accepts is never "invalid JSON" to the reader, and a nested tree whose
// objects repeat no member name (RFC 8259 leaves repeats open) reads as the
// reference sees it: the same nodes in pre-order, with the same number of
// children and, where the reference has a string "name", that name.
void compareJsonWithReference(std::string_view text);

inline std::string_view asText(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzz

#endif
