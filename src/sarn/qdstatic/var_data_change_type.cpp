// ChangeType: the conversion of a variant value to another kind in place.
#include <cmath>
#include <cstdio>
#include <vector>

#include "hj/brx/exception.h"
#include "hj/brx/osdep/abs_time_format.h"
#include "sarn/qdstatic/format_value.h"
#include "sarn/qdstatic/kr_variant_codec.h"
#include "sarn/qdstatic/var_data.h"

using hj::brx::NString;
using hj::brx::WString;

namespace {

constexpr uint32_t kNumberBufferSize = 32;

NString Hexadecimal(uint64_t value, int digits) {
  // The longest result has 16 digits and needs 19 bytes with the prefix and the terminator.
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return NString(text);
}

// A double shown in hexadecimal: clamped to 0..4294967295 (NaN as 0), rounded down.
NString HexadecimalOfDouble(double value) {
  // Written as a negated test because NaN fails every ordered comparison and must land here too.
  if (!(value > 0)) return Hexadecimal(0, 8);
  if (value >= 4294967295.0) return Hexadecimal(0xFFFFFFFFu, 8);
  // Both bounds are already checked, so the cast stays in range: 255.9 becomes 0x000000FF.
  return Hexadecimal(static_cast<uint64_t>(std::floor(value)), 8);
}

NString Number(double value) {
  char text[kNumberBufferSize];
  FormatValue(value, 0, text, sizeof text);
  return NString(text);
}

NString RawAsCharacters(const qdd::VarDataBits& bits) {
  if ((bits.kindWord & qdd::kPayloadBit) == 0 || bits.payload.guts == nullptr) return NString();
  uint32_t length = 0;
  const uint8_t* bytes = static_cast<qdd::IRawGuts*>(bits.payload.guts)->Bytes(&length);
  return NString(reinterpret_cast<const char*>(bytes), length);
}

NString DictionaryAsText(const qdd::VarDataBits& bits) {
  if (bits.payload.guts == nullptr) return NString();
  wchar_t* text = static_cast<qdd::IDictionaryGuts*>(bits.payload.guts)->TextForm();
  const WString wide(text);
  // The buffer from TextForm is the caller's to free, which is done only after wide has copied it.
  qdd_free(text);
  return NString(wide);
}

WString TimeAsText(const VarData& value) {
  hj::brx::AbsTime time;
  // A time without payload gives empty text, while one that the formatter rejects gives the fixed
  // message below instead of an exception.
  if (!value.GetTimeValue(time)) return WString();
  try {
    return hj::brx::osdep::AbsTimeToString(time, nullptr, nullptr, 3, hj::brx::osdep::kZoneLocal,
                                           false);
  } catch (const hj::brx::exception::Exception&) {
    return WString(L"Unable to display time value");
  }
}

// The text of a value as the text kinds show it, narrow; wide texts and times
// come through WideText below so that they are not narrowed twice.
NString NarrowText(const VarData& value) {
  switch (value.Kind()) {
    case VarData::kBool: return NString(value.ToBool() ? "on" : "off");
    case VarData::kDouble:
      return value.Representation() == VarData::kRepresentationHex
                 ? HexadecimalOfDouble(value.ToDouble())
                 : Number(value.ToDouble());
    // Read straight from the bits, since going through a double would round integers above 2^53.
    // The value 255 gives 0x00000000000000FF.
    case VarData::kUnsigned64: return Hexadecimal(value.Bits().payload.asInteger, 16);
    case VarData::kAnsiText: return value.GetAnsiString();
    case VarData::kUnicodeText: return NString(value.GetUnicodeString());
    case VarData::kRaw: return RawAsCharacters(value.Bits());
    case VarData::kDictionary: return DictionaryAsText(value.Bits());
    case VarData::kTime: return NString(TimeAsText(value));
    case VarData::kTimeNumber: return Number(value.ToDouble());
    default: return NString();
  }
}

WString WideText(const VarData& value) {
  switch (value.Kind()) {
    case VarData::kUnicodeText: return value.GetUnicodeString();
    case VarData::kTime: return TimeAsText(value);
    default: return WString(NarrowText(value));
  }
}

// The value flattened; one that cannot be becomes the empty engine variant.
VarData Flattened(const VarData& value) {
  try {
    uint32_t units = 0;
    uint32_t bytes = 0;
    // The sizes are measured first and both writers then get buffers of exactly that length, so
    // value must not change between the three calls.
    FlattenedSize(value, units, bytes);
    std::vector<uint16_t> descriptor(units);
    std::vector<uint8_t> data(bytes);
    WriteTypeDescriptor(value, descriptor.data(), descriptor.data() + units);
    WriteFlattenedData(value, data.data(), data.data() + bytes);
    return VarData(descriptor.data(), units, data.data(), bytes);
  } catch (const hj::brx::exception::UnableToConvert&) {
    const uint16_t empty[] = {4, 0};
    return VarData(empty, 2, nullptr, 0);
  }
}

}  // namespace

