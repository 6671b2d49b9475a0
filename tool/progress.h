// Progress: where the plugin's stage lines go while it runs.
//
// The plugin writes one line per stage to std::cout (its label, flushed,
// then "[completed]" and a line end) and short notes to std::cerr. While a
// ProgressRouter lives:
//  1. std::cout goes to standard error, so standard output stays free for
//     data (-o -). When `timed`, each line gets the time since its first
//     character, " (1.23 s)", before its line end.
//  2. With `quiet`, both streams go nowhere.
// The destructor puts both streams back.
#ifndef TESSAREA_TOOL_PROGRESS_H
#define TESSAREA_TOOL_PROGRESS_H

#include <chrono>
#include <streambuf>

namespace tessarea {

// Forwards characters to `sink`, adding the elapsed time of each line when
// `timed`; discards them when `sink` is null.
class LineTimer : public std::streambuf {
 public:
  LineTimer(std::streambuf* sink, bool timed) : sink_(sink), timed_(timed) {}

 protected:
  int overflow(int c) override;
  int sync() override { return sink_ ? sink_->pubsync() : 0; }

 private:
  std::streambuf* sink_;
  bool timed_;
  bool lineOpen_ = false;
  std::chrono::steady_clock::time_point lineStart_;
};

class ProgressRouter {
 public:
  ProgressRouter(bool quiet, bool timed);
  ~ProgressRouter();
  ProgressRouter(const ProgressRouter&) = delete;
  ProgressRouter& operator=(const ProgressRouter&) = delete;

 private:
  std::streambuf* oldOut_;
  std::streambuf* oldErr_;
  LineTimer out_;
  LineTimer err_;
};

}  // namespace tessarea

#endif
