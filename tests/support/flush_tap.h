// FlushTap: a stream buffer that hands what was written to a callback at
// every flush, for tests and benchmarks that follow the plugin's progress
// text (each stage label is flushed on its own, before the stage runs).
// Header-only, so that benchmark programs can use it too.
#ifndef TESSAREA_TESTS_FLUSH_TAP_H
#define TESSAREA_TESTS_FLUSH_TAP_H

#include <functional>
#include <streambuf>
#include <string>
#include <utility>

class FlushTap : public std::streambuf {
 public:
  // onFlush(chunk): what was written since the previous flush, never empty.
  // It may write to the stream it taps; that text comes with the next flush.
  explicit FlushTap(std::function<void(const std::string&)> onFlush) : onFlush_(std::move(onFlush)) {}

 protected:
  int overflow(int c) override {
    if (c != traits_type::eof()) pending_.push_back(char(c));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, size_t(n));
    return n;
  }
  int sync() override {
    if (pending_.empty()) return 0;
    std::string chunk;
    chunk.swap(pending_);
    onFlush_(chunk);
    return 0;
  }

 private:
  std::function<void(const std::string&)> onFlush_;
  std::string pending_;
};

#endif
