// A Timestamp terminal value: an AbsTime (all zero, 1904-01-01 00:00:00 UTC,
// until written) and whether it was set. A clone keeps the time and counts as
// set. One thread at a time.
#pragma once

#include "hj/brx/abs_time.h"
#include "service_model/values/kr_parameter.h"

namespace belmix {

class KRTimestampParameter final : public IKRParameter {
 public:
  KRTimestampParameter();
  ~KRTimestampParameter() override;

  IKRParameter* cloneYourself() const override;
  bool IsValueSet() const override { return valueSet_; }
  // When set, the time in local time with the system's short-date and time
  // formats, date first, no fraction; when unset, the empty text. A time that
  // has no such text (before 1601, after 9999) gives -67502.
  void GetStringValue(hj::brx::WString& out, hj::brx::StatusChain& status) const override;
  void GetTerminalModeOutput(TerminalOutputType mode, bool withName, hj::brx::WString& out,
                             hj::brx::StatusChain& status) override;

  const hj::brx::AbsTime& getTime() const { return time_; }
  // Stores the time and marks it set.
  void SetTime(const hj::brx::AbsTime& time) {
    time_ = time;
    valueSet_ = true;
  }

 private:
  // The clone: name and time, set whether or not source is.
  KRTimestampParameter(const KRTimestampParameter& source);

  hj::brx::AbsTime time_;
  bool valueSet_ = false;
};

}  // namespace belmix