// Works in three steps: decode a wrapped value, stop if the kind already fits, otherwise build the
// result in converted and swap it in. An exception while building leaves the value as it was after
// the decoding step.
void VarData::ChangeType(uint16_t target) {
  // An engine variant or flex data is decoded first; one that cannot be is
  // converted as it is.
  if (Kind() == kKRVariant || Kind() == kFlexData) {
    // Unflatten returns a whole value before the assignment begins, so a throw leaves this value
    // untouched for the code below.
    try {
      *this = Unflatten();
    } catch (const hj::brx::exception::UnableToConvert&) {
    } catch (const hj::brx::exception::SyntaxError&) {
    }
  }
  // The kind is compared after decoding. An engine variant that holds a double stops here for
  // target 3, whereas one decoded and asked for kind 4114 is flattened again.
  if (Kind() == target) {
    bits_.kindWord &= 0xFFFF;  // a double's representation becomes 0
    return;
  }
  VarData converted;
  switch (target) {
    case kBool: converted = VarData(ToBool()); break;
    case kDouble: converted = VarData(ToDouble()); break;
    case kAnsiText: converted = VarData(NarrowText(*this)); break;
    case kUnicodeText: converted = VarData(WideText(*this)); break;
    case kRaw: {
      // Only texts supply bytes, wide ones after narrowing. Other kinds become a raw value with a
      // null payload.
      const NString bytes =
          Kind() == kAnsiText || Kind() == kUnicodeText ? NarrowText(*this) : NString();
      converted = VarData(
          kRaw, bytes.IsEmpty()
                    ? nullptr
                    : NewRawGuts(reinterpret_cast<const uint8_t*>(bytes.c_str()), bytes.Length()));
      break;
    }
    case kTime:
    case kTimeNumber: {
      // Both time kinds store the same payload and differ only in the kind word, which decides
      // whether NarrowText shows a date or a number. The value passes through a double, which
      // limits its precision.
      const hj::brx::AbsTime time = hj::brx::AbsTime::FromDouble(ToDouble());
      const qdd::TimeValue value{time.Fraction(), time.Seconds()};
      converted = VarData(target, NewVarDataSSTimeValue(&value));
      break;
    }
    case kKRVariant: converted = Flattened(*this); break;
    // This value still owns bits_ during the call and drops its reference after the swap, so the
    // new object must hold its own.
    case kFlexData: converted = VarData(kFlexData, NewVarDataFlexDataFromVarData(&bits_)); break;
    // No old content is carried over; the dictionary starts empty.
    case kDictionary: converted = MakeDictionary(); break;
    // Targets not listed, such as kVector or kUnsigned64, receive the kind alone with a zero
    // payload, and the old content is dropped.
    default: converted = VarData(target, nullptr); break;
  }
  Swap(converted);  // the old payload loses its reference once the new value is in
}
