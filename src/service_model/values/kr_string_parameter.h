// A String or Path terminal value: wide text and whether it was set. A path is
// held as text. One thread at a time.
#pragma once

#include "service_model/values/kr_parameter.h"

namespace belmix {

class KRStringParameter final : public IKRParameter {
 public:
  // type is String or Path.
  explicit KRStringParameter(KRDataType type);
  ~KRStringParameter() override;

  IKRParameter* cloneYourself() const override;
  bool IsValueSet() const override { return valueSet_; }
  // The value, also when unset (then empty).
  void GetStringValue(hj::brx::WString& out, hj::brx::StatusChain& status) const override;
  void GetTerminalModeOutput(TerminalOutputType mode, bool withName, hj::brx::WString& out,
                             hj::brx::StatusChain& status) override;

  hj::brx::WString getValue() const { return value_; }
  // Marks the value set, then takes a copy of text (the empty text too).
  // Throws std::bad_alloc.
  void SetValue(const hj::brx::WString& text);

 private:
  // The clone: type and name; empty, not set.
  KRStringParameter(const KRStringParameter& source);

  bool valueSet_ = false;
  hj::brx::WString value_;
};

}  // namespace belmix
