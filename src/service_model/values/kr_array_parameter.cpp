/*
 * Keeps an array value as a tree in which each level owns its elements and a level of two or more
 * dimensions holds arrays of one dimension less. Construction lays down a single chain to the
 * innermost level, and cloning goes down the whole tree. Appending, removing and walking act on
 * one level, while ValueSet and GetBaseArray recurse into the lower ones.
 */
#include "service_model/values/kr_array_parameter.h"

#include <utility>

#include "service_model/common/belmix_logger.h"

namespace belmix {

using hj::traceengine::FunctionTraceScope;

KRArrayParameter::KRArrayParameter(const KRArrayParameter& source)
    : IKRParameter(source), dimensions_(source.dimensions_) {
  FunctionTraceScope scope(Logger(), kTagArrayParameter, "KRArrayParameter::KRArrayParameter");
  source.elements_.CloneInto(elements_);
}

KRArrayParameter::KRArrayParameter(uint32_t dimensions)
    : IKRParameter(KRDataType::Array), dimensions_(dimensions) {
  FunctionTraceScope scope(Logger(), kTagArrayParameter, "KRArrayParameter::KRArrayParameter");
  // The recursion ends at one dimension: 3 creates a 2 inside it, which creates an empty 1.
  if (dimensions >= 2) elements_.Append(std::make_unique<KRArrayParameter>(dimensions - 1));
}

KRArrayParameter::~KRArrayParameter() {
  FunctionTraceScope scope(Logger(), kTagArrayParameter, "KRArrayParameter::~KRArrayParameter");
}

IKRParameter* KRArrayParameter::cloneYourself() const {
  FunctionTraceScope scope(Logger(), kTagArrayParameter, "KRArrayParameter::cloneYourself");
  return new KRArrayParameter(*this);
}

void KRArrayParameter::GetStringValue(hj::brx::WString&, hj::brx::StatusChain& status) const {
  if (status.IsError()) return;
  FunctionTraceScope scope(Logger(), kTagArrayParameter, "KRArrayParameter::GetStringValue");
}

void KRArrayParameter::addElementToEndOfList(std::unique_ptr<IKRParameter> element) {
  FunctionTraceScope scope(Logger(), kTagArrayParameter, "KRArrayParameter::addElementToEndOfList");
  elements_.Append(std::move(element));
}

std::unique_ptr<IKRParameter> KRArrayParameter::removeTailElement() {
  FunctionTraceScope scope(Logger(), kTagArrayParameter, "KRArrayParameter::removeTailElement");
  return elements_.RemoveTail();
}

// Starts the walk that getNextElement continues. Both share the one cursor of this array, so two
// walks over it cannot be interleaved.
IKRParameter* KRArrayParameter::getFirstElement() {
  FunctionTraceScope scope(Logger(), kTagArrayParameter, "KRArrayParameter::getFirstElement");
  return elements_.First();
}

IKRParameter* KRArrayParameter::getNextElement() {
  FunctionTraceScope scope(Logger(), kTagArrayParameter, "KRArrayParameter::getNextElement");
  return elements_.Next();
}

void KRArrayParameter::ValueSet(bool set) {
  FunctionTraceScope scope(Logger(), kTagArrayParameter, "KRArrayParameter::ValueSet");
  if (dimensions_ >= 2) {
    // Sub-arrays take the flag down to the one-dimensional level; the value elements there keep
    // their own flags.
    for (uint32_t i = 0; i < elements_.Count(); ++i) {
      if (auto* row = dynamic_cast<KRArrayParameter*>(elements_.At(i))) row->ValueSet(set);
    }
  }
  valueSet_ = set;
}

KRArrayParameter* KRArrayParameter::GetBaseArray() {
  FunctionTraceScope scope(Logger(), kTagArrayParameter, "KRArrayParameter::GetBaseArray");
  if (dimensions_ < 2) return this;
  auto* firstRow = dynamic_cast<KRArrayParameter*>(elements_.Front());
  // With no array as first element the search stops here, so the result is never null but can
  // still have two or more dimensions.
  return firstRow != nullptr ? firstRow->GetBaseArray() : this;
}

}  // namespace belmix
