// orvane-core DataSet: named parameters of any copyable type.
//
// get<T> succeeds only when the key exists and holds exactly a T; a key holding
// another type reads as absent. Values are copied in and out.
#ifndef ORV_DATASET_H
#define ORV_DATASET_H

#include <any>
#include <map>
#include <string>
#include <vector>

namespace orv {

class DataSet {
 public:
  bool exists(const std::string& key) const { return values_.count(key) != 0; }
  template <typename T>
  bool get(const std::string& key, T& value) const {
    auto it = values_.find(key);
    if (it == values_.end()) return false;
    const T* v = std::any_cast<T>(&it->second);
    if (!v) return false;
    value = *v;
    return true;
  }
  template <typename T>
  void set(const std::string& key, const T& value) {
    values_[key] = value;
  }
  void remove(const std::string& key) { values_.erase(key); }
  std::vector<std::string> keys() const {
    std::vector<std::string> k;
    for (const auto& kv : values_) k.push_back(kv.first);
    return k;
  }

 private:
  std::map<std::string, std::any> values_;
};

}  // namespace orv

#endif
