#include "fuzz/harness.h"

#include <cstdlib>
#include <iostream>

namespace fuzz {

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

}  // namespace fuzz
