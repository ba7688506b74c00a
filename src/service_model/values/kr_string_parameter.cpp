/*
 * Holds the text of a String or Path value together with a flag that tells an empty text that was
 * set from one never set. SetValue is the only way in, and a clone starts again empty and unset.
 */
#include "service_model/values/kr_string_parameter.h"

#include "service_model/common/belmix_logger.h"

namespace belmix {

using hj::traceengine::FunctionTraceScope;

KRStringParameter::KRStringParameter(KRDataType type) : IKRParameter(type) {
  FunctionTraceScope scope(Logger(), kTagStringParameter, "KRStringParameter::KRStringParameter");
}

KRStringParameter::KRStringParameter(const KRStringParameter& source) : IKRParameter(source) {
  FunctionTraceScope scope(Logger(), kTagStringParameter, "KRStringParameter::KRStringParameter");
}

KRStringParameter::~KRStringParameter() {
  FunctionTraceScope scope(Logger(), kTagStringParameter, "KRStringParameter::~KRStringParameter");
}

IKRParameter* KRStringParameter::cloneYourself() const {
  FunctionTraceScope scope(Logger(), kTagStringParameter, "KRStringParameter::cloneYourself");
  return new KRStringParameter(*this);
}

void KRStringParameter::GetStringValue(hj::brx::WString& out, hj::brx::StatusChain& status) const {
  if (status.IsError()) return;
  FunctionTraceScope scope(Logger(), kTagStringParameter, "KRStringParameter::GetStringValue");
  // No check of the flag is needed: value_ is empty until SetValue first runs, so an unset value
  // gives the empty text by itself.
  out = value_;
}

void KRStringParameter::SetValue(const hj::brx::WString& text) {
  valueSet_ = true;
  value_ = text;
}

}  // namespace belmix
