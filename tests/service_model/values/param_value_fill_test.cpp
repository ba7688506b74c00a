/*
 * Pins down how TerminalParam::FillParamValue turns request text into a typed value, and which
 * input it refuses. Most tests run a table: a value is built for the row, the fill runs, and then
 * the status code and the text read back through Held are compared. Both are checked because a
 * refusal must report kRefused and also leave the value as it was. The later tests cover values
 * already filled, kinds of parameter with no text form, an error already in the status, and very
 * long or odd text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "service_model/common/service_model_status.h"
#include "support/tav_builder.h"
#include "service_model/values/terminal_param.h"

namespace belmix {
namespace {

using hj::brx::StatusChain;
using hj::brx::WString;
using hj::support::MakeArray;
using hj::support::MakeValue;

constexpr int32_t kRefused = kStatusConversionFailure;

// One conversion to try. In the first test stored is null for refused rows, since nothing is held
// then; in the next test it is the earlier text that must survive the refusal.
struct FillRow {
  const char* name;
  KRDataType type;
  const wchar_t* text;
  int32_t code;           // 0 or kRefused
  const wchar_t* stored;  // the value's text after a fill that succeeded
};

std::wstring Std(const WString& text) { return std::wstring(text.c_str(), text.Length()); }

// The text the value holds, exactly, or "<unset>".
std::wstring Held(const IKRParameter& value) {
  // A String filled with empty text is set and reads back as empty, so an unset value needs a
  // marker of its own to be told apart from it.
  if (!value.IsValueSet()) return L"<unset>";
  StatusChain status;
  WString text;
  value.GetStringValue(text, status);
  EXPECT_EQ(status.code, 0);
  return Std(text);
}

TEST(FillParamValue, RequestTextByType) {
  // Integer text is read up to the first character that does not fit, so 12abc gives 12 and abc
  // gives 0, yet -0 and a lone minus are refused. U8 and U64 accept -1 and wrap to their maximum,
  // 255 for U8. Bool needs a digit after any blanks and then follows the I8 range: 2 is kept as 2,
  // 128 is refused. Floats need a number at the start, and one that is too large becomes inf
  // instead of being refused.
  const FillRow rows[] = {
      {"I8 largest", KRDataType::I8, L"127", 0, L"127"},
      {"I8 smallest", KRDataType::I8, L"-128", 0, L"-128"},
      {"I8 overflow", KRDataType::I8, L"128", kRefused, nullptr},
      {"I8 underflow", KRDataType::I8, L"-129", kRefused, nullptr},
      {"I8 blanks skipped", KRDataType::I8, L" \t\r\n42", 0, L"42"},
      {"U8 largest", KRDataType::U8, L"255", 0, L"255"},
      {"U8 overflow", KRDataType::U8, L"256", kRefused, nullptr},
      {"U8 minus one wraps", KRDataType::U8, L"-1", 0, L"255"},
      {"I16 largest", KRDataType::I16, L"32767", 0, L"32767"},
      {"I16 overflow", KRDataType::I16, L"32768", kRefused, nullptr},
      {"I16 smallest", KRDataType::I16, L"-32768", 0, L"-32768"},
      {"U16 largest", KRDataType::U16, L"65535", 0, L"65535"},
      {"U16 overflow", KRDataType::U16, L"65536", kRefused, nullptr},
      {"I32 trailing letters", KRDataType::I32, L"12abc", 0, L"12"},
      {"I32 no digit reads 0", KRDataType::I32, L"abc", 0, L"0"},
      {"I32 empty reads 0", KRDataType::I32, L"", 0, L"0"},
      {"I32 plus sign", KRDataType::I32, L"+5", 0, L"5"},
      {"I32 minus zero", KRDataType::I32, L"-0", kRefused, nullptr},
      {"I32 lone minus", KRDataType::I32, L"-", kRefused, nullptr},
      {"I32 overflow", KRDataType::I32, L"2147483648", kRefused, nullptr},
      {"I32 smallest", KRDataType::I32, L"-2147483648", 0, L"-2147483648"},
      {"U32 largest", KRDataType::U32, L"4294967295", 0, L"4294967295"},
      {"U32 overflow", KRDataType::U32, L"4294967296", kRefused, nullptr},
      {"I64 smallest", KRDataType::I64, L"-9223372036854775808", 0, L"-9223372036854775808"},
      {"I64 overflow", KRDataType::I64, L"9223372036854775808", kRefused, nullptr},
      {"U64 largest", KRDataType::U64, L"18446744073709551615", 0, L"18446744073709551615"},
      {"U64 overflow", KRDataType::U64, L"18446744073709551616", kRefused, nullptr},
      {"U64 minus one wraps", KRDataType::U64, L"-1", 0, L"18446744073709551615"},
      {"Bool one", KRDataType::Bool, L"1", 0, L"1"},
      {"Bool zero", KRDataType::Bool, L"0", 0, L"0"},
      {"Bool blank then one", KRDataType::Bool, L" 1", 0, L"1"},
      {"Bool digit then letters", KRDataType::Bool, L"1abc", 0, L"1"},
      {"Bool other digit as I8", KRDataType::Bool, L"2", 0, L"2"},
      {"Bool true refused", KRDataType::Bool, L"true", kRefused, nullptr},
      {"Bool empty refused", KRDataType::Bool, L"", kRefused, nullptr},
      {"Bool blanks only refused", KRDataType::Bool, L"  ", kRefused, nullptr},
      {"Bool sign refused", KRDataType::Bool, L"-1", kRefused, nullptr},
      {"Bool overflow", KRDataType::Bool, L"128", kRefused, nullptr},
      {"DBL exponent", KRDataType::DBL, L"1e3", 0, L"1000.000000"},
      {"DBL blank and trailing letter", KRDataType::DBL, L" 2.5x", 0, L"2.500000"},
      {"DBL negative", KRDataType::DBL, L"-2", 0, L"-2.000000"},
      {"DBL comma ends the number", KRDataType::DBL, L"1,5", 0, L"1.000000"},
      {"DBL hexadecimal", KRDataType::DBL, L"0x1p3", 0, L"8.000000"},
      {"DBL infinity", KRDataType::DBL, L"inf", 0, L"inf"},
      {"DBL minus infinity", KRDataType::DBL, L"-Infinity", 0, L"-inf"},
      {"DBL overflow to infinity", KRDataType::DBL, L"1e999", 0, L"inf"},
      {"DBL NaN", KRDataType::DBL, L"nan", 0, L"nan"},
      {"DBL letter", KRDataType::DBL, L"x", kRefused, nullptr},
      {"DBL empty", KRDataType::DBL, L"", kRefused, nullptr},
      {"DBL blanks only", KRDataType::DBL, L" \t", kRefused, nullptr},
      {"DBL lone point", KRDataType::DBL, L".", kRefused, nullptr},
      {"DBL prefix without digits", KRDataType::DBL, L"0x", kRefused, nullptr},
      {"DBL cut-off infinity", KRDataType::DBL, L"infinit", kRefused, nullptr},
      {"DBL exponent without digits", KRDataType::DBL, L"1e+", 0, L"1.000000"},
      {"SGL tenth", KRDataType::SGL, L"0.1", 0, L"0.100000"},
      {"SGL beyond float range", KRDataType::SGL, L"3.5e38", 0, L"inf"},
      {"SGL letter", KRDataType::SGL, L"abc", kRefused, nullptr},
      {"String text", KRDataType::String, L"a b&c", 0, L"a b&c"},
      {"String empty is set", KRDataType::String, L"", 0, L""},
      {"Path text", KRDataType::Path, L"/data/in.txt", 0, L"/data/in.txt"},
  };
  for (const FillRow& row : rows) {
    SCOPED_TRACE(row.name);
    // A new value for the row, so a refused fill can be expected to read <unset> whatever the rows
    // before it stored.
    std::unique_ptr<IKRParameter> value = MakeValue(row.type);
    StatusChain status;
    TerminalParam::FillParamValue(value.get(), WString(row.text), status);
    EXPECT_EQ(status.code, row.code);
    // The stored text is used only where success is expected; it is null in the refused rows and
    // must not reach the string comparison.
    EXPECT_EQ(Held(*value), row.code == 0 ? row.stored : L"<unset>");
  }
}

TEST(FillParamValue, ARefusedTextKeepsTheEarlierValue) {
  const FillRow rows[] = {
      {"integer overflow", KRDataType::I8, L"128", kRefused, L"5"},
      {"float without a number", KRDataType::DBL, L"x", kRefused, L"5.000000"},
      {"Bool word", KRDataType::Bool, L"false", kRefused, L"1"},
  };
  for (const FillRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<IKRParameter> value = MakeValue(row.type);
    StatusChain status;
    // The first fill uses text that the type accepts: 1 for the Bool row and 5 for the others,
    // which a DBL reads back as 5.000000.
    TerminalParam::FillParamValue(value.get(), WString(row.type == KRDataType::Bool ? L"1" : L"5"),
                                  status);
    // The same status goes into the second fill, and a fill that starts with an error does
    // nothing, so a failure here would leave the refusal itself untested.
    ASSERT_EQ(status.code, 0);
    TerminalParam::FillParamValue(value.get(), WString(row.text), status);
    EXPECT_EQ(status.code, row.code);
    EXPECT_EQ(Held(*value), row.stored);
  }
}

TEST(FillParamValue, TypesWithoutATextFormAreRefused) {
  // Owns a ready-made value, because clusters, arrays and waveforms are built in different ways
  // and a KRDataType alone would not describe them.
  struct Row {
    const char* name;
    std::unique_ptr<IKRParameter> value;
  };
  Row rows[] = {
      {"timestamp", MakeValue(KRDataType::Timestamp)},
      {"cluster", std::make_unique<KRClusterParameter>()},
      {"array", MakeArray(1, KRDataType::I32)},
      {"analog waveform", std::make_unique<KRAnalogWaveformParameter>(KRDataType::DBL)},
      {"digital waveform", std::make_unique<KRDigitalWaveformParameter>()},
      {"scalar of a text type", std::make_unique<KRScalarParameter>(KRDataType::String)},
      {"no parameter", nullptr},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    StatusChain status;
    // The text 1 suits integers, Bool, floats and strings alike, so the refusal comes from the
    // kind of parameter. A null parameter is reported through the status in the same way.
    TerminalParam::FillParamValue(row.value.get(), WString(L"1"), status);
    EXPECT_EQ(status.code, kRefused);
    if (row.value) {
      EXPECT_FALSE(row.value->IsValueSet());
    }
  }
}

TEST(FillParamValue, AnErrorOnEntryChangesNothing) {
  // The text 7 would suit the first three types, so a value left unset shows that the incoming
  // error stopped the fill. Timestamp is refused in any case, and even there the caller's -3 has
  // to stay.
  for (KRDataType type :
       {KRDataType::String, KRDataType::I32, KRDataType::DBL, KRDataType::Timestamp}) {
    SCOPED_TRACE(static_cast<int>(type));
    std::unique_ptr<IKRParameter> value = MakeValue(type);
    StatusChain status;
    status.SetError(-3);
    TerminalParam::FillParamValue(value.get(), WString(L"7"), status);
    EXPECT_EQ(status.code, -3);
    EXPECT_FALSE(value->IsValueSet());
  }
}

TEST(FillParamValue, TextOfAnyLengthOrContent) {
  const WString digits(1u << 20, L'9');
  const WString blanks(1u << 20, L' ');
  // No terminator follows the 2, so the length 3 must be passed along; a WString made from the
  // pointer alone could not carry the text past the NUL.
  const wchar_t withNul[] = {L'1', L'\0', L'2'};
  struct Row {
    const char* name;
    KRDataType type;
    WString text;
    int32_t code;
    std::wstring stored;
  };
  // The same long text ends differently by type: 1,048,576 nines exceed the U64 range and are
  // refused, but as DBL they become inf. Blanks alone act like empty text, so I32 reads 0 while
  // Bool and SGL refuse. With the NUL text, reading stops after the 1, and the 2 behind it is
  // neither used nor an error.
  const Row rows[] = {
      {"a million digits overflow an integer", KRDataType::U64, digits, kRefused, L"<unset>"},
      {"a million digits are an infinite float", KRDataType::DBL, digits, 0, L"inf"},
      {"a million blanks read 0", KRDataType::I32, blanks, 0, L"0"},
      {"a million blanks are no Bool", KRDataType::Bool, blanks, kRefused, L"<unset>"},
      {"a million blanks are no float", KRDataType::SGL, blanks, kRefused, L"<unset>"},
      {"a NUL ends an integer", KRDataType::I32, WString(withNul, 3), 0, L"1"},
      {"a NUL ends a float", KRDataType::DBL, WString(withNul, 3), 0, L"1.000000"},
      {"a lone surrogate is no number", KRDataType::DBL, WString(L"\xD800"), kRefused, L"<unset>"},
      {"a long text is kept whole", KRDataType::String, digits, 0, Std(digits)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<IKRParameter> value = MakeValue(row.type);
    StatusChain status;
    TerminalParam::FillParamValue(value.get(), row.text, status);
    EXPECT_EQ(status.code, row.code);
    EXPECT_TRUE(Held(*value) == row.stored);  // no printing of a million characters
  }
}

}  // namespace
}  // namespace belmix
