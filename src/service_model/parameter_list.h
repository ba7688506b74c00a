// The ordered, owned elements of an array or a cluster, with the one walk
// cursor that getFirstElement / getNextElement share (a walk over one list is
// never nested inside another walk over it). One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "service_model/kr_parameter.h"

namespace belmix {

class ParameterList {
 public:
  ParameterList() = default;
  ParameterList(const ParameterList&) = delete;
  ParameterList& operator=(const ParameterList&) = delete;
  // Detaches the elements from the tail one by one and destroys each.
  ~ParameterList();

  uint32_t Count() const { return static_cast<uint32_t>(elements_.size()); }
  // The first element without moving the cursor; null when empty.
  IKRParameter* Front() const { return elements_.empty() ? nullptr : elements_.front().get(); }
  // The element at index (below Count()) without moving the cursor.
  IKRParameter* At(uint32_t index) const { return elements_[index].get(); }

  // Takes ownership; a null element is ignored. Throws std::bad_alloc.
  void Append(std::unique_ptr<IKRParameter> element);
  // The last element, detached; null when the list is empty.
  std::unique_ptr<IKRParameter> RemoveTail();

  // Places the cursor on the first element; null when the list is empty.
  IKRParameter* First();
  // Moves the cursor on; null past the last element and on every later call,
  // and before any First.
  IKRParameter* Next();

  // Appends to target a clone of every element, in order. Throws std::bad_alloc.
  void CloneInto(ParameterList& target) const;

 private:
  // Before any First and past the end alike, Next gives null.
  static constexpr size_t kNoCursor = static_cast<size_t>(-1);

  std::vector<std::unique_ptr<IKRParameter>> elements_;
  size_t cursor_ = kNoCursor;
};

}  // namespace belmix
