// A document handed on in pieces, so that a large one never sits in memory
// whole.
#ifndef TESSAREA_TOOL_SINK_H
#define TESSAREA_TOOL_SINK_H

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

namespace tessarea {

// Writers append to text() and call spill() where a piece may end (after a
// node, say). Once text() holds `piece` bytes or more, spill() hands it to
// the consumer and empties it; finish() hands on whatever is left. Without
// a consumer the whole document stays in text(). The consumer sees the
// document's bytes in order, each exactly once.
class TextSink {
 public:
  using Consumer = std::function<void(const std::string&)>;
  static constexpr size_t kPiece = size_t(1) << 22;

  TextSink() = default;
  explicit TextSink(Consumer consumer, size_t piece = kPiece)
      : consumer_(std::move(consumer)), piece_(piece) {}

  std::string& text() { return text_; }
  void spill() {
    if (consumer_ && text_.size() >= piece_) handOn();
  }
  void finish() {
    if (consumer_ && !text_.empty()) handOn();
  }

 private:
  void handOn() {
    consumer_(text_);
    text_.clear();
  }

  std::string text_;
  Consumer consumer_;
  size_t piece_ = kPiece;
};

}  // namespace tessarea

#endif
