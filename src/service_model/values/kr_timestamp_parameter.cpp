/*
 * Holds a point in time and formats it as local date and time text on request. Unlike the other
 * values, a clone takes over the content of its source and not just its type and name.
 */
#include "service_model/values/kr_timestamp_parameter.h"

#include "hj/brx/osdep/abs_time_format.h"
#include "service_model/common/belmix_logger.h"
#include "service_model/common/conversion_guard.h"

namespace belmix {

using hj::traceengine::FunctionTraceScope;

KRTimestampParameter::KRTimestampParameter() : IKRParameter(KRDataType::Timestamp) {
  FunctionTraceScope scope(Logger(), kTagTimestampParameter,
                           "KRTimestampParameter::KRTimestampParameter");
}

// The flag is true even for an unset source, so the clone of a never written timestamp yields the
// text of the 1904 starting time where the source yields the empty text.
KRTimestampParameter::KRTimestampParameter(const KRTimestampParameter& source)
    : IKRParameter(source), time_(source.time_), valueSet_(true) {
  FunctionTraceScope scope(Logger(), kTagTimestampParameter,
                           "KRTimestampParameter::KRTimestampParameter");
}

KRTimestampParameter::~KRTimestampParameter() {
  FunctionTraceScope scope(Logger(), kTagTimestampParameter,
                           "KRTimestampParameter::~KRTimestampParameter");
}

IKRParameter* KRTimestampParameter::cloneYourself() const {
  FunctionTraceScope scope(Logger(), kTagTimestampParameter, "KRTimestampParameter::cloneYourself");
  return new KRTimestampParameter(*this);
}

void KRTimestampParameter::GetStringValue(hj::brx::WString& out,
                                          hj::brx::StatusChain& status) const {
  if (status.IsError()) return;
  FunctionTraceScope scope(Logger(), kTagTimestampParameter,
                           "KRTimestampParameter::GetStringValue");
  // Without this check an unset timestamp would show its all-zero time as a real date.
  if (!valueSet_) {
    out = hj::brx::WString();
    return;
  }
  // A time outside the years the formatter knows throws.
  GuardConversion(scope, status, [&] {
    // The text depends on the time zone and formats of the machine, so it suits display and not
    // comparison between systems.
    out = hj::brx::osdep::AbsTimeToString(time_, nullptr, nullptr, 0, hj::brx::osdep::kZoneLocal,
                                          false, nullptr);
  });
}

}  // namespace belmix
