/*
 * Builds, copies, reads and releases the 16-byte tagged value. The low 16 bits of the kind word
 * name the kind, and qdd::kPayloadBit tells whether the union holds an object pointer or a scalar.
 * A value owns one reference to its object: constructors take over the one they are given, copies
 * add one and the destructor gives one back. Assignment therefore builds a complete value first
 * and swaps it in. Readers check the kind and then HasPayloadObject, because a payload kind may
 * carry a null pointer.
 */
#include "sarn/qdstatic/var_data.h"

#include <utility>

#include "sarn/qdstatic/kr_variant_codec.h"

using hj::brx::NString;
using hj::brx::WString;

namespace {

qdd::ITextGuts* Text(qdd::IGuts* guts) { return static_cast<qdd::ITextGuts*>(guts); }

}  // namespace

VarData::VarData() : VarData(kEmpty, nullptr) {}

VarData::VarData(uint32_t kindWord, qdd::IGuts* guts) : bits_{kindWord, 0, {}} {
  // Clearing the 64-bit member first leaves no undefined upper bytes where a pointer is narrower
  // than the payload.
  bits_.payload.asInteger = 0;
  bits_.payload.guts = guts;
}

VarData::VarData(const WString& text)
    : VarData(kUnicodeText,
              text.IsEmpty() ? nullptr : NewUnicodeGutsLen(text.c_str(), text.Length())) {}

VarData::VarData(const NString& text) : VarData(text.c_str(), text.Length()) {}

VarData::VarData(const char* characters, uint32_t length)
    : VarData(kAnsiText,
              characters == nullptr || length == 0 ? nullptr : NewAnsiGutsLen(characters, length)) {
}

VarData::VarData(double value, uint16_t representation) : VarData(kEmpty, nullptr) {
  // The multiplication moves the code to bit 16 and up: code 8 gives 8 * 65536 + 3 = 524291, or
  // 0x80003.
  bits_.kindWord = static_cast<uint32_t>(representation) * 65536u + kDouble;
  bits_.payload.asDouble = value;
}

VarData::VarData(bool value) : VarData(kEmpty, nullptr) {
  bits_.kindWord = kBool;
  bits_.payload.asBool = value;
}

VarData::VarData(const hj::brx::AbsTime& time) : VarData(kEmpty, nullptr) {
  // The fraction goes before the seconds, the order in which GetTimeValue hands them back to
  // AbsTime.
  const qdd::TimeValue value{time.Fraction(), time.Seconds()};
  bits_.kindWord = kTime;
  bits_.payload.guts = NewVarDataSSTimeValue(&value);
}

VarData::VarData(const uint16_t* descriptor, uint32_t units, const uint8_t* data, uint32_t bytes)
    : VarData(kKRVariant, NewVarDataKRVariant(descriptor, units, data, bytes)) {}

VarData VarData::Unflatten() const {
  if (Kind() == kFlexData) {
    if (!HasPayloadObject()) return VarData();
    qdd::VarDataBits value{};
    static_cast<qdd::IFlexDataGuts*>(bits_.payload.guts)->Decode(&value);
    // Adopt adds no reference, so the returned value owns whatever reference Decode placed in the
    // bits.
    return Adopt(value);
  }
  if (Kind() != kKRVariant) throw TypeErrorException();
  const uint16_t* descriptor = nullptr;
  const uint8_t* data = nullptr;
  uint32_t units = 0;
  uint32_t bytes = 0;
  // Without a payload both ranges stay empty, and the decoder is still called and settles the
  // outcome.
  if (HasPayloadObject()) {
    static_cast<qdd::IKRVariantGuts*>(bits_.payload.guts)
        ->Flattened(&descriptor, &units, &data, &bytes);
  }
  // Here units steps a 16-bit pointer and bytes an 8-bit one, so 2 units end 4 bytes past
  // descriptor.
  return KRVariantToVarData(descriptor, descriptor + units, data, data + bytes);
}

VarData::VarData(const VarData& other) : bits_(other.bits_) {
  if (HasPayloadObject()) bits_.payload.guts->AddRef();
}

// Starting empty and swapping leaves other as kind 1 with no payload, so its destructor releases
// nothing.
VarData::VarData(VarData&& other) noexcept : VarData() { Swap(other); }

VarData::~VarData() {
  if (HasPayloadObject()) bits_.payload.guts->Release();
}

VarData& VarData::operator=(const VarData& other) {
  if (this != &other) {
    VarData copy(other);  // the new payload gains its reference first
    Swap(copy);
  }
  return *this;
}

