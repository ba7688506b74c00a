// The binary interface of the dynamic-data library RAZIVUD: the payload objects
// behind variant values (texts, raw bytes, time values, engine variants, flex
// data) with
// their slots in order, and the factories that make them. Counts are atomic:
// copies of one value may live on several threads; an object itself is not
// otherwise locked and never changes after it is made.
#pragma once

#include <cstdint>

#define QDD_API __attribute__((visibility("default")))

namespace qdd {

// A 16-byte interface id in the GUID memory layout.
struct InterfaceId {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
constexpr InterfaceId kTextAccessId{
    0xCC498482, 0x9CDC, 0x11D1, {0x9A, 0xA3, 0x00, 0x00, 0xC0, 0xFB, 0x83, 0xD0}};
constexpr InterfaceId kVectorAccessId{
    0xCC498481, 0x9CDC, 0x11D1, {0x9A, 0xA3, 0x00, 0x00, 0xC0, 0xFB, 0x83, 0xD0}};
constexpr InterfaceId kRawAccessId{
    0xDFDA5DA0, 0xD895, 0x11D1, {0x86, 0xBF, 0x00, 0xA0, 0x24, 0x6D, 0xF4, 0x48}};

// A time value as the system keeps it: 2^-64 s fraction, then signed seconds
// since 1904-01-01 00:00 UTC.
struct TimeValue {
  uint64_t fraction;
  int64_t seconds;
};

// Slots 0 to 5 of every payload object.
class IGuts {
 public:
  // A negative result, and a null out, when the object has no such interface;
  // otherwise the interface with one reference for the caller.
  virtual int32_t QueryInterface(const InterfaceId& id, void** out) = 0;  // 0
  virtual uint32_t AddRef() = 0;                                          // 1
  virtual uint32_t Release() = 0;  // 2: the count left; the last frees the object
  virtual bool ToBool() = 0;       // 3
  virtual double ToDouble() = 0;   // 4
  virtual void Reserved() = 0;     // 5: unused; keeps the accessors at 6 and up

 protected:
  ~IGuts() = default;
};

// Narrow or wide text (the value's kind says which); also the text interface.
class ITextGuts : public IGuts {
 public:
  virtual const void* Characters() = 0;  // 6: terminated
  virtual uint32_t Length() = 0;         // 7: in characters

 protected:
  ~ITextGuts() = default;
};

// Raw bytes; also the raw interface of a text.
class IRawGuts : public IGuts {
 public:
  virtual const uint8_t* Bytes(uint32_t* length) = 0;  // 6

 protected:
  ~IRawGuts() = default;
};

class ITimeGuts : public IGuts {
 public:
  virtual TimeValue Time() = 0;  // 6

 protected:
  ~ITimeGuts() = default;
};

// An engine variant: a flattened type descriptor (16-bit units) and its data.
class IKRVariantGuts : public IGuts {
 public:
  virtual void Flattened(const uint16_t** descriptor, uint32_t* units, const uint8_t** data,
                         uint32_t* bytes) = 0;  // 6

 protected:
  ~IKRVariantGuts() = default;
};

// The 16-byte variant value: the kind word (bits 0-15 the kind, bit 12 a
// payload object, bit 13 a vector, bits 16-19 the representation of a double),
// four unused bytes, then the payload.
struct VarDataBits {
  uint32_t kindWord;
  uint32_t unused;
  union {
    bool asBool;
    double asDouble;
    uint64_t asInteger;
    IGuts* guts;  // null allowed: an empty text or raw value
  } payload;
};
static_assert(sizeof(VarDataBits) == 16, "a variant value is 16 bytes");

// Flex data: a value kept whole in an object of its own.
class IFlexDataGuts : public IGuts {
 public:
  virtual void Reserved6() = 0;  // 6
  virtual void Reserved7() = 0;  // 7
  virtual void Reserved8() = 0;  // 8
  // 9: the value, with one reference on its payload object for the caller.
  virtual void Decode(VarDataBits* value) = 0;

 protected:
  ~IFlexDataGuts() = default;
};

constexpr uint32_t kPayloadBit = 0x1000;
constexpr uint32_t kVectorKind = 0x3007;
constexpr uint32_t kDictionaryKind = 0x100C;

}  // namespace qdd

// Each factory returns a new object holding one reference, or null.
extern "C" {
QDD_API qdd::IGuts* NewAnsiGuts(const char* text);
QDD_API qdd::IGuts* NewAnsiGutsLen(const char* characters, uint32_t length);
QDD_API qdd::IGuts* NewUnicodeGuts(const wchar_t* text);
QDD_API qdd::IGuts* NewUnicodeGutsLen(const wchar_t* characters, uint32_t length);
QDD_API qdd::IGuts* NewRawGuts(const uint8_t* bytes, uint32_t length);
QDD_API qdd::IGuts* NewVarDataSSTimeValue(const qdd::TimeValue* time);
QDD_API qdd::IGuts* NewVectorGuts();
QDD_API qdd::IGuts* NewVarDataDictionary();
QDD_API qdd::IGuts* NewVarDataKRVariant(const uint16_t* descriptor, uint32_t units,
                                        const uint8_t* data, uint32_t bytes);
// Flex data holding a copy of the value (which shares its payload object).
QDD_API qdd::IGuts* NewVarDataFlexDataFromVarData(const qdd::VarDataBits* value);
QDD_API void qdd_free(void* block);

// Test only: payload objects alive in the process.
QDD_API int64_t QddLiveObjectCountForTest();
}
