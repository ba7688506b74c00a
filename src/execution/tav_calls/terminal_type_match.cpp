/*
 * Two lookups over one constant table turn a description type into an engine type code or a
 * numeric kind, and TerminalHasType compares that code with the one taken from a live descriptor.
 * The table is the single place to extend: a type without a row gets code 0 and the non-numeric
 * kind, and then matches no terminal.
 */
#include "execution/tav_calls/terminal_type_match.h"

namespace tarvel {

namespace {

using belmix::KRDataType;

struct TypeRow {
  KRDataType type;
  uint16_t engineCode;
  int32_t numericKind;
};

// The one mapping of description types to engine types, in code order.
constexpr TypeRow kTypes[] = {
    {KRDataType::String, KR_TYPE_STRING, KR_KIND_NOT_NUMERIC},
    {KRDataType::Path, KR_TYPE_PATH, KR_KIND_NOT_NUMERIC},
    {KRDataType::Timestamp, KR_TYPE_TIMESTAMP, KR_KIND_NOT_NUMERIC},
    {KRDataType::Bool, KR_TYPE_BOOL, KR_KIND_BOOL},
    {KRDataType::I8, KR_TYPE_I8, KR_KIND_I8},
    {KRDataType::U8, KR_TYPE_U8, KR_KIND_U8},
    {KRDataType::I16, KR_TYPE_I16, KR_KIND_I16},
    {KRDataType::U16, KR_TYPE_U16, KR_KIND_U16},
    {KRDataType::I32, KR_TYPE_I32, KR_KIND_I32},
    {KRDataType::U32, KR_TYPE_U32, KR_KIND_U32},
    {KRDataType::I64, KR_TYPE_I64, KR_KIND_I64},
    {KRDataType::U64, KR_TYPE_U64, KR_KIND_U64},
    {KRDataType::SGL, KR_TYPE_SGL, KR_KIND_SGL},
    {KRDataType::DBL, KR_TYPE_DBL, KR_KIND_DBL},
    {KRDataType::Cluster, KR_TYPE_CLUSTER, KR_KIND_NOT_NUMERIC},
    {KRDataType::Array, KR_TYPE_ARRAY, KR_KIND_NOT_NUMERIC},
    {KRDataType::AnalogWaveform, KR_TYPE_ANALOG_WAVEFORM, KR_KIND_NOT_NUMERIC},
    {KRDataType::DigitalWaveform, KR_TYPE_DIGITAL_WAVEFORM, KR_KIND_NOT_NUMERIC},
};

// The result points into the static table, so it stays valid for the whole run and nobody frees
// it.
const TypeRow* RowOf(KRDataType type) {
  for (const TypeRow& row : kTypes) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

}  // namespace

uint16_t EngineTypeCodeOf(KRDataType type) {
  const TypeRow* row = RowOf(type);
  return row != nullptr ? row->engineCode : 0;
}

int32_t NumericKindOf(KRDataType type) {
  const TypeRow* row = RowOf(type);
  return row != nullptr ? row->numericKind : KR_KIND_NOT_NUMERIC;
}

uint16_t EngineTypeCode(KRTypeDesc desc) {
  // Bits above the low byte do not take part in the match: a typeCode of 0x4053 compares as 0x53.
  return desc != nullptr ? static_cast<uint16_t>(desc->typeCode & 0xFFu) : 0;
}

bool TerminalHasType(KRDataType type, KRTypeDesc desc) {
  const uint16_t expected = EngineTypeCodeOf(type);
  // The test for 0 comes first because a null descriptor also yields 0; without it an unlisted
  // type would match a null descriptor.
  return expected != 0 && EngineTypeCode(desc) == expected;
}

}  // namespace tarvel
