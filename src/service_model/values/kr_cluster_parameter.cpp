/*
 * Keeps a cluster value as an ordered list of owned elements, each of which may itself be an
 * aggregate. Elements are appended and removed at the tail and visited with getFirstElement
 * followed by getNextElement. The set flag belongs to the cluster alone: changing the list does
 * not touch it, and cloning leaves it false.
 */
#include "service_model/values/kr_cluster_parameter.h"

#include <utility>

#include "service_model/common/belmix_logger.h"

namespace belmix {

using hj::traceengine::FunctionTraceScope;

KRClusterParameter::KRClusterParameter() : KRClusterParameter(KRDataType::Cluster) {}

KRClusterParameter::KRClusterParameter(KRDataType type) : IKRParameter(type) {
  FunctionTraceScope scope(Logger(), kTagClusterParameter,
                           "KRClusterParameter::KRClusterParameter");
}

KRClusterParameter::KRClusterParameter(const KRClusterParameter& source) : IKRParameter(source) {
  FunctionTraceScope scope(Logger(), kTagClusterParameter,
                           "KRClusterParameter::KRClusterParameter");
  source.elements_.CloneInto(elements_);
}

KRClusterParameter::~KRClusterParameter() {
  FunctionTraceScope scope(Logger(), kTagClusterParameter,
                           "KRClusterParameter::~KRClusterParameter");
}

// Creates a plain KRClusterParameter while the copied base keeps the source's type, so a derived
// class must override this for its clones to be of its own class.
IKRParameter* KRClusterParameter::cloneYourself() const {
  FunctionTraceScope scope(Logger(), kTagClusterParameter, "KRClusterParameter::cloneYourself");
  return new KRClusterParameter(*this);
}

void KRClusterParameter::GetStringValue(hj::brx::WString&, hj::brx::StatusChain& status) const {
  if (status.IsError()) return;
  FunctionTraceScope scope(Logger(), kTagClusterParameter, "KRClusterParameter::GetStringValue");
}

void KRClusterParameter::addElementToEndOfList(std::unique_ptr<IKRParameter> element) {
  FunctionTraceScope scope(Logger(), kTagClusterParameter,
                           "KRClusterParameter::addElementToEndOfList");
  elements_.Append(std::move(element));
}

std::unique_ptr<IKRParameter> KRClusterParameter::removeTailElement() {
  FunctionTraceScope scope(Logger(), kTagClusterParameter, "KRClusterParameter::removeTailElement");
  return elements_.RemoveTail();
}

// Puts the cluster's single cursor at the start. A second walk begun before the first has ended
// moves the cursor under it, so code that only reads should go through getElements.
IKRParameter* KRClusterParameter::getFirstElement() {
  FunctionTraceScope scope(Logger(), kTagClusterParameter, "KRClusterParameter::getFirstElement");
  return elements_.First();
}

IKRParameter* KRClusterParameter::getNextElement() {
  FunctionTraceScope scope(Logger(), kTagClusterParameter, "KRClusterParameter::getNextElement");
  return elements_.Next();
}

}  // namespace belmix
