/*
 * Keeps the owned elements in a vector and walks them by an index that First sets and Next
 * advances; kNoCursor marks that no walk is under way.
 */
#include "service_model/parameter_list.h"

#include <utility>

namespace belmix {

ParameterList::~ParameterList() {
  while (RemoveTail()) {
  }
}

void ParameterList::Append(std::unique_ptr<IKRParameter> element) {
  if (element) elements_.push_back(std::move(element));
}

std::unique_ptr<IKRParameter> ParameterList::RemoveTail() {
  if (elements_.empty()) return nullptr;
  std::unique_ptr<IKRParameter> tail = std::move(elements_.back());
  elements_.pop_back();
  return tail;
}

IKRParameter* ParameterList::First() {
  if (elements_.empty()) {
    cursor_ = kNoCursor;
    return nullptr;
  }
  cursor_ = 0;
  return elements_.front().get();
}

IKRParameter* ParameterList::Next() {
  // Without this test the increment would wrap kNoCursor, the largest size_t, to 0, and Next would
  // give the first element.
  if (cursor_ == kNoCursor) return nullptr;
  if (++cursor_ >= elements_.size()) {
    cursor_ = kNoCursor;
    return nullptr;
  }
  return elements_[cursor_].get();
}

void ParameterList::CloneInto(ParameterList& target) const {
  // target must be another list, since appending to this one could reallocate the vector under the
  // loop.
  for (const std::unique_ptr<IKRParameter>& element : elements_) {
    target.Append(std::unique_ptr<IKRParameter>(element->cloneYourself()));
  }
}

}  // namespace belmix
