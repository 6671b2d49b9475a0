// FlatMap<K, V>: a hash table for integer keys, in one flat array.
//
//  1. find(k) gives the value stored for k, or null; insert(k, v) stores v
//     unless k is present, and gives the stored value and whether it was
//     added; operator[](k) gives k's value, adding V() when k is absent;
//     erase(k) removes k and says whether it was there.
//  2. Open addressing with linear probing, at most half full, so that a
//     probe run stays short; erase closes the gap by moving later entries of
//     the run back, so no look-up meets a hole and no tombstones pile up.
//  3. Pointers to values stay valid until the next insertion, rehash or
//     erase; clear() keeps the capacity, for a table refilled per region.
//  4. No iteration is offered: the slot order depends on the capacity, and
//     an answer that depends on it would not be reproducible. Keep the keys
//     in a vector beside the table where their order matters.
//  5. K is an unsigned integer type (pack a pair into 64 bits); V is any
//     movable type. Cost: O(1) expected per operation, 2 x capacity x
//     (sizeof(K) + sizeof(V) + 1) bytes.
#ifndef ORV_FLATMAP_H
#define ORV_FLATMAP_H

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace orv {

// A 64-bit mix (the finaliser of splitmix64): consecutive keys land far apart.
inline uint64_t mixBits(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  x ^= x >> 31;
  return x;
}

template <typename K, typename V>
class FlatMap {
  static_assert(std::is_unsigned<K>::value, "FlatMap keys are unsigned integers");

 public:
  size_t size() const { return used_; }
  bool empty() const { return used_ == 0; }

  void clear() {
    for (Slot& s : slots_) s = Slot();
    used_ = 0;
  }

  // Room for n keys without a rehash.
  void reserve(size_t n) {
    size_t slots = 16;
    while (slots < 2 * n) slots *= 2;
    if (slots > slots_.size()) rehash(slots);
  }

  const V* find(K key) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = home(key);; i = (i + 1) & mask()) {
      const Slot& s = slots_[i];
      if (!s.used) return nullptr;
      if (s.key == key) return &s.value;
    }
  }
  V* find(K key) { return const_cast<V*>(static_cast<const FlatMap&>(*this).find(key)); }

  std::pair<V*, bool> insert(K key, V value) {
    if (2 * (used_ + 1) > slots_.size()) rehash(slots_.empty() ? 16 : 2 * slots_.size());
    for (size_t i = home(key);; i = (i + 1) & mask()) {
      Slot& s = slots_[i];
      if (s.used && s.key == key) return {&s.value, false};
      if (!s.used) {
        s.key = key;
        s.value = std::move(value);
        s.used = true;
        ++used_;
        return {&s.value, true};
      }
    }
  }

  V& operator[](K key) { return *insert(key, V()).first; }

  bool erase(K key) {
    if (slots_.empty()) return false;
    size_t i = home(key);
    for (;; i = (i + 1) & mask()) {
      if (!slots_[i].used) return false;
      if (slots_[i].key == key) break;
    }
    // Backward shift: an entry after the hole moves into it when its home
    // slot does not lie cyclically in (hole, entry].
    for (size_t j = (i + 1) & mask(); slots_[j].used; j = (j + 1) & mask()) {
      const size_t h = home(slots_[j].key);
      const bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
      if (stays) continue;
      slots_[i] = std::move(slots_[j]);
      i = j;
    }
    slots_[i] = Slot();
    --used_;
    return true;
  }

 private:
  struct Slot {
    K key = 0;
    V value = V();
    bool used = false;
  };

  size_t mask() const { return slots_.size() - 1; }
  size_t home(K key) const { return size_t(mixBits(uint64_t(key))) & mask(); }

  void rehash(size_t slots) {
    std::vector<Slot> old(slots);
    old.swap(slots_);
    used_ = 0;
    for (Slot& s : old)
      if (s.used) insert(s.key, std::move(s.value));
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
};

}  // namespace orv

#endif
