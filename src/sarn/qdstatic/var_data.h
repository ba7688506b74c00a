// The tagged value in which the system hands data to the server-point library:
// 16 bytes holding a scalar or one reference to a payload object of the
// dynamic-data library. Copies share the payload; ChangeType converts in place.
// One thread uses a given value at a time; payload counts are atomic.
#pragma once

#include <cstdint>
#include <exception>

#include "dynamicdata/qdd_container_guts.h"
#include "dynamicdata/qdd_guts.h"
#include "hj/brx/abs_time.h"
#include "hj/brx/string_base.h"

// Thrown by an accessor applied to a value of the wrong kind.
class TypeErrorException : public std::exception {
 public:
  const char* what() const noexcept override { return "VarData type error"; }
};

class VarData {
 public:
  // Kinds (bits 0-15 of the kind word).
  static constexpr uint16_t kEmpty = 1;
  static constexpr uint16_t kBool = 2;
  static constexpr uint16_t kDouble = 3;
  static constexpr uint16_t kTimeCount = 4;  // unsigned 64-bit, 8.64e13 counts a day
  static constexpr uint16_t kInteger64 = 13;
  static constexpr uint16_t kUnsigned64 = 17;
  static constexpr uint16_t kAnsiText = 4101;
  static constexpr uint16_t kUnicodeText = 4102;
  static constexpr uint16_t kRaw = 4105;
  static constexpr uint16_t kDictionary = 4108;
  static constexpr uint16_t kTime = 4111;
  static constexpr uint16_t kTimeNumber = 4112;  // a time value shown as a number
  static constexpr uint16_t kKRVariant = 4114;   // the engine's flattened variant
  static constexpr uint16_t kFlexData = 4115;    // a value kept whole in a payload object
  static constexpr uint16_t kVector = 12295;
  // Representation codes of a double (bits 16-19 of the kind word).
  static constexpr uint16_t kRepresentationDouble = 0;
  static constexpr uint16_t kRepresentationHex = 8;

  VarData();                                         // kind 1
  explicit VarData(const hj::brx::WString& text);    // kind 4102; empty: null payload
  explicit VarData(const hj::brx::NString& text);    // kind 4101
  VarData(const char* characters, uint32_t length);  // kind 4101; none: null payload
  explicit VarData(double value, uint16_t representation = kRepresentationDouble);
  explicit VarData(bool value);                    // kind 2
  explicit VarData(const hj::brx::AbsTime& time);  // kind 4111
  // Kind 4114 from a type descriptor (16-bit units) and its data.
  VarData(const uint16_t* descriptor, uint32_t units, const uint8_t* data, uint32_t bytes);
  VarData(const VarData& other);
  VarData(VarData&& other) noexcept;
  ~VarData();

  VarData& operator=(const VarData& other);
  VarData& operator=(const char* text);     // kind 4101; null or empty: null payload
  VarData& operator=(const wchar_t* text);  // kind 4102

  static VarData MakeDictionary();  // kind 4108, empty

  // Takes over the reference that bits hold (as the server-point library hands
  // values back).
  static VarData Adopt(const qdd::VarDataBits& bits);
  // The 16 bytes as they cross to the server-point library.
  const qdd::VarDataBits& Bits() const { return bits_; }

  uint16_t Kind() const { return static_cast<uint16_t>(bits_.kindWord & 0xFFFF); }
  uint16_t Representation() const { return static_cast<uint16_t>((bits_.kindWord >> 16) & 0xF); }
  bool HasPayloadObject() const {
    return (bits_.kindWord & qdd::kPayloadBit) != 0 && bits_.payload.guts != nullptr;
  }

  bool ToBool() const;
  double ToDouble() const;
  hj::brx::NString GetAnsiString() const;     // kind 4101, else TypeErrorException
  hj::brx::WString GetUnicodeString() const;  // kind 4102, else TypeErrorException
  // Kind 4101: the characters ("" for a null payload); null otherwise.
  const char* GetAnsiCString() const;
  bool GetTimeValue(hj::brx::AbsTime& time) const;  // kind 4111
  // Characters of a text, bytes of a raw value, entries of a dictionary,
  // elements of a vector; 0 for other kinds.
  uint32_t Count() const;

  // Vectors: a copy of the element (the empty value past the end or for other
  // kinds); storing makes a value that is not a vector into one whose element
  // 0 is the old value, a vector without payload into an empty vector, and a
  // shared vector into a copy of its own first.
  VarData GetElement(uint32_t index) const;
  void SetElement(uint32_t index, const VarData& value);

  // Dictionaries (kind 4108, else TypeErrorException), keyed by texts.
  class Entry;
  class Iterator;
  // The stored value; the empty value for a missing key.
  VarData Find(const VarData& key) const;
  // The value under key, inserted empty when missing; the dictionary is
  // copied first when shared. TypeErrorException for a key that is not text.
  Entry operator[](const VarData& key);
  Iterator Begin() const;
  Iterator End() const;

  // Kind 4114: the decoded value (SyntaxError, UnableToConvert as the
  // decoder throws them); kind 4115: the value kept (the empty value for a
  // null payload); TypeErrorException for other kinds.
  VarData Unflatten() const;

  // Converts the value in place to the target kind (bits 0-15).
  void ChangeType(uint16_t target);

 private:
  VarData(uint32_t kindWord, qdd::IGuts* guts);  // takes over guts' reference
  void Swap(VarData& other) noexcept;
  // A shared vector or dictionary payload is replaced by a copy of its own.
  void CopyOnWrite();
  qdd::IDictionaryGuts* Dictionary() const;  // TypeErrorException unless kind 4108

  qdd::VarDataBits bits_;
};
static_assert(sizeof(VarData) == 16, "a variant value is 16 bytes");

// A value stored in a dictionary, valid while the dictionary is not changed.
class VarData::Entry {
 public:
  explicit Entry(qdd::VarDataBits* slot) : slot_(slot) {}
  Entry& operator=(const VarData& value);
  operator VarData() const;  // NOLINT: reads as the stored value

 private:
  qdd::VarDataBits* slot_;
};

// A position in a dictionary's key order; copies are positions of their own.
class VarData::Iterator {
 public:
  explicit Iterator(qdd::IDictionaryIterator* at) : at_(at) {}
  Iterator(const Iterator& other);
  Iterator& operator=(const Iterator& other) = delete;
  ~Iterator();

  VarData Key() const;
  VarData Value() const;
  Iterator& operator++();
  bool operator==(const Iterator& other) const;
  bool operator!=(const Iterator& other) const { return !(*this == other); }

 private:
  qdd::IDictionaryIterator* at_;
};