VarData& VarData::operator=(const char* text) {
  // Made before the old payload goes, so text may point into it.
  VarData made(kAnsiText, text == nullptr || *text == 0 ? nullptr : NewAnsiGuts(text));
  Swap(made);
  return *this;
}

VarData& VarData::operator=(const wchar_t* text) {
  // Built before the swap for the same reason as the narrow text; made then releases the old
  // payload on return.
  VarData made(kUnicodeText, text == nullptr || *text == 0 ? nullptr : NewUnicodeGuts(text));
  Swap(made);
  return *this;
}

VarData VarData::Adopt(const qdd::VarDataBits& bits) {
  VarData value;
  // The fresh value holds no reference that this overwrite could lose. The caller must not release
  // bits afterwards.
  value.bits_ = bits;
  return value;
}

// Ownership moves with the bits, so no count changes.
void VarData::Swap(VarData& other) noexcept { std::swap(bits_, other.bits_); }

bool VarData::ToBool() const {
  // Testing the bit alone keeps a payload kind with a null pointer out of the scalar switch; it
  // reads as false.
  if ((bits_.kindWord & qdd::kPayloadBit) != 0)
    return HasPayloadObject() && bits_.payload.guts->ToBool();
  switch (Kind()) {
    case kBool: return bits_.payload.asBool;
    // NaN compares unequal to 0 and so reads as true.
    case kDouble: return bits_.payload.asDouble != 0;
    case kTimeCount:
    case kInteger64:
    case kUnsigned64: return bits_.payload.asInteger != 0;
    default: return false;
  }
}

double VarData::ToDouble() const {
  if ((bits_.kindWord & qdd::kPayloadBit) != 0)
    return HasPayloadObject() ? bits_.payload.guts->ToDouble() : 0;
  switch (Kind()) {
    case kBool: return bits_.payload.asBool ? 1 : 0;
    case kDouble: return bits_.payload.asDouble;
    // The result is in days: 4.32e13 counts give 0.5.
    case kTimeCount: return static_cast<double>(bits_.payload.asInteger) / 8.64e13;
    case kUnsigned64: return static_cast<double>(bits_.payload.asInteger);
    default: return 0;
  }
}

NString VarData::GetAnsiString() const {
  if (Kind() != kAnsiText) throw TypeErrorException();
  if (!HasPayloadObject()) return NString();
  qdd::ITextGuts* text = Text(bits_.payload.guts);
  return NString(static_cast<const char*>(text->Characters()), text->Length());
}

WString VarData::GetUnicodeString() const {
  if (Kind() != kUnicodeText) throw TypeErrorException();
  if (!HasPayloadObject()) return WString();
  qdd::ITextGuts* text = Text(bits_.payload.guts);
  return WString(static_cast<const wchar_t*>(text->Characters()), text->Length());
}

const char* VarData::GetAnsiCString() const {
  if (Kind() != kAnsiText) return nullptr;
  if (!HasPayloadObject()) return "";
  void* access = nullptr;
  if (bits_.payload.guts->QueryInterface(qdd::kTextAccessId, &access) < 0 || access == nullptr)
    return nullptr;
  qdd::ITextGuts* text = static_cast<qdd::ITextGuts*>(access);
  const char* characters = static_cast<const char*>(text->Characters());
  text->Release();  // this value still holds the object
  // The pointer is borrowed from the payload, so copy the characters before this value is
  // assigned, converted or destroyed.
  return characters;
}

bool VarData::GetTimeValue(hj::brx::AbsTime& time) const {
  // On failure time keeps what the caller had in it.
  if (Kind() != kTime || !HasPayloadObject()) return false;
  const qdd::TimeValue value = static_cast<qdd::ITimeGuts*>(bits_.payload.guts)->Time();
  time = hj::brx::AbsTime(value.fraction, value.seconds);
  return true;
}

uint32_t VarData::Count() const {
  if (!HasPayloadObject()) return 0;
  if (Kind() == kAnsiText || Kind() == kUnicodeText) return Text(bits_.payload.guts)->Length();
  if (Kind() == kDictionary) return static_cast<qdd::IDictionaryGuts*>(bits_.payload.guts)->Count();
  if (Kind() == kVector) return static_cast<qdd::IVectorGuts*>(bits_.payload.guts)->Count();
  if (Kind() != kRaw) return 0;
  void* access = nullptr;
  if (bits_.payload.guts->QueryInterface(qdd::kRawAccessId, &access) < 0 || access == nullptr)
    return 0;
  qdd::IRawGuts* raw = static_cast<qdd::IRawGuts*>(access);
  uint32_t length = 0;
  raw->Bytes(&length);
  // A successful QueryInterface added a reference, which has to be given back here.
  raw->Release();
  return length;
}
