// The payload objects: one template per family, each with an atomic count and
// a process-wide count of live objects for tests.
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "counted.h"

namespace qdd {
namespace {

// The leading decimal number of a text (blanks first), 0 when there is none.
template <typename C>
double LeadingNumber(const C* text, uint32_t length) {
  std::string narrow;
  // Stops at the first character outside ASCII; where char is signed, bytes from 0x80 up are
  // negative and end the loop too. The narrow copy is needed because from_chars does not read wide
  // text.
  for (uint32_t i = 0; i < length && text[i] >= 0 && text[i] < 0x80; ++i) {
    narrow += static_cast<char>(text[i]);
  }
  const size_t first = narrow.find_first_not_of(" \t");
  if (first == std::string::npos) return 0;
  double value = 0;
  const char* begin = narrow.data() + first;
  // from_chars accepts a leading '-' but not a '+'.
  if (*begin == '+') ++begin;
  // A failed conversion leaves value at 0. '  12.5kg' gives 12.5, because parsing ends at the
  // first character that does not fit.
  std::from_chars(begin, narrow.data() + narrow.size(), value);
  return value;
}

// Owns a copy of the text, so the source may go once the constructor returns. Lengths count units
// of C, not bytes.
template <typename C>
class TextGuts final : public Counted<ITextGuts> {
 public:
  TextGuts(const C* characters, uint32_t length) : text_(characters, length) {}

  int32_t QueryInterface(const InterfaceId& id, void** out) override {
    *out = nullptr;
    if (!SameId(id, kTextAccessId)) return kNoInterface;
    *out = static_cast<ITextGuts*>(this);
    AddRef();
    return 0;
  }
  // Truth follows the number, not the length: '0' and 'abc' are false, '2' is true.
  bool ToBool() override { return ToDouble() != 0; }
  double ToDouble() override { return LeadingNumber(text_.data(), Length()); }
  // Borrowed and zero-terminated, valid only while the object lives. The text may hold zeros
  // inside, so its extent must come from Length().
  const void* Characters() override { return text_.c_str(); }
  uint32_t Length() override { return static_cast<uint32_t>(text_.size()); }

 private:
  std::basic_string<C> text_;
};

// A std::string serves as the byte store; zero bytes are kept because the length is passed
// explicitly.
class RawGuts final : public Counted<IRawGuts> {
 public:
  RawGuts(const uint8_t* bytes, uint32_t length)
      : bytes_(reinterpret_cast<const char*>(bytes), length) {}

  int32_t QueryInterface(const InterfaceId& id, void** out) override {
    *out = nullptr;
    if (!SameId(id, kRawAccessId)) return kNoInterface;
    *out = static_cast<IRawGuts*>(this);
    AddRef();
    return 0;
  }
  bool ToBool() override { return !bytes_.empty(); }
  double ToDouble() override { return 0; }
  const uint8_t* Bytes(uint32_t* length) override {
    *length = static_cast<uint32_t>(bytes_.size());
    return reinterpret_cast<const uint8_t*>(bytes_.data());
  }

 private:
  std::string bytes_;
};

class TimeGuts final : public Counted<ITimeGuts> {
 public:
  explicit TimeGuts(const TimeValue& time) : time_(time) {}

  int32_t QueryInterface(const InterfaceId&, void** out) override {
    *out = nullptr;
    return kNoInterface;
  }
  bool ToBool() override { return time_.seconds != 0 || time_.fraction != 0; }
  double ToDouble() override {
    // The fraction counts units of 2^-64 second: 3 seconds with a fraction of 2^62 read as 3.25.
    return static_cast<double>(time_.seconds) + time_.fraction * 0x1p-64;
  }
  TimeValue Time() override { return time_; }

 private:
  TimeValue time_;
};

class KRVariantGuts final : public Counted<IKRVariantGuts> {
 public:
  // units counts 16-bit descriptor elements while bytes counts data bytes; both ranges are copied.
  KRVariantGuts(const uint16_t* descriptor, uint32_t units, const uint8_t* data, uint32_t bytes)
      : descriptor_(descriptor, descriptor + units), data_(data, data + bytes) {}

