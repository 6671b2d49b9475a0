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
    : stageLines_(quiet ? nullptr : std::cerr.rdbuf(), timed),
      noteLines_(quiet ? nullptr : std::cerr.rdbuf(), false),
      stages_(&stageLines_),
      notes_(&noteLines_) {
  std::cout.flush();
}

ProgressRouter::~ProgressRouter() {
  stages_.flush();
  notes_.flush();
}

}  // namespace tessarea
