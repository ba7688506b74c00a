// An ordered list of owned elements with the one walk cursor that First and
// Next share (a walk over a list is never nested inside another walk over it):
// the elements of an array or a cluster, the terminals of a Tav description.
// One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace belmix {

template <typename T>
class OwnedList {
 public:
  OwnedList() = default;
  OwnedList(const OwnedList&) = delete;
  OwnedList& operator=(const OwnedList&) = delete;
  ~OwnedList() { Clear(); }

  uint32_t Count() const { return static_cast<uint32_t>(elements_.size()); }
  // The first element without moving the cursor; null when empty.
  T* Front() const { return elements_.empty() ? nullptr : elements_.front().get(); }
  // The element at index (below Count()) without moving the cursor.
  T* At(uint32_t index) const { return elements_[index].get(); }
  // Iteration that leaves the cursor alone.
  auto begin() const { return elements_.begin(); }
  auto end() const { return elements_.end(); }

  // Takes ownership; a null element is ignored. Throws std::bad_alloc.
  void Append(std::unique_ptr<T> element) {
    if (element) elements_.push_back(std::move(element));
  }
  void Reserve(size_t count) { elements_.reserve(count); }
  // The last element, detached; null when the list is empty.
  std::unique_ptr<T> RemoveTail() {
    if (elements_.empty()) return nullptr;
    std::unique_ptr<T> tail = std::move(elements_.back());
    elements_.pop_back();
    return tail;
  }
  // Detaches the elements from the tail one by one and destroys each.
  void Clear() {
    while (RemoveTail()) {
    }
  }

  // Places the cursor on the first element; null when the list is empty.
  T* First() {
    cursor_ = elements_.empty() ? kNoCursor : 0;
    return Front();
  }
  // Moves the cursor on; null past the last element and on every later call,
  // and before any First.
  T* Next() {
    if (cursor_ == kNoCursor) return nullptr;
    if (++cursor_ >= elements_.size()) {
      cursor_ = kNoCursor;
      return nullptr;
    }
    return elements_[cursor_].get();
  }

 private:
  // Before any First and past the end alike, Next gives null.
  static constexpr size_t kNoCursor = static_cast<size_t>(-1);

  std::vector<std::unique_ptr<T>> elements_;
  size_t cursor_ = kNoCursor;
};

}  // namespace belmix
