// The Korlan data type of a terminal value, the names the service description
// uses for them, and the C++ type and width in bytes of each scalar type (the
// widths are part of the interface that service libraries see). Constants only.
#pragma once

#include <cstdint>

namespace belmix {

enum class KRDataType : uint32_t {
  String = 1,
  Path = 2,
  Timestamp = 3,
  Bool = 4,
  I8 = 5,
  U8 = 6,
  I16 = 7,
  U16 = 8,
  I32 = 9,
  U32 = 10,
  I64 = 11,
  U64 = 12,
  SGL = 13,
  DBL = 14,
  Cluster = 15,
  Array = 16,
  AnalogWaveform = 17,
  DigitalWaveform = 18,
  Unknown = 19,  // a type name that is none of the above; no value carries it
};

struct KRDataTypeName {
  KRDataType type;
  const wchar_t* name;
};

// The one table of type names, in code order.
inline constexpr KRDataTypeName kKRDataTypeNames[] = {
    {KRDataType::String, L"String"},
    {KRDataType::Path, L"Path"},
    {KRDataType::Timestamp, L"Timestamp"},
    {KRDataType::Bool, L"Bool"},
    {KRDataType::I8, L"I8"},
    {KRDataType::U8, L"U8"},
    {KRDataType::I16, L"I16"},
    {KRDataType::U16, L"U16"},
    {KRDataType::I32, L"I32"},
    {KRDataType::U32, L"U32"},
    {KRDataType::I64, L"I64"},
    {KRDataType::U64, L"U64"},
    {KRDataType::SGL, L"SGL"},
    {KRDataType::DBL, L"DBL"},
    {KRDataType::Cluster, L"Cluster"},
    {KRDataType::Array, L"Array"},
    {KRDataType::AnalogWaveform, L"AnalogWaveform"},
    {KRDataType::DigitalWaveform, L"DigitalWaveform"},
};

// The types a KRScalarParameter holds: Bool to DBL.
constexpr bool IsScalarType(KRDataType type) {
  return type >= KRDataType::Bool && type <= KRDataType::DBL;
}

// The types a KRStringParameter holds: String and Path.
constexpr bool IsTextType(KRDataType type) {
  return type == KRDataType::String || type == KRDataType::Path;
}

template <typename T>
struct ScalarTag {
  using Type = T;
};

// The one mapping of scalar types to the C++ types that hold them (Bool as
// signed 8-bit): calls f(ScalarTag<T>{}) and returns true; false, without
// calling f, for any other type.
template <typename F>
constexpr bool WithScalarCType(KRDataType type, F&& f) {
  switch (type) {
    case KRDataType::Bool:
    case KRDataType::I8: f(ScalarTag<int8_t>{}); return true;
    case KRDataType::U8: f(ScalarTag<uint8_t>{}); return true;
    case KRDataType::I16: f(ScalarTag<int16_t>{}); return true;
    case KRDataType::U16: f(ScalarTag<uint16_t>{}); return true;
    case KRDataType::I32: f(ScalarTag<int32_t>{}); return true;
    case KRDataType::U32: f(ScalarTag<uint32_t>{}); return true;
    case KRDataType::I64: f(ScalarTag<int64_t>{}); return true;
    case KRDataType::U64: f(ScalarTag<uint64_t>{}); return true;
    case KRDataType::SGL: f(ScalarTag<float>{}); return true;
    case KRDataType::DBL: f(ScalarTag<double>{}); return true;
    default: return false;
  }
}

// Bytes of a scalar value: 1 for Bool, I8 and U8; 2 for I16 and U16; 4 for
// I32, U32 and SGL; 8 for I64, U64 and DBL; 0 for every other type.
constexpr uint32_t ScalarWidth(KRDataType type) {
  uint32_t width = 0;
  WithScalarCType(type, [&width](auto tag) { width = sizeof(typename decltype(tag)::Type); });
  return width;
}

}  // namespace belmix
