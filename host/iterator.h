// orvane-core iterators in the framework's style.
//
// An Iterator<T>* is owned by whoever received it and is deleted by them.
// StableIterator copies an iteration first, so the caller may add or delete
// elements while walking it. For new code, `toVector` and the range helpers of
// Graph (nodes(), edges(), inOutNodes(), ...) are simpler.
#ifndef ORV_ITERATOR_H
#define ORV_ITERATOR_H

#include <memory>
#include <utility>
#include <vector>

namespace orv {

template <typename T>
class Iterator {
 public:
  virtual ~Iterator() = default;
  virtual bool hasNext() = 0;
  virtual T next() = 0;
};

// Iterates a vector it owns.
template <typename T>
class VectorIterator : public Iterator<T> {
 public:
  explicit VectorIterator(std::vector<T> v) : v_(std::move(v)) {}
  bool hasNext() override { return i_ < v_.size(); }
  T next() override { return v_[i_++]; }

 private:
  std::vector<T> v_;
  size_t i_ = 0;
};

// Drains and deletes `it`, returning what it listed.
template <typename T>
std::vector<T> toVector(Iterator<T>* it) {
  const std::unique_ptr<Iterator<T>> owned(it);
  std::vector<T> v;
  while (owned->hasNext()) v.push_back(owned->next());
  return v;
}

// A snapshot of an iteration: takes ownership of `it` and copies it at once.
template <typename T>
class StableIterator : public Iterator<T> {
 public:
  explicit StableIterator(Iterator<T>* it) : v_(toVector(it)) {}
  bool hasNext() override { return i_ < v_.size(); }
  T next() override { return v_[i_++]; }
  void restart() { i_ = 0; }
  size_t size() const { return v_.size(); }

 private:
  std::vector<T> v_;
  size_t i_ = 0;
};

}  // namespace orv

#endif
