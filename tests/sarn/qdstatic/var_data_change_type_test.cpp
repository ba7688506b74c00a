/*
 * Each test builds a VarData, converts it with ChangeType and reads back the kind and value.
 * Tables cover the conversions to text, number and bool; the other tests cover round trips, empty
 * values, conversions to the same kind, time, kinds without a conversion and the kFlexData
 * wrapper. Unsigned64 and Raw build the kinds that need more than a constructor call. The fixture
 * also checks that payloads replaced by a conversion are released.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sarn/qdstatic/live_objects.h"
#include "sarn/qdstatic/var_data.h"

namespace qdstatic::test {
namespace {

using hj::brx::NString;
using hj::brx::WString;

class ChangeTypeTest : public LiveObjectsTest {};

// Fills in the bits directly and lets Adopt take them over. The integer sits in the payload
// itself, so there is no object to reference or release.
VarData Unsigned64(uint64_t value) {
  qdd::VarDataBits bits{VarData::kUnsigned64, 0, {}};
  bits.payload.asInteger = value;
  return VarData::Adopt(bits);
}

// Goes through narrow text, whose conversion to kRaw keeps the characters as bytes without a
// terminator: "abc" gives a count of 3.
VarData Raw(const char* bytes) {
  VarData value{NString(bytes)};
  value.ChangeType(VarData::kRaw);
  return value;
}

struct TextRow {
  const char* name;
  VarData value;
  const char* text;  // as narrow text, and as wide text too
};

// Each row is converted from a fresh copy to narrow and to wide text, and both must give the same
// characters. Hex text cuts off the fraction and clamps to 32 bits: 171.9 gives 0xAB, -3 gives 0,
// 1e12 gives 0xFFFFFFFF, and NaN gives 0. An unsigned 64-bit value prints 16 digits instead of 8.
TEST_F(ChangeTypeTest, ToText) {
  const TextRow rows[] = {
      {"true", VarData(true), "on"},
      {"false", VarData(false), "off"},
      {"hex 171", VarData(171.0, VarData::kRepresentationHex), "0x000000AB"},
      {"hex rounds down", VarData(171.9, VarData::kRepresentationHex), "0x000000AB"},
      {"hex below range", VarData(-3.0, VarData::kRepresentationHex), "0x00000000"},
      {"hex at the top", VarData(4294967295.0, VarData::kRepresentationHex), "0xFFFFFFFF"},
      {"hex past the top", VarData(1e12, VarData::kRepresentationHex), "0xFFFFFFFF"},
      {"hex of NaN", VarData(std::nan(""), VarData::kRepresentationHex), "0x00000000"},
      {"double", VarData(0.25), "0.25"},
      {"double with exponent", VarData(1.5e7), "1.5E+7"},
      {"whole double", VarData(42.0), "42"},
      {"unsigned 64", Unsigned64(0xABCull), "0x0000000000000ABC"},
      {"wide text", VarData(WString(L"wide")), "wide"},
      {"narrow text", VarData(NString("narrow")), "narrow"},
      {"raw bytes", Raw("bytes"), "bytes"},
      {"empty", VarData(), ""},
  };
  for (const TextRow& row : rows) {
    SCOPED_TRACE(row.name);
    VarData narrow(row.value);
    narrow.ChangeType(VarData::kAnsiText);
    EXPECT_EQ(narrow.Kind(), VarData::kAnsiText);
    EXPECT_EQ(std::string(narrow.GetAnsiString().c_str()), row.text);
    VarData wide(row.value);
    wide.ChangeType(VarData::kUnicodeText);
    EXPECT_EQ(wide.Kind(), VarData::kUnicodeText);
    EXPECT_EQ(std::string(NString(wide.GetUnicodeString()).c_str()), row.text);
    EXPECT_EQ(wide.HasPayloadObject(), *row.text != 0);  // an empty text has no payload
  }
}

struct NumberRow {
  const char* name;
  VarData value;
  double number;
  bool truth;
};

TEST_F(ChangeTypeTest, ToNumberAndBool) {
  const NumberRow rows[] = {
      {"empty", VarData(), 0, false},
      {"true", VarData(true), 1, true},
      {"double", VarData(-2.5), -2.5, true},
      {"text with a number", VarData(WString(L" 12.5 ms")), 12.5, true},
      {"text of a large number", VarData(NString("1e300")), 1e300, true},
      {"text without a number", VarData(WString(L"Active")), 0, false},
      {"empty text", VarData(WString()), 0, false},
      {"unsigned 64", Unsigned64(4294967296ull), 4294967296.0, true},
  };
  for (const NumberRow& row : rows) {
    SCOPED_TRACE(row.name);
    VarData number(row.value);
    number.ChangeType(VarData::kDouble);
    // Comparing the whole kind word also proves that the representation is 0.
    EXPECT_EQ(number.Bits().kindWord, VarData::kDouble);
    EXPECT_EQ(number.ToDouble(), row.number);
    VarData truth(row.value);
    truth.ChangeType(VarData::kBool);
    EXPECT_EQ(truth.Kind(), VarData::kBool);
    EXPECT_EQ(truth.ToBool(), row.truth);
  }
}

TEST_F(ChangeTypeTest, NumberToTextAndBack) {
  const double numbers[] = {0, 1, -1, 0.25, 1234567, 4294967295.0, 1e-10, 1e100};
  for (double number : numbers) {
    SCOPED_TRACE(number);
    VarData value(number);
    value.ChangeType(VarData::kUnicodeText);
    value.ChangeType(VarData::kDouble);
    // 1234567 comes back as 1234570 after rounding to six digits, 3 off against a tolerance of
    // about 12. For 0 the tolerance is 0, so it must return exactly.
    EXPECT_NEAR(value.ToDouble(), number, std::abs(number) * 1e-5);  // six significant digits
  }
}

// An empty value does not stay empty when converted: it takes the requested kind with a false,
// zero or zero-length value.
TEST_F(ChangeTypeTest, EmptyValueGivesTypedZeros) {
  VarData flag;
  flag.ChangeType(VarData::kBool);
  EXPECT_EQ(flag.Kind(), VarData::kBool);
  EXPECT_FALSE(flag.ToBool());
  VarData count;
  count.ChangeType(VarData::kDouble);
  EXPECT_EQ(count.Kind(), VarData::kDouble);
  EXPECT_EQ(count.ToDouble(), 0.0);
  VarData text;
  text.ChangeType(VarData::kUnicodeText);
  EXPECT_EQ(text.Kind(), VarData::kUnicodeText);
  EXPECT_FALSE(text.HasPayloadObject());
}

TEST_F(ChangeTypeTest, SameKindKeepsTheValue) {
  VarData text(WString(L"kept"));
  const qdd::IGuts* before = text.Bits().payload.guts;
  text.ChangeType(VarData::kUnicodeText);
  // The same pointer shows that the payload was kept and not rebuilt.
  EXPECT_EQ(text.Bits().payload.guts, before);
  VarData raw = Raw("abc");
  raw.ChangeType(VarData::kRaw);
  EXPECT_EQ(raw.Count(), 3u);
  VarData large = Unsigned64(1ull << 40);
  large.ChangeType(VarData::kUnsigned64);
  EXPECT_EQ(large.Bits().payload.asInteger, 1ull << 40);
  // Converting a double to kDouble is not a plain no-op: the number stays, but the representation
  // is reset to 0.
  VarData hex(5.0, VarData::kRepresentationHex);
  hex.ChangeType(VarData::kDouble);
  EXPECT_EQ(hex.Representation(), 0);
  EXPECT_EQ(hex.ToDouble(), 5.0);
}

TEST_F(ChangeTypeTest, NumberToTimeAndOtherKinds) {
  VarData time(90.5);
  time.ChangeType(VarData::kTime);
  hj::brx::AbsTime back;
  ASSERT_TRUE(time.GetTimeValue(back));
  EXPECT_EQ(back.Seconds(), 90);
  EXPECT_DOUBLE_EQ(time.ToDouble(), 90.5);
  VarData text(WString(L"gone"));
  text.ChangeType(13);  // a kind without a conversion: {13, 0}
  EXPECT_EQ(text.Bits().kindWord, 13u);
  // The text object is released by the conversion, so the payload must be zeroed; a pointer left
  // there would refer to a freed object.
  EXPECT_EQ(text.Bits().payload.asInteger, 0u);
  VarData number(3.0);
  number.ChangeType(VarData::kRaw);
  EXPECT_EQ(number.Kind(), VarData::kRaw);
  EXPECT_EQ(number.Count(), 0u);
}

TEST_F(ChangeTypeTest, FlexDataKeepsAValueWhole) {
  VarData text(WString(L"kept"));
  text.ChangeType(VarData::kFlexData);
  EXPECT_EQ(text.Kind(), VarData::kFlexData);
  ASSERT_TRUE(text.HasPayloadObject());
  EXPECT_EQ(text.Unflatten().GetUnicodeString(), WString(L"kept"));
  VarData copy(text);
  copy.ChangeType(VarData::kAnsiText);  // decoded first
  EXPECT_EQ(copy.GetAnsiString(), NString("kept"));
  // A second conversion must not wrap the wrapper. One Unflatten has to give the text itself, not
  // another kFlexData value.
  text.ChangeType(VarData::kFlexData);  // decoded, then kept again
  EXPECT_EQ(text.Kind(), VarData::kFlexData);
  EXPECT_EQ(text.Unflatten().GetUnicodeString(), WString(L"kept"));

  VarData number(2.5);
  number.ChangeType(VarData::kFlexData);
  number.ChangeType(VarData::kDouble);
  EXPECT_EQ(number.Kind(), VarData::kDouble);
  EXPECT_EQ(number.ToDouble(), 2.5);

  // A wrapper without a payload object is valid input and decodes to the empty kind.
  const VarData none = VarData::Adopt(qdd::VarDataBits{VarData::kFlexData, 0, {}});
  EXPECT_EQ(none.Unflatten().Kind(), VarData::kEmpty);
}

}  // namespace
}  // namespace qdstatic::test
