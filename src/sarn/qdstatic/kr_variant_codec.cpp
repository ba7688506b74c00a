/*
 * Converts between a VarData and a flattened form made of a type descriptor and big-endian data.
 * kScalars links the two worlds: decoding looks a number up by type code, encoding by the value's
 * representation. On the way out, FlattenedSize decides which values can be written at all, and
 * both writers call it first to check their buffers. On the way in, a Reader hands out units and
 * bytes and throws before it would pass the end.
 */
#include "sarn/qdstatic/kr_variant_codec.h"

#include <cmath>
#include <cstring>

#include "hj/brx/exception.h"
#include "hj/brx/safe_integer.h"

using hj::brx::NString;
using hj::brx::exception::BufferOverflow;
using hj::brx::exception::SyntaxError;
using hj::brx::exception::UnableToConvert;

namespace {

constexpr uint16_t kVoid = 0;
constexpr uint16_t kBoolean = 0x21;
constexpr uint16_t kString = 0x30;
// Stands in both size units of a string descriptor; other sizes are refused on decoding.
constexpr uint16_t kVariableSize = 0xFFFF;
constexpr uint16_t kCodeMask = 0xFF;

// A type code's representation in a kind-3 value and its data width.
struct Scalar {
  uint16_t code;
  uint16_t representation;
  uint32_t bytes;
  bool isSigned;
  bool isFloat;
};
// Both codes and representations must stay unique, as each lookup returns the first match. Code 10
// has representation 0, and its 8 bytes hold the double unchanged.
constexpr Scalar kScalars[] = {
    {1, 1, 1, true, false},  {2, 2, 2, true, false},  {3, 3, 4, true, false},
    {5, 4, 1, false, false}, {6, 5, 2, false, false}, {7, 6, 4, false, false},
    {9, 7, 4, true, true},   {10, 0, 8, true, true},
};

const Scalar* ScalarByCode(uint16_t code) {
  for (const Scalar& scalar : kScalars) {
    if (scalar.code == code) return &scalar;
  }
  return nullptr;
}

// Throws instead of returning null, so callers can use the result at once. A hexadecimal value is
// written with code 7 and therefore reads back with representation 6.
const Scalar& ScalarByRepresentation(uint16_t representation) {
  // Shown in hexadecimal: kept as an unsigned 32-bit value.
  if (representation == VarData::kRepresentationHex) representation = 6;
  for (const Scalar& scalar : kScalars) {
    if (scalar.representation == representation) return scalar;
  }
  HJ_THROW(UnableToConvert());
}

uint64_t ReadBigEndian(const uint8_t* bytes, uint32_t count) {
  uint64_t value = 0;
  // The first byte ends up highest: 01 02 gives 258. The result is a number in host order,
  // whatever the machine's byte order.
  for (uint32_t i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

void WriteBigEndian(uint64_t value, uint8_t* bytes, uint32_t count) {
  // Fills from the last byte backwards; higher bits of value that do not fit in count bytes are
  // dropped.
  for (uint32_t i = count; i > 0; --i, value >>= 8) bytes[i - 1] = static_cast<uint8_t>(value);
}

double ScalarValue(const Scalar& scalar, uint64_t raw) {
  if (scalar.isFloat) {
    if (scalar.bytes == 8) {
      double value;
      // Copies the bit pattern; a cast would convert the integer's value instead.
      std::memcpy(&value, &raw, 8);
      return value;
    }
    const uint32_t narrow = static_cast<uint32_t>(raw);
    float value;
    std::memcpy(&value, &narrow, 4);
    return value;
  }
  if (!scalar.isSigned) return static_cast<double>(raw);
  // Moves the sign bit to the top and back, so the one-byte value 0xFF is shifted by 56 and
  // becomes -1.
  const uint32_t shift = 64 - 8 * scalar.bytes;  // sign extension
  return static_cast<double>(static_cast<int64_t>(raw << shift) >> shift);
}

uint64_t ScalarBits(const Scalar& scalar, double value) {
  if (scalar.isFloat) {
    if (scalar.bytes == 8) {
      uint64_t raw;
      std::memcpy(&raw, &value, 8);
      return raw;
    }
    const float narrow = static_cast<float>(value);
    uint32_t raw;
    std::memcpy(&raw, &narrow, 4);
    return raw;
  }
  // The upper bound is exclusive: two signed bytes allow -32768 up to but not including 32768.
  const double low = scalar.isSigned ? -std::ldexp(1.0, 8 * scalar.bytes - 1) : 0.0;
  const double high = std::ldexp(1.0, 8 * scalar.bytes - (scalar.isSigned ? 1 : 0));
  // The test comes before the fraction is cut, so -0.5 is refused for an unsigned type although it
  // would cut to 0.
  if (!(value >= low && value < high)) HJ_THROW(UnableToConvert());  // NaN too
  // Goes through int64_t so that negative values become two's complement, of which WriteBigEndian
  // keeps the low bytes.
  return static_cast<uint64_t>(static_cast<int64_t>(value));
}

// Cursors over the descriptor and the data; every read checks what is left.
struct Reader {
  const uint16_t* unit;
  const uint16_t* unitEnd;
  const uint8_t* byte;
  const uint8_t* byteEnd;

  uint16_t Unit() {
    if (unit == unitEnd) HJ_THROW(SyntaxError());
    return *unit++;
  }
  const uint8_t* Bytes(uint64_t count) {
    // Compares counts rather than pointers, so a huge count cannot move a pointer past the buffer
    // before it is refused.
    if (count > static_cast<uint64_t>(byteEnd - byte)) HJ_THROW(SyntaxError());
    const uint8_t* start = byte;
    byte += count;
    return start;
  }
};

NString NarrowText(const VarData& value) {
  switch (value.Kind()) {
    case VarData::kAnsiText: return value.GetAnsiString();
    case VarData::kUnicodeText: return NString(value.GetUnicodeString());
    default: {
      // Works on a copy, since ChangeType alters its object and the caller's value is const.
      VarData text(value);
      text.ChangeType(VarData::kAnsiText);
      return text.GetAnsiString();
    }
  }
}

bool IsText(uint16_t kind) {
  return kind == VarData::kAnsiText || kind == VarData::kUnicodeText || kind == VarData::kRaw;
}

}  // namespace

VarData KRVariantToVarData(const uint16_t* descriptorBegin, const uint16_t* descriptorEnd,
                           const uint8_t* dataBegin, const uint8_t* dataEnd, bool wideTexts) {
  Reader in{descriptorBegin, descriptorEnd, dataBegin, dataEnd};
  const uint16_t length = in.Unit();
  // The length is in bytes and includes its own unit, so 4 is the least: the length and the type
  // code.
  if (length == 0 || length % 2 != 0 || length < 4) HJ_THROW(SyntaxError());
  if (static_cast<uint32_t>(length / 2) > static_cast<uint32_t>(descriptorEnd - descriptorBegin)) {
    HJ_THROW(SyntaxError());  // the descriptor ends before its length says
  }
  // The high byte of this unit holds flags, which are ignored.
  const uint16_t code = in.Unit() & kCodeMask;
  VarData value;
  if (code == kString) {
    // Each Unit call consumes one unit, so both have to be read here even though they hold the
    // same value.
    if (in.Unit() != kVariableSize || in.Unit() != kVariableSize) HJ_THROW(UnableToConvert());
    // Read as signed, so a length with the top bit set shows up as negative and is refused.
    const int64_t count = static_cast<int32_t>(ReadBigEndian(in.Bytes(4), 4));
    if (count < 0) HJ_THROW(SyntaxError());
    const uint8_t* text = in.Bytes(static_cast<uint64_t>(count));
    const NString narrow(reinterpret_cast<const char*>(text), static_cast<uint32_t>(count));
    value = wideTexts ? VarData(hj::brx::WString(narrow)) : VarData(narrow);
  } else if (code == kBoolean) {
    value = VarData(*in.Bytes(1) != 0);
  } else if (const Scalar* scalar = ScalarByCode(code)) {
    // The representation is kept with the value, so that encoding it again picks the same scalar
    // type.
    value = VarData(ScalarValue(*scalar, ReadBigEndian(in.Bytes(scalar->bytes), scalar->bytes)),
                    scalar->representation);
  } else if (code != kVoid) {
    HJ_THROW(UnableToConvert());
  }
  // A name or other units up to the descriptor's length are skipped; past it is an error.
  if (in.unit > descriptorBegin + length / 2) HJ_THROW(SyntaxError());
  return value;
}

// Accepts exactly the kinds that the two writers handle, and throws for the rest, so the writers
// need no error branch of their own.
void FlattenedSize(const VarData& value, uint32_t& descriptorUnits, uint32_t& dataBytes) {
  const uint16_t kind = value.Kind();
  descriptorUnits = 2;
  if (kind == VarData::kEmpty) {
    dataBytes = 0;
  } else if (kind == VarData::kBool) {
    dataBytes = 1;
  } else if (kind == VarData::kDouble) {
    dataBytes = ScalarByRepresentation(value.Representation()).bytes;
  } else if (IsText(kind)) {
    descriptorUnits = 4;
    dataBytes = hj::brx::SafeInteger<uint32_t>(4, NarrowText(value).Length());
  } else {
    HJ_THROW(UnableToConvert());
  }
}

void WriteTypeDescriptor(const VarData& value, uint16_t* begin, uint16_t* end) {
  uint32_t units = 0;
  uint32_t bytes = 0;
  FlattenedSize(value, units, bytes);
  // Checked before the first write, so a buffer that is too small stays untouched.
  if (static_cast<uint32_t>(end - begin) < units) HJ_THROW(BufferOverflow());
  const uint16_t kind = value.Kind();
  // The length unit counts bytes: 4 for scalars, boolean and void, 8 for strings.
  begin[0] = static_cast<uint16_t>(units * 2);
  begin[1] = kind == VarData::kEmpty    ? kVoid
             : kind == VarData::kBool   ? kBoolean
             : kind == VarData::kDouble ? ScalarByRepresentation(value.Representation()).code
                                        : kString;
  if (units == 4) begin[2] = begin[3] = kVariableSize;
}

void WriteFlattenedData(const VarData& value, uint8_t* begin, uint8_t* end) {
  uint32_t units = 0;
  uint32_t bytes = 0;
  FlattenedSize(value, units, bytes);
  if (static_cast<uint32_t>(end - begin) < bytes) HJ_THROW(BufferOverflow());
  const uint16_t kind = value.Kind();
  if (kind == VarData::kBool) {
    begin[0] = value.ToBool() ? 1 : 0;
  } else if (kind == VarData::kDouble) {
    const Scalar& scalar = ScalarByRepresentation(value.Representation());
    // Takes its width from the same scalar entry that FlattenedSize measured, so the bytes written
    // match those checked. An empty value matches no branch and writes nothing.
    WriteBigEndian(ScalarBits(scalar, value.ToDouble()), begin, scalar.bytes);
  } else if (IsText(kind)) {
    const NString text = NarrowText(value);
    // The length covers the narrow characters without a terminator: "abc" is written as 00 00 00
    // 03 and three bytes.
    WriteBigEndian(hj::brx::NumericCast<int32_t>(text.Length()), begin, 4);
    std::memcpy(begin + 4, text.c_str(), text.Length());
  }
}
