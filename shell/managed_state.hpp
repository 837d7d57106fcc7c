#pragma once
// State the application hands to the shell to keep: one value per type, alive with the app.
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace velmora::shell {

class ManagedState {
 public:
  // Keeps `value` unless a value of this type is kept already; then the new one is dropped
  // and false is returned.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // The kept value of type T, or null.
  template <class T>
  T* tryGet() const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(std::type_index(typeid(T)));
    return found == values_.end() ? nullptr : static_cast<T*>(found->second.get());
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace velmora::shell
