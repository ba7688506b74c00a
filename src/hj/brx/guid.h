// A 16-byte globally unique identifier in the Windows GUID memory layout, and its
// 38-character text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". A value type.
#pragma once

#include <cstdint>

#include "hj/brx/string_base.h"

namespace hj::brx {

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};

class Guid {
 public:
  Guid();  // a new, unique (random, version 4) GUID; never the nil GUID
  explicit Guid(const GUID& value) : value_(value) {}
  explicit Guid(const WString& text);  // Parse of the text

  static Guid Nil();

  // Reads the text form (either case); throws BadGuidString and keeps the old
  // value on anything else.
  void Parse(const WString& text);
  WString ToString() const;  // upper-case digits

  const GUID& Value() const { return value_; }
  friend bool operator==(const Guid& a, const Guid& b);
  friend bool operator!=(const Guid& a, const Guid& b) { return !(a == b); }

 private:
  GUID value_;
};

}  // namespace hj::brx
