// A number or Bool terminal value (types Bool to DBL): an 8-byte slot that
// holds the value in its type's own width and representation at its start,
// and whether it was set. One thread at a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "service_model/values/kr_parameter.h"

namespace belmix {

class KRScalarParameter final : public IKRParameter {
 public:
  // type is one of Bool to DBL (the description reader refuses others); a
  // scalar of any other type has width 0, no text and takes no request text.
  explicit KRScalarParameter(KRDataType type);
  ~KRScalarParameter() override;

  IKRParameter* cloneYourself() const override;
  bool IsValueSet() const override { return valueSet_; }
  // Bool and I8 as signed 8-bit, the other integers in their own width, in
  // decimal; SGL and DBL in fixed notation with six decimals ("2.500000").
  void GetStringValue(hj::brx::WString& out, hj::brx::StatusChain& status) const override;
  void GetTerminalModeOutput(TerminalOutputType mode, bool withName, hj::brx::WString& out,
                             hj::brx::StatusChain& status) override;

  // ScalarWidth of the type: the bytes of the slot that hold the value.
  uint32_t getWidth() const { return ScalarWidth(getType()); }
  // The slot as T (Bool: uint8_t, 0 false, other true). T should have the
  // type's width; a narrower T reads the leading bytes.
  template <typename T>
  T getValueAs() const {
    static_assert(std::is_arithmetic_v<T> && sizeof(T) <= sizeof(uint64_t), "a scalar type");
    T value;
    std::memcpy(&value, &slot_, sizeof(T));
    return value;
  }
  // Writes value at the start of a cleared slot and marks it set.
  template <typename T>
  void SetValue(T value) {
    static_assert(std::is_arithmetic_v<T> && sizeof(T) <= sizeof(uint64_t), "a scalar type");
    slot_ = 0;
    std::memcpy(&slot_, &value, sizeof(T));
    valueSet_ = true;
  }
  // Copies getWidth() bytes of the slot to out, set or not.
  void CopyValueTo(void* out) const { std::memcpy(out, &slot_, getWidth()); }
  // Takes getWidth() bytes from in and marks the value set.
  void SetValueFrom(const void* in);

 private:
  // The clone: type and name; value zero, not set.
  KRScalarParameter(const KRScalarParameter& source);

  uint64_t slot_ = 0;
  bool valueSet_ = false;
};

}  // namespace belmix
