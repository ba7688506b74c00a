/*
 * Checks the conversions between integers and text from one table that covers both directions.
 * Each row travels from the test loop to CheckRow, which turns the row's type tag into a template
 * argument, and on to Check, which runs the directions the row asks for. Keeping the type as data
 * lets eight integer types share a single table. A separate test covers the fixed-width type
 * names.
 */
#include "hj/brx/osdep/integer_text.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "hj/brx/exception.h"

namespace hj::brx::osdep {
namespace {

// Stands in for the template argument, which a table cell cannot hold; CheckRow maps it to the C++
// type.
enum class Type { kU64, kU32, kU16, kU8, kI64, kI32, kI16, kI8 };
enum class Direction {
  kToInteger,  // StringToInteger(text) gives value, or throws
  kToText,     // IntegerToString(value) gives text, or throws
  kBoth,       // both of the above, with the same text and value
};

// One cell serves as input in one direction and as expected result in the other. When throws is
// set the expected side is not looked at, which is why failing reads carry the value 0 and failing
// writes an empty text.
struct IntegerTextRow {
  const char* name;
  Direction direction;
  Type type;
  const wchar_t* text;
  uint32_t radix;
  bool throws;
  int64_t value;  // the bit pattern for unsigned 64-bit values
};

constexpr bool kThrows = true;
constexpr bool kOk = false;

// Each block is skipped only for rows of the opposite direction, so a kBoth row passes through
// both and proves that text and value convert into each other.
template <typename T>
void Check(const IntegerTextRow& row) {
  if (row.direction != Direction::kToText) {
    if (row.throws) {
      EXPECT_THROW(StringToInteger<T>(WString(row.text), row.radix), exception::UnableToConvert);
    } else {
      // The cast brings the 64-bit cell to the type under test. A cell of -1 becomes
      // 18446744073709551615 for unsigned long long, a value the signed cell could not hold
      // directly.
      EXPECT_EQ(StringToInteger<T>(WString(row.text), row.radix), static_cast<T>(row.value));
    }
  }
  if (row.direction != Direction::kToInteger) {
    if (row.throws) {
      EXPECT_THROW(IntegerToString<T>(static_cast<T>(row.value), row.radix),
                   exception::UnableToConvert);
    } else {
      // In radix 10 a negative number keeps its minus. In another radix the text is the bit
      // pattern at the width of the type: -1 gives FF for signed char and FFFFFFFF for int.
      EXPECT_EQ(IntegerToString<T>(static_cast<T>(row.value), row.radix).Compare(WString(row.text)),
                0)
          << "got " << NString(IntegerToString<T>(static_cast<T>(row.value), row.radix)).c_str();
    }
  }
}

// A new Type needs a case here; without one its rows would fall out of the switch and pass
// unchecked.
void CheckRow(const IntegerTextRow& row) {
  switch (row.type) {
    case Type::kU64: return Check<unsigned long long>(row);
    case Type::kU32: return Check<unsigned int>(row);
    case Type::kU16: return Check<unsigned short>(row);
    case Type::kU8: return Check<unsigned char>(row);
    case Type::kI64: return Check<long long>(row);
    case Type::kI32: return Check<int>(row);
    case Type::kI16: return Check<short>(row);
    case Type::kI8: return Check<signed char>(row);
  }
}

// Reading skips leading blanks and stops at the first character that is no digit in the radix, so
// 10:30 gives 10 and text without digits gives 0. Letters count in either case: zZ in radix 36 is
// 35 * 36 + 35 = 1295. An 0x prefix is skipped in radix 16 only; in radix 10 the x ends the number
// after the 0.
TEST(IntegerTextTest, ConversionsInBothDirections) {
  using D = Direction;
  // A minus counts in radix 10 only, and a plus may follow it but not precede it, so -+7 is -7 and
  // +-7 is 0. For unsigned types -1 wraps to the maximum. A lone minus and -0 throw, although -zz
  // gives 0. Outside radix 10 the limit is the width in bits: FF fits a signed char as -1, while
  // nine binary ones, 511, do not fit 8 bits. Decimal 128 is already too large for that signed
  // char.
  const IntegerTextRow rows[] = {
      // Text to integer: sign, blanks, prefix and the end of the number.
      {"blanks, minus, digits, trailing letters", D::kToInteger, Type::kI32, L" \t-42abc", 10, kOk,
       -42},
      {"all blank characters", D::kToInteger, Type::kI32, L"\t\r\n 5", 10, kOk, 5},
      {"hex prefix", D::kToInteger, Type::kI32, L"0x1F", 16, kOk, 31},
      {"hex prefix upper X", D::kToInteger, Type::kI32, L"0X1f", 16, kOk, 31},
      {"hex prefix alone is a zero", D::kToInteger, Type::kI32, L"0x", 16, kOk, 0},
      {"prefix only in radix 16", D::kToInteger, Type::kI32, L"0x1F", 10, kOk, 0},
      {"empty text", D::kToInteger, Type::kI32, L"", 10, kOk, 0},
      {"blank text", D::kToInteger, Type::kI32, L"   ", 10, kOk, 0},
      {"no digit", D::kToInteger, Type::kI32, L"zz", 10, kOk, 0},
      {"no digit after minus", D::kToInteger, Type::kI32, L"-zz", 10, kOk, 0},
      {"blank after minus", D::kToInteger, Type::kI32, L"- 5", 10, kOk, 0},
      {"colon is no digit", D::kToInteger, Type::kI32, L":5", 10, kOk, 0},
      {"colon ends the number", D::kToInteger, Type::kI32, L"10:30", 10, kOk, 10},
      {"at sign ends a hex number", D::kToInteger, Type::kI32, L"1@", 16, kOk, 1},
      {"minus then plus", D::kToInteger, Type::kI32, L"-+7", 10, kOk, -7},
      {"plus", D::kToInteger, Type::kI32, L"+7", 10, kOk, 7},
      {"plus then minus", D::kToInteger, Type::kI32, L"+-7", 10, kOk, 0},
      {"letters of radix 36", D::kToInteger, Type::kI32, L"zZ", 36, kOk, 1295},
      {"lower-case hex", D::kToInteger, Type::kU32, L"ff", 16, kOk, 255},
      {"minus ignored outside radix 10", D::kToInteger, Type::kI32, L"-FF", 16, kOk, 255},
      {"bit pattern outside radix 10", D::kToInteger, Type::kI8, L"FF", 16, kOk, -1},
      {"unsigned minus one", D::kToInteger, Type::kU32, L"-1", 10, kOk, 0xFFFFFFFF},
      {"unsigned char minus one", D::kToInteger, Type::kU8, L"-1", 10, kOk, 255},
      // Text to integer: range and sign failures.
      {"int just too large", D::kToInteger, Type::kI32, L"2147483648", 10, kThrows, 0},
      {"minus zero", D::kToInteger, Type::kI32, L"-0", 10, kThrows, 0},
      {"lone minus", D::kToInteger, Type::kI32, L"-", 10, kThrows, 0},
      {"unsigned char 300", D::kToInteger, Type::kU8, L"300", 10, kThrows, 0},
      {"signed char 128", D::kToInteger, Type::kI8, L"128", 10, kThrows, 0},
      {"signed char -129", D::kToInteger, Type::kI8, L"-129", 10, kThrows, 0},
      {"signed char -255", D::kToInteger, Type::kI8, L"-255", 10, kThrows, 0},
      {"nine binary ones in 8 bits", D::kToInteger, Type::kU8, L"111111111", 2, kThrows, 0},
      {"uint64 just too large", D::kToInteger, Type::kU64, L"18446744073709551616", 10, kThrows, 0},
      {"int64 just too large", D::kToInteger, Type::kI64, L"9223372036854775808", 10, kThrows, 0},
      {"radix 1 reading", D::kToInteger, Type::kI32, L"1", 1, kThrows, 0},
      {"radix 37 reading", D::kToInteger, Type::kI32, L"1", 37, kThrows, 0},
      // Integer to text.
      {"int minus one in hex", D::kToText, Type::kI32, L"FFFFFFFF", 16, kOk, -1},
      {"signed char minus one in hex", D::kToText, Type::kI8, L"FF", 16, kOk, -1},
      {"short minus one in binary", D::kToText, Type::kI16, L"1111111111111111", 2, kOk, -1},
      {"radix 1 writing", D::kToText, Type::kI32, L"", 1, kThrows, 5},
      {"radix 37 writing", D::kToText, Type::kI32, L"", 37, kThrows, 5},
      // Both directions.
      {"zero", D::kBoth, Type::kI32, L"0", 10, kOk, 0},
      {"int minimum", D::kBoth, Type::kI32, L"-2147483648", 10, kOk, INT32_MIN},
      {"int maximum", D::kBoth, Type::kI32, L"2147483647", 10, kOk, INT32_MAX},
      {"int64 minimum", D::kBoth, Type::kI64, L"-9223372036854775808", 10, kOk, INT64_MIN},
      {"uint64 maximum", D::kBoth, Type::kU64, L"18446744073709551615", 10, kOk, -1},
      {"uint64 maximum in radix 36", D::kBoth, Type::kU64, L"3W5E11264SGSF", 36, kOk, -1},
      {"signed char minimum", D::kBoth, Type::kI8, L"-128", 10, kOk, -128},
      {"short minimum", D::kBoth, Type::kI16, L"-32768", 10, kOk, -32768},
      {"unsigned short maximum", D::kBoth, Type::kU16, L"65535", 10, kOk, 65535},
      {"255 in binary", D::kBoth, Type::kU32, L"11111111", 2, kOk, 255},
      {"35 in radix 36", D::kBoth, Type::kI32, L"Z", 36, kOk, 35},
      {"thread id style hex", D::kBoth, Type::kU64, L"1A2B3C", 16, kOk, 0x1A2B3C},
  };
  for (const IntegerTextRow& row : rows) {
    // Names the row in a failure message, since the checks themselves sit in a shared template.
    SCOPED_TRACE(row.name);
    CheckRow(row);
  }
}

// On 64-bit Linux uint64_t is unsigned long, a type distinct from the unsigned long long used in
// the table, so the templates have to accept it as well.
TEST(IntegerTextTest, FixedWidthAliasesWork) {
  // The radix is left out here and defaults to 10.
  EXPECT_EQ(StringToInteger<uint64_t>(WString(L"42")), 42u);
  EXPECT_EQ(StringToInteger<int64_t>(WString(L"-42")), -42);
  // The written text has upper-case digits and no 0x prefix.
  EXPECT_EQ(IntegerToString<uint64_t>(0xABCull, 16).Compare(WString(L"ABC")), 0);
}

}  // namespace
}  // namespace hj::brx::osdep
