/*
 * Checks the value classes behind a terminal: type names, widths, text, cloning, array chains and
 * element walks. Most tests build a small value tree, act on it and read it back through Text,
 * which also demands a clean status, or through Shape, which flattens a tree to one string. The
 * rule that runs through the clone tests is that structure and names are copied while values are
 * not, with timestamps as the exception. Tests that print timestamps use a fixture that fixes the
 * time zone, since the text depends on it.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "service_model/common/service_model_status.h"
#include "support/tav_builder.h"
#include "support/registry_fixture.h"

namespace belmix {
namespace {

using hj::brx::AbsTime;
using hj::brx::StatusChain;
using hj::brx::WString;
using hj::support::MakeArray;
using hj::support::MakeValue;

// Takes the length from the WString, so characters after an embedded NUL would still count in a
// comparison.
std::wstring Std(const WString& text) { return std::wstring(text.c_str(), text.Length()); }

std::wstring Text(const IKRParameter& value) {
  StatusChain status;
  // The marker tells a call that wrote an empty text, as for an unset value, from one that wrote
  // nothing, as for arrays and clusters.
  WString text(L"<untouched>");
  value.GetStringValue(text, status);
  EXPECT_EQ(status.code, 0);
  return Std(text);
}

// The type names of the service description, each also in lower case.
TEST(KRDataType, FromStringToType) {
  struct Row {
    const wchar_t* name;
    const wchar_t* lower;
    KRDataType type;
  };
  const Row rows[] = {
      {L"String", L"string", KRDataType::String},
      {L"Path", L"path", KRDataType::Path},
      {L"Timestamp", L"timestamp", KRDataType::Timestamp},
      {L"Bool", L"bool", KRDataType::Bool},
      {L"I8", L"i8", KRDataType::I8},
      {L"U8", L"u8", KRDataType::U8},
      {L"I16", L"i16", KRDataType::I16},
      {L"U16", L"u16", KRDataType::U16},
      {L"I32", L"i32", KRDataType::I32},
      {L"U32", L"u32", KRDataType::U32},
      {L"I64", L"i64", KRDataType::I64},
      {L"U64", L"u64", KRDataType::U64},
      {L"SGL", L"sgl", KRDataType::SGL},
      {L"DBL", L"dbl", KRDataType::DBL},
      {L"Cluster", L"cluster", KRDataType::Cluster},
      {L"Array", L"array", KRDataType::Array},
      {L"AnalogWaveform", L"analogwaveform", KRDataType::AnalogWaveform},
      {L"DigitalWaveform", L"digitalwaveform", KRDataType::DigitalWaveform},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(hj::brx::NString(WString(row.name)).c_str());
    EXPECT_EQ(IKRParameter::FromStringToType(WString(row.name)), row.type);
    EXPECT_EQ(IKRParameter::FromStringToType(WString(row.lower)), row.type);
  }
  // Mixed case matches as well, but blanks are not trimmed. An unknown or empty name gives
  // Unknown.
  EXPECT_EQ(IKRParameter::FromStringToType(WString(L"Dbl")), KRDataType::DBL);
  EXPECT_EQ(IKRParameter::FromStringToType(WString(L"Variant")), KRDataType::Unknown);
  EXPECT_EQ(IKRParameter::FromStringToType(WString()), KRDataType::Unknown);
  EXPECT_EQ(IKRParameter::FromStringToType(WString(L"I32 ")), KRDataType::Unknown);
}

// Width 0 marks the types without a fixed-size scalar slot: texts, timestamps, aggregates and
// Unknown.
TEST(KRDataType, ScalarWidthsAreTheInterfaceWidths) {
  struct Row {
    KRDataType type;
    uint32_t width;
  };
  const Row rows[] = {
      {KRDataType::String, 0},
      {KRDataType::Path, 0},
      {KRDataType::Timestamp, 0},
      {KRDataType::Bool, 1},
      {KRDataType::I8, 1},
      {KRDataType::U8, 1},
      {KRDataType::I16, 2},
      {KRDataType::U16, 2},
      {KRDataType::I32, 4},
      {KRDataType::U32, 4},
      {KRDataType::I64, 8},
      {KRDataType::U64, 8},
      {KRDataType::SGL, 4},
      {KRDataType::DBL, 8},
      {KRDataType::Cluster, 0},
      {KRDataType::Array, 0},
      {KRDataType::AnalogWaveform, 0},
      {KRDataType::Unknown, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.type));
    EXPECT_EQ(ScalarWidth(row.type), row.width);
  }
}

TEST(KRScalarParameter, TextOfEachType) {
  struct Row {
    const char* name;
    KRDataType type;
    uint64_t bits;  // the slot's bytes
    const wchar_t* text;
  };
  // memcpy takes the bit pattern; a cast would convert the number, turning 0.1f into 0. The 4
  // bytes are then widened to fill the row's 64-bit field.
  auto floatBits = [](float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return uint64_t{b};
  };
  auto doubleBits = [](double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
  };
  // The rows sit on the edges where a wrong sign or width would show. For example, 0x8000 must
  // read as -32768 for I16, and 0xFFFFFFFE as -2 for I32. Floating-point text has six decimals,
  // and a NaN keeps its sign.
  const Row rows[] = {
      {"Bool true", KRDataType::Bool, 1, L"1"},
      {"Bool false", KRDataType::Bool, 0, L"0"},
      {"I8 negative", KRDataType::I8, 0xFF, L"-1"},
      {"U8 high", KRDataType::U8, 0xFF, L"255"},
      {"I16 negative", KRDataType::I16, 0x8000, L"-32768"},
      {"U16 high", KRDataType::U16, 0xFFFF, L"65535"},
      {"I32 negative", KRDataType::I32, 0xFFFFFFFE, L"-2"},
      {"U32 high", KRDataType::U32, 0xFFFFFFFF, L"4294967295"},
      {"I64 smallest", KRDataType::I64, 0x8000000000000000, L"-9223372036854775808"},
      {"U64 largest", KRDataType::U64, UINT64_MAX, L"18446744073709551615"},
      {"SGL tenth", KRDataType::SGL, floatBits(0.1f), L"0.100000"},
      {"DBL minus two", KRDataType::DBL, doubleBits(-2.0), L"-2.000000"},
      {"DBL negative NaN", KRDataType::DBL, doubleBits(-std::numeric_limits<double>::quiet_NaN()),
       L"-nan"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KRScalarParameter value(row.type);
    // The source is a 64-bit field whatever the type, so a narrow type reads its first bytes.
    // Those are the low ones only on a little-endian machine, which these rows assume.
    value.SetValueFrom(&row.bits);
    EXPECT_EQ(Text(value), row.text);
  }
}

TEST(KRScalarParameter, TextEdges) {
  // An unset scalar gives an empty text, not "0", so the two states stay distinct.
  KRScalarParameter unset(KRDataType::I32);
  EXPECT_EQ(Text(unset), L"");

  KRScalarParameter largest(KRDataType::DBL);
  // A text of this length would show a conversion buffer sized for ordinary numbers.
  largest.SetValue(DBL_MAX);
  const std::wstring text = Text(largest);
  EXPECT_EQ(text.size(), 316u);  // 309 digits, the point and six decimals
  EXPECT_EQ(text.substr(0, 6), L"179769");
  EXPECT_EQ(text.substr(text.size() - 7), L".000000");

  KRScalarParameter value(KRDataType::I32);
  value.SetValue<int32_t>(5);
  WString out(L"kept");
  StatusChain failed;
  // With an error already in the status, neither the output nor the code may change.
  failed.SetError(-3);
  value.GetStringValue(out, failed);
  EXPECT_EQ(Std(out), L"kept");
  EXPECT_EQ(failed.code, -3);
}

TEST(KRScalarParameter, ABoolFromRawBytesIsStoredAsOne) {
  KRScalarParameter value(KRDataType::Bool);
  const uint8_t byte = 0xFF;
  // Any nonzero byte counts as true and is stored as 1; otherwise the text would be "255" or "-1"
  // instead of "1".
  value.SetValueFrom(&byte);
  EXPECT_EQ(value.getValueAs<uint8_t>(), 1);
  EXPECT_EQ(Text(value), L"1");
}

// Runs a test in UTC and puts the process's time zone back afterwards, because TZ is shared with
// every later test in the binary.
class LocalTimeUtc : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* zone = getenv("TZ");
    // The value is copied because the pointer from getenv may no longer be valid after setenv.
    savedZone_ = zone != nullptr ? zone : "";
    // Remembers whether TZ existed at all, since an unset TZ and an empty one mean different
    // things to the C library and are restored differently.
    hadZone_ = zone != nullptr;
    setenv("TZ", "UTC", 1);
    // Makes the C library read the changed TZ; TearDown needs the same call after restoring it.
    tzset();
    // The default formats, whatever registry the machine has.
    hj::support::UseNoRegistry();
  }
  void TearDown() override {
    if (hadZone_)
      setenv("TZ", savedZone_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string savedZone_;
  bool hadZone_ = false;
};

TEST_F(LocalTimeUtc, TimestampText) {
  KRTimestampParameter unset;
  EXPECT_EQ(Text(unset), L"");

  KRTimestampParameter set;
  // Time counts in seconds from the start of 1904. That year has 366 days, so 366 * 86400 =
  // 31622400 seconds lands exactly on 1 January 1905.
  set.SetTime(AbsTime(366 * 86400));  // 1904 is a leap year
  EXPECT_EQ(Text(set), L"1/1/1905 12:00:00 AM");

  KRTimestampParameter beyond;
  // The largest time can't be turned into a calendar date. The conversion must report that and
  // leave the caller's text alone.
  beyond.SetTime(hj::brx::AbsTimeMax);
  StatusChain status;
  WString out(L"kept");
  beyond.GetStringValue(out, status);
  EXPECT_EQ(status.code, kStatusConversionFailure);
  EXPECT_EQ(Std(out), L"kept");
}

// Unlike the other value types, a timestamp passes its time on to its clone, and the clone counts
// as set even when the source was not. The time of an unset source is zero, which prints as the
// start of 1904.
TEST_F(LocalTimeUtc, ACloneOfAnUnsetTimestampIsSetAndKeepsTheTime) {
  KRTimestampParameter source;
  source.setName(WString(L"t0"));
  std::unique_ptr<IKRParameter> clone(source.cloneYourself());
  EXPECT_TRUE(clone->IsValueSet());
  EXPECT_EQ(Std(clone->getName()), L"t0");
  EXPECT_EQ(Text(*clone), L"1/1/1904 12:00:00 AM");

  KRTimestampParameter later;
  later.SetTime(AbsTime(uint64_t{1} << 63, 86400));
  std::unique_ptr<IKRParameter> laterClone(later.cloneYourself());
  // Compares the times themselves, because the text stops at whole seconds and could hide a lost
  // fraction.
  EXPECT_TRUE(static_cast<KRTimestampParameter&>(*laterClone).getTime() == later.getTime());
}

TEST(Clone, CopiesStructureAndNamesNotValues) {
  struct Row {
    const char* name;
    KRDataType type;
    const wchar_t* text;
  };
  const Row rows[] = {
      {"scalar", KRDataType::U16, L"7"},
      {"string", KRDataType::String, L"x"},
      {"path", KRDataType::Path, L"/p"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<IKRParameter> source = MakeValue(row.type, L"n");
    StatusChain status;
    TerminalParam::FillParamValue(source.get(), WString(row.text), status);
    // Without a set source, the check that the clone is unset would prove nothing.
    ASSERT_TRUE(source->IsValueSet());
    std::unique_ptr<IKRParameter> clone(source->cloneYourself());
    EXPECT_EQ(clone->getType(), row.type);
    EXPECT_EQ(Std(clone->getName()), L"n");
    EXPECT_FALSE(clone->IsValueSet());
    EXPECT_EQ(Text(*clone), L"");
  }
}

// Grows a one-dimensional array the way the engine bridge does and sets every value.
void Fill(KRArrayParameter& array, int count) {
  // Starts at 1 because the array must already hold its template element, which is what gets
  // cloned; a count of 3 adds two. An empty array has no Front to clone.
  for (int i = 1; i < count; ++i) {
    array.addElementToEndOfList(
        std::unique_ptr<IKRParameter>(array.getElements().Front()->cloneYourself()));
  }
  for (uint32_t i = 0; i < array.getCount(); ++i) {
    // The cast is unchecked, so the elements must be scalars, and the stored int32_t calls for an
    // I32 array. Element i gets the value i.
    static_cast<KRScalarParameter*>(array.getElements().At(i))
        ->SetValue<int32_t>(static_cast<int32_t>(i));
  }
  // Setting the elements does not set the array, so its own flag is raised separately.
  array.ValueSet(true);
}

TEST(Clone, AnArrayKeepsItsElementCountUnset) {
  std::unique_ptr<KRArrayParameter> source = MakeArray(1, KRDataType::I32, L"list", L"item");
  Fill(*source, 3);
  std::unique_ptr<IKRParameter> copy(source->cloneYourself());
  auto& clone = static_cast<KRArrayParameter&>(*copy);
  EXPECT_EQ(Std(clone.getName()), L"list");
  EXPECT_EQ(clone.getDimensions(), 1u);
  EXPECT_FALSE(clone.IsValueSet());
  // The clone has as many elements as the source had when it was copied, not just the one
  // template, but none of them carries a value.
  ASSERT_EQ(clone.getCount(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Std(clone.getElements().At(i)->getName()), L"item");
    EXPECT_FALSE(clone.getElements().At(i)->IsValueSet());
  }
}

// A new array of three dimensions already builds its nested sub-arrays. A clone that added copies
// of the source's elements on top would have two elements at a level instead of one.
TEST(Clone, AMultiDimensionalArrayGetsNoExtraChain) {
  std::unique_ptr<KRArrayParameter> source = MakeArray(3, KRDataType::U8);
  std::unique_ptr<IKRParameter> copy(source->cloneYourself());
  auto* level = static_cast<KRArrayParameter*>(copy.get());
  for (uint32_t dimensions = 3; dimensions >= 1; --dimensions) {
    SCOPED_TRACE(dimensions);
    EXPECT_EQ(level->getDimensions(), dimensions);
    ASSERT_EQ(level->getCount(), 1u);
    // The descent stops at dimension 1, so after the loop level is the innermost array and its
    // front is the U8 template.
    if (dimensions > 1) level = static_cast<KRArrayParameter*>(level->getElements().Front());
  }
  EXPECT_EQ(level->getElements().Front()->getType(), KRDataType::U8);
}

TEST(Clone, AClusterKeepsTypeNamesAndOrder) {
  KRClusterParameter source;
  source.setName(WString(L"point"));
  source.addElementToEndOfList(MakeValue(KRDataType::I32, L"x"));
  source.addElementToEndOfList(MakeValue(KRDataType::String, L"label"));
  // Marks the source as set so that the clone's unset state is a real difference.
  source.ValueSet(true);
  std::unique_ptr<IKRParameter> copy(source.cloneYourself());
  auto& clone = static_cast<KRClusterParameter&>(*copy);
  EXPECT_EQ(clone.getType(), KRDataType::Cluster);
  EXPECT_EQ(Std(clone.getName()), L"point");
  EXPECT_FALSE(clone.IsValueSet());
  ASSERT_EQ(clone.getCount(), 2u);
  EXPECT_EQ(Std(clone.getElements().At(0)->getName()), L"x");
  EXPECT_EQ(clone.getElements().At(1)->getType(), KRDataType::String);
}

// Type and name of every element, depth first, for comparing shapes.
std::wstring Shape(const IKRParameter& value) {
  // Each node is written as type number, colon, name, with its elements in brackets and a blank
  // after each. An unnamed element of type 13 reads "13: ".
  std::wstring shape =
      std::to_wstring(static_cast<int>(value.getType())) + L":" + Std(value.getName());
  const ParameterList* elements = nullptr;
  if (auto* array = dynamic_cast<const KRArrayParameter*>(&value)) elements = &array->getElements();
  // This cast also catches waveforms, which are clusters underneath, so their inner elements are
  // part of the shape.
  if (auto* cluster = dynamic_cast<const KRClusterParameter*>(&value))
    elements = &cluster->getElements();
  if (elements == nullptr) return shape;
  shape += L"(";
  for (uint32_t i = 0; i < elements->Count(); ++i) shape += Shape(*elements->At(i)) + L" ";
  return shape + L")";
}

TEST(Waveform, ShapesAndClones) {
  struct Row {
    const char* name;
    std::unique_ptr<KRWaveformParameter> waveform;
    const wchar_t* shape;
  };
  // A waveform builds its elements in its constructor: t0, dt, the data Y and an error cluster.
  // The analog Y is an array of the sample type; the digital Y is a cluster of transitions and
  // data.
  Row rows[] = {
      {"analog", std::make_unique<KRAnalogWaveformParameter>(KRDataType::SGL),
       L"17:w(3:t0 14:dt 16:Y(13: ) 15:error(4:status 9:code 1:source ) )"},
      {"digital", std::make_unique<KRDigitalWaveformParameter>(),
       L"18:w(3:t0 14:dt 15:Y(16:transitions(10: ) 16:data(16:(6: ) ) ) "
       L"15:error(4:status 9:code 1:source ) )"},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.waveform->setName(WString(L"w"));
    EXPECT_EQ(Shape(*row.waveform), row.shape);
    // The clone's constructor already makes the standard elements, so copying the source's
    // elements must not append them a second time.
    std::unique_ptr<IKRParameter> clone(row.waveform->cloneYourself());
    EXPECT_EQ(Shape(*clone), row.shape);  // no second error cluster
    EXPECT_FALSE(clone->IsValueSet());
    const auto& elements = static_cast<KRClusterParameter&>(*clone).getElements();
    // Cloned timestamps come out set, so t0 is set inside a waveform that is itself unset, while
    // dt, a scalar, stays unset.
    EXPECT_TRUE(elements.At(0)->IsValueSet());  // the cloned t0
    EXPECT_FALSE(elements.At(1)->IsValueSet());
  }
  KRAnalogWaveformParameter analog(KRDataType::I16);
  std::unique_ptr<IKRParameter> clone(analog.cloneYourself());
  EXPECT_EQ(static_cast<KRAnalogWaveformParameter&>(*clone).getElementType(), KRDataType::I16);
}

TEST(KRArrayParameter, ANewArrayIsAChain) {
  // Three dimensions give three nested arrays. The innermost stays empty until an element type is
  // added, and GetBaseArray finds it from any level; called on the innermost array it answers that
  // array itself.
  KRArrayParameter outer(3);
  ASSERT_EQ(outer.getCount(), 1u);
  auto* middle = static_cast<KRArrayParameter*>(outer.getElements().Front());
  ASSERT_EQ(middle->getCount(), 1u);
  auto* inner = static_cast<KRArrayParameter*>(middle->getElements().Front());
  EXPECT_EQ(inner->getCount(), 0u);
  EXPECT_EQ(inner->getDimensions(), 1u);
  EXPECT_EQ(outer.GetBaseArray(), inner);
  EXPECT_EQ(inner->GetBaseArray(), inner);
}

TEST(KRArrayParameter, ValueSetReachesEverySubArray) {
  std::unique_ptr<KRArrayParameter> grid = MakeArray(2, KRDataType::I32);
  // A second row is added so that the flag has to reach every sub-array and not just the first.
  grid->addElementToEndOfList(
      std::unique_ptr<IKRParameter>(grid->getElements().Front()->cloneYourself()));
  // The flag spreads through the nested arrays but stops at the scalars, which count as set only
  // once each has its own value.
  grid->ValueSet(true);
  EXPECT_TRUE(grid->IsValueSet());
  for (uint32_t i = 0; i < 2; ++i) {
    auto* row = static_cast<KRArrayParameter*>(grid->getElements().At(i));
    EXPECT_TRUE(row->IsValueSet());
    EXPECT_FALSE(row->getElements().Front()->IsValueSet());  // values are set one by one
  }
  // With one dimension the elements are the scalars themselves, so the flag must go no further
  // than the array.
  std::unique_ptr<KRArrayParameter> line = MakeArray(1, KRDataType::I32);
  line->ValueSet(true);
  EXPECT_FALSE(line->getElements().Front()->IsValueSet());
}

// The walk's position is kept in the aggregate itself, so getFirstElement must come before
// getNextElement, and two walks over the same object would disturb each other.
TEST(ElementWalk, EndsAndStaysEnded) {
  KRClusterParameter cluster;
  EXPECT_EQ(cluster.getNextElement(), nullptr);  // before any first
  EXPECT_EQ(cluster.getFirstElement(), nullptr);
  EXPECT_EQ(cluster.removeTailElement(), nullptr);
  EXPECT_EQ(cluster.getCount(), 0u);

  cluster.addElementToEndOfList(MakeValue(KRDataType::I8, L"a"));
  cluster.addElementToEndOfList(MakeValue(KRDataType::I8, L"b"));
  EXPECT_EQ(Std(cluster.getFirstElement()->getName()), L"a");
  EXPECT_EQ(Std(cluster.getNextElement()->getName()), L"b");
  EXPECT_EQ(cluster.getNextElement(), nullptr);
  EXPECT_EQ(cluster.getNextElement(), nullptr);
  // Appending "c" after the walk has ended does not revive it; a caller that wants the new element
  // has to start again from the first.
  cluster.addElementToEndOfList(MakeValue(KRDataType::I8, L"c"));
  EXPECT_EQ(cluster.getNextElement(), nullptr);  // still ended

  // Removal hands the element over to the caller, who then owns it, and the count drops from 3 to
  // 2.
  std::unique_ptr<IKRParameter> tail = cluster.removeTailElement();
  EXPECT_EQ(Std(tail->getName()), L"c");
  EXPECT_EQ(cluster.getCount(), 2u);

  std::unique_ptr<KRArrayParameter> array = MakeArray(1, KRDataType::I8);
  EXPECT_NE(array->getFirstElement(), nullptr);
  EXPECT_EQ(array->getNextElement(), nullptr);
  EXPECT_EQ(array->getNextElement(), nullptr);
}

// Asking an aggregate for its text is no error: the status stays 0, which Text checks, and the
// output keeps its marker. A caller therefore can't tell from the status that nothing was written.
TEST(Aggregates, HaveNoSingleText) {
  std::unique_ptr<KRArrayParameter> array = MakeArray(1, KRDataType::I8);
  KRClusterParameter cluster;
  KRDigitalWaveformParameter waveform;
  for (const IKRParameter* value :
       {static_cast<const IKRParameter*>(array.get()), static_cast<const IKRParameter*>(&cluster),
        static_cast<const IKRParameter*>(&waveform)}) {
    EXPECT_EQ(Text(*value), L"<untouched>");
  }
}

}  // namespace
}  // namespace belmix
