#include "tool/progress.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace tessarea {

int LineTimer::overflow(int c) {
  if (c == traits_type::eof()) return traits_type::not_eof(c);
  if (!sink_) return c;
  const auto now = std::chrono::steady_clock::now();
  if (c == '\n' && timed_ && lineOpen_) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " (%.2f s)", std::chrono::duration<double>(now - lineStart_).count());
    sink_->sputn(buf, std::char_traits<char>::length(buf));
  }
  if (c == '\n') {
    lineOpen_ = false;
  } else if (!lineOpen_) {
    lineOpen_ = true;
    lineStart_ = now;
  }
  return sink_->sputc(char(c));
}

ProgressRouter::ProgressRouter(bool quiet, bool timed)
    : oldOut_(std::cout.rdbuf()),
      oldErr_(std::cerr.rdbuf()),
      out_(quiet ? nullptr : oldErr_, timed),
      err_(nullptr, false) {
  std::cout.flush();
  std::cout.rdbuf(&out_);
  if (quiet) std::cerr.rdbuf(&err_);
}

ProgressRouter::~ProgressRouter() {
  std::cout.flush();
  std::cout.rdbuf(oldOut_);
  std::cerr.rdbuf(oldErr_);
}

}  // namespace tessarea