  int32_t QueryInterface(const InterfaceId&, void** out) override {
    *out = nullptr;
    return kNoInterface;
  }
  bool ToBool() override { return false; }
  double ToDouble() override { return 0; }
  // The pointers refer to this object's own storage and last only as long as it does.
  void Flattened(const uint16_t** descriptor, uint32_t* units, const uint8_t** data,
                 uint32_t* bytes) override {
    *descriptor = descriptor_.data();
    *units = static_cast<uint32_t>(descriptor_.size());
    *data = data_.data();
    *bytes = static_cast<uint32_t>(data_.size());
  }

 private:
  std::vector<uint16_t> descriptor_;
  std::vector<uint8_t> data_;
};

// References to a value's payload object, when it has one.
void AddPayloadReference(const VarDataBits& value) {
  if ((value.kindWord & kPayloadBit) != 0 && value.payload.guts != nullptr)
    value.payload.guts->AddRef();
}

// Wraps one value and keeps a reference to its payload from constructor to destructor. value_ is
// const, so the payload released is the one that was referenced.
class FlexDataGuts final : public Counted<IFlexDataGuts> {
 public:
  explicit FlexDataGuts(const VarDataBits& value) : value_(value) { AddPayloadReference(value_); }
  ~FlexDataGuts() override {
    if ((value_.kindWord & kPayloadBit) != 0 && value_.payload.guts != nullptr)
      value_.payload.guts->Release();
  }

  int32_t QueryInterface(const InterfaceId&, void** out) override {
    *out = nullptr;
    return kNoInterface;
  }
  bool ToBool() override { return false; }
  double ToDouble() override { return 0; }
  void Reserved6() override {}
  void Reserved7() override {}
  void Reserved8() override {}
  void Decode(VarDataBits* value) override {
    // Taken for the caller, who must release it; each call adds one. A payload with a count of 1
    // stands at 2 once wrapped and at 3 after a Decode.
    AddPayloadReference(value_);
    *value = value_;
  }

 private:
  const VarDataBits value_;
};

}  // namespace
}  // namespace qdd

extern "C" {

qdd::IGuts* NewAnsiGuts(const char* text) {
  // strlen fixes the length here, so text with a zero inside needs the Len form. Null comes back
  // for null text and also when memory runs out.
  return text == nullptr
             ? nullptr
             : qdd::Make<qdd::TextGuts<char>>(text, static_cast<uint32_t>(std::strlen(text)));
}
// Null characters are accepted only with length 0, which makes an empty text object.
qdd::IGuts* NewAnsiGutsLen(const char* characters, uint32_t length) {
  return characters == nullptr && length != 0 ? nullptr
                                              : qdd::Make<qdd::TextGuts<char>>(characters, length);
}
qdd::IGuts* NewUnicodeGuts(const wchar_t* text) {
  return text == nullptr
             ? nullptr
             : qdd::Make<qdd::TextGuts<wchar_t>>(text, static_cast<uint32_t>(std::wcslen(text)));
}
qdd::IGuts* NewUnicodeGutsLen(const wchar_t* characters, uint32_t length) {
  return characters == nullptr && length != 0
             ? nullptr
             : qdd::Make<qdd::TextGuts<wchar_t>>(characters, length);
}
qdd::IGuts* NewRawGuts(const uint8_t* bytes, uint32_t length) {
  return bytes == nullptr && length != 0 ? nullptr : qdd::Make<qdd::RawGuts>(bytes, length);
}
qdd::IGuts* NewVarDataSSTimeValue(const qdd::TimeValue* time) {
  return time == nullptr ? nullptr : qdd::Make<qdd::TimeGuts>(*time);
}
qdd::IGuts* NewVarDataKRVariant(const uint16_t* descriptor, uint32_t units, const uint8_t* data,
                                uint32_t bytes) {
  // Each buffer is judged by itself: a null one passes if its own count is 0.
  if ((descriptor == nullptr && units != 0) || (data == nullptr && bytes != 0)) return nullptr;
  return qdd::Make<qdd::KRVariantGuts>(descriptor, units, data, bytes);
}
qdd::IGuts* NewVarDataFlexDataFromVarData(const qdd::VarDataBits* value) {
  return value == nullptr ? nullptr : qdd::Make<qdd::FlexDataGuts>(*value);
}
void qdd_free(void* block) { std::free(block); }
// Includes the vectors and dictionaries, since they derive from Counted as well.
int64_t QddLiveObjectCountForTest() { return qdd::LiveObjects().load(); }

}  // extern "C"
