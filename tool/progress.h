// Progress: where the plugin's stage lines and notes go.
//
// The plugin writes one line per stage to its log's stage stream (its label,
// flushed, then "[completed]" and a line end) and short notes to its notes
// stream (host/stagelog.h). A ProgressRouter's log():
//  1. sends the stage lines to standard error, so standard output stays free
//     for data (-o -). When `timed`, each line gets the time since its first
//     character, " (1.23 s)", before its line end.
//  2. sends the notes to standard error as they are.
//  3. With `quiet`, sends both nowhere.
// The global streams are left alone; the log lives as long as the router.
#ifndef TESSAREA_TOOL_PROGRESS_H
#define TESSAREA_TOOL_PROGRESS_H

#include <chrono>
#include <ostream>
#include <streambuf>

#include "host/stagelog.h"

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

  orv::StageLog log() { return {&stages_, &notes_}; }

 private:
  LineTimer stageLines_;
  LineTimer noteLines_;
  std::ostream stages_;
  std::ostream notes_;
};

}  // namespace tessarea

#endif
