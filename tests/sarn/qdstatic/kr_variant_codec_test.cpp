/*
 * Descriptors and data bytes written out by hand go through KRVariantToVarData, and the tests
 * compare the kind word, number or string that comes out, or the exception type for input that is
 * refused. The later tests go the other way: ChangeType(kKRVariant) flattens a value and
 * Unflatten, or a further ChangeType, decodes it again. The base fixture compares the count of
 * live payload objects before and after each test, so a reference leaked on a throwing path fails
 * the test too.
 */
#include "sarn/qdstatic/kr_variant_codec.h"

#include <gtest/gtest.h>

#include <vector>

#include "hj/brx/exception.h"
#include "sarn/qdstatic/live_objects.h"

namespace qdstatic::test {
namespace {

using hj::brx::NString;
using hj::brx::WString;

class KRVariantCodecTest : public LiveObjectsTest {
 protected:
  // Passes both buffers as begin and end pointers, so the decoder knows how many units and bytes
  // really exist, whatever the length in the first unit claims. With wide set, string data comes
  // back as wide text.
  static VarData Decode(const std::vector<uint16_t>& descriptor, const std::vector<uint8_t>& data,
                        bool wide = false) {
    return KRVariantToVarData(descriptor.data(), descriptor.data() + descriptor.size(), data.data(),
                              data.data() + data.size(), wide);
  }
};

// The first unit is the descriptor's size in bytes: {4, 1} is two units, hence 4. Data is
// big-endian, so 0x80 0x00 reads as -32768. The expected kind word carries the representation in
// its upper half and the kind in its lower 16 bits: 2 * 65536 + 3 is representation 2 of kind 3.
// In the named element, the 0x4000 bit and the units after the code must not change the value.
TEST_F(KRVariantCodecTest, DecodesScalarsBooleansAndStrings) {
  const struct {
    const char* name;
    std::vector<uint16_t> descriptor;
    std::vector<uint8_t> data;
    uint32_t kindWord;
    double number;
  } rows[] = {
      {"void", {4, 0}, {}, VarData::kEmpty, 0},
      {"signed 8-bit", {4, 1}, {0xFF}, 1 * 65536 + 3, -1},
      {"signed 16-bit", {4, 2}, {0x80, 0x00}, 2 * 65536 + 3, -32768},
      {"signed 32-bit", {4, 3}, {0x00, 0x01, 0x00, 0x00}, 3 * 65536 + 3, 65536},
      {"unsigned 8-bit", {4, 5}, {0xFF}, 4 * 65536 + 3, 255},
      {"unsigned 32-bit", {4, 7}, {0xFF, 0xFF, 0xFF, 0xFF}, 6 * 65536 + 3, 4294967295.0},
      {"single", {4, 9}, {0x3F, 0xC0, 0x00, 0x00}, 7 * 65536 + 3, 1.5},
      {"double", {4, 10}, {0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18}, 3, 3.141592653589793},
      {"boolean", {4, 0x21}, {1}, VarData::kBool, 1},
      {"named element", {8, 0x4000 | 3, 0x0161, 0x0000}, {0, 0, 0, 7}, 3 * 65536 + 3, 7},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const VarData value = Decode(row.descriptor, row.data);
    EXPECT_EQ(value.Bits().kindWord, row.kindWord);
    EXPECT_EQ(value.ToDouble(), row.number);
  }
  // A string is a four-byte big-endian length, here 2, followed by that many characters.
  const std::vector<uint8_t> text = {0, 0, 0, 2, 'h', 'i'};
  EXPECT_EQ(Decode({8, 0x30, 0xFFFF, 0xFFFF}, text).GetAnsiString(), NString("hi"));
  EXPECT_EQ(Decode({8, 0x30, 0xFFFF, 0xFFFF}, text, true).GetUnicodeString(), WString(L"hi"));
}

// SyntaxError stands for lengths that do not fit, UnableToConvert for a well-formed descriptor
// whose type has no conversion. {8, 3} claims 8 bytes where two units give 4. {4, 0x30, 0xFFFF,
// 0xFFFF} declares 4 bytes, so the markers lie beyond its end although the vector holds them. A
// string length of four 0xFF bytes is -1 when read as signed.
TEST_F(KRVariantCodecTest, RefusesBadInput) {
  const struct {
    const char* name;
    std::vector<uint16_t> descriptor;
    std::vector<uint8_t> data;
    bool syntax;  // SyntaxError, else UnableToConvert
  } rows[] = {
      {"length 0", {0, 3}, {0, 0, 0, 0}, true},
      {"odd length", {5, 3}, {0, 0, 0, 0}, true},
      {"longer than the units", {8, 3}, {0, 0, 0, 0}, true},
      {"no units", {}, {}, true},
      {"data short", {4, 3}, {0, 0}, true},
      {"string past the data", {8, 0x30, 0xFFFF, 0xFFFF}, {0, 0, 0, 9, 'a'}, true},
      {"negative string length", {8, 0x30, 0xFFFF, 0xFFFF}, {0xFF, 0xFF, 0xFF, 0xFF}, true},
      {"string read past the descriptor", {4, 0x30, 0xFFFF, 0xFFFF}, {0, 0, 0, 0}, true},
      {"code 4", {4, 4}, {0, 0, 0, 0, 0, 0, 0, 0}, false},
      {"array", {8, 0x40, 1, 0xFFFF}, {}, false},
      {"string without markers", {8, 0x30, 0, 0}, {0, 0, 0, 0}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.syntax) {
      EXPECT_THROW(Decode(row.descriptor, row.data), hj::brx::exception::SyntaxError);
    } else {
      EXPECT_THROW(Decode(row.descriptor, row.data), hj::brx::exception::UnableToConvert);
    }
  }
}

TEST_F(KRVariantCodecTest, FlattenedValuesDecodeToThemselves) {
  const VarData values[] = {
      VarData(),
      VarData(true),
      VarData(-2.5),
      VarData(-100.0, 1),
      VarData(40000.0, 5),
      VarData(-7.0, 3),
      VarData(0.25, 7),
      VarData(WString(L"wide")),
      VarData(NString("narrow")),
  };
  for (const VarData& value : values) {
    SCOPED_TRACE(value.Bits().kindWord);
    VarData flat(value);
    flat.ChangeType(VarData::kKRVariant);
    ASSERT_EQ(flat.Kind(), VarData::kKRVariant);
    const VarData back = flat.Unflatten();
    const bool text = value.Kind() == VarData::kAnsiText || value.Kind() == VarData::kUnicodeText;
    // Numbers must keep their representation as well as their kind. Wide text comes back narrow,
    // because the flattened form is decoded without asking for wide text.
    EXPECT_EQ(back.Bits().kindWord, text ? VarData::kAnsiText : value.Bits().kindWord);
    EXPECT_EQ(back.ToDouble(), value.ToDouble());
    if (text) {
      VarData narrow(value);
      narrow.ChangeType(VarData::kAnsiText);
      EXPECT_EQ(back.GetAnsiString(), narrow.GetAnsiString());
    }
  }
}

TEST_F(KRVariantCodecTest, ConversionsThroughTheEngineForm) {
  VarData time{hj::brx::AbsTime(5)};
  time.ChangeType(VarData::kKRVariant);  // no flattened form: the empty engine variant
  EXPECT_EQ(time.Unflatten().Kind(), VarData::kEmpty);
  // 300 does not fit representation 1, the signed 8-bit one, so it becomes the empty variant
  // instead of being cut down to 44.
  VarData outOfRange(300.0, 1);
  outOfRange.ChangeType(VarData::kKRVariant);
  EXPECT_EQ(outOfRange.Unflatten().Kind(), VarData::kEmpty);
  VarData number(42.0);
  number.ChangeType(VarData::kKRVariant);
  number.ChangeType(VarData::kUnicodeText);  // decoded first
  EXPECT_EQ(number.GetUnicodeString(), WString(L"42"));
  const uint16_t unsupported[] = {4, 4};
  VarData kept(unsupported, 2, nullptr, 0);
  kept.ChangeType(VarData::kKRVariant);  // cannot be decoded: kept as it is
  EXPECT_EQ(kept.Kind(), VarData::kKRVariant);
  EXPECT_THROW(VarData(1.0).Unflatten(), TypeErrorException);
  uint16_t small[1];
  // A descriptor needs at least two units, the length and the type code, so room for one must be
  // refused.
  EXPECT_THROW(WriteTypeDescriptor(VarData(1.0), small, small + 1),
               hj::brx::exception::BufferOverflow);
}

}  // namespace
}  // namespace qdstatic::test
