// The Korlan data type of a terminal value, the names the service description
// uses for them, and the width in bytes a scalar of each type occupies (the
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

// Bytes of a scalar value: 1 for Bool, I8 and U8; 2 for I16 and U16; 4 for
// I32, U32 and SGL; 8 for I64, U64 and DBL; 0 for every other type.
constexpr uint32_t ScalarWidth(KRDataType type) {
  switch (type) {
    case KRDataType::Bool:
    case KRDataType::I8:
    case KRDataType::U8:
      return 1;
    case KRDataType::I16:
    case KRDataType::U16:
      return 2;
    case KRDataType::I32:
    case KRDataType::U32:
    case KRDataType::SGL:
      return 4;
    case KRDataType::I64:
    case KRDataType::U64:
    case KRDataType::DBL:
      return 8;
    default:
      return 0;
  }
}

}  // namespace belmix
