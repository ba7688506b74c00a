/*
 * The tests cover what a VarData holds and who owns it: construction, typed accessors, copying,
 * assignment, time values and Adopt. Text lives in a reference-counted payload object that copies
 * share, while empty text has none. Ownership is checked through the reference count of a payload
 * and through the count of live objects, and the fixture compares the latter again after each
 * test.
 */
#include "sarn/qdstatic/var_data.h"

#include <gtest/gtest.h>

#include "sarn/qdstatic/live_objects.h"

namespace qdstatic::test {
namespace {

using hj::brx::NString;
using hj::brx::WString;

class VarDataTest : public LiveObjectsTest {};

TEST_F(VarDataTest, DefaultIsEmptyKind) {
  const VarData value;
  EXPECT_EQ(value.Kind(), VarData::kEmpty);
  EXPECT_FALSE(value.ToBool());
  EXPECT_EQ(value.ToDouble(), 0.0);
  EXPECT_FALSE(value.HasPayloadObject());
}

TEST_F(VarDataTest, WideTextHoldsItsCharacters) {
  const VarData value(WString(L"Active"));
  EXPECT_EQ(value.Kind(), VarData::kUnicodeText);
  EXPECT_EQ(value.GetUnicodeString(), WString(L"Active"));
  EXPECT_EQ(value.Count(), 6u);
  // This is an absolute count, so it also needs that no payload object was alive before the test.
  EXPECT_EQ(QddLiveObjectCountForTest(), 1);
}

TEST_F(VarDataTest, EmptyWideTextHasNoPayload) {
  const VarData value{WString()};
  EXPECT_EQ(value.Kind(), VarData::kUnicodeText);
  EXPECT_FALSE(value.HasPayloadObject());
  EXPECT_TRUE(value.GetUnicodeString().IsEmpty());
  EXPECT_EQ(value.Count(), 0u);
}

// The string getters throw on another kind, but GetAnsiCString reports the mismatch with a null
// pointer.
TEST_F(VarDataTest, AccessorOfTheWrongKindThrows) {
  const VarData wide(WString(L"x"));
  EXPECT_THROW(wide.GetAnsiString(), TypeErrorException);
  EXPECT_EQ(wide.GetAnsiCString(), nullptr);
  const VarData narrow(NString("x"));
  EXPECT_THROW(narrow.GetUnicodeString(), TypeErrorException);
  EXPECT_STREQ(narrow.GetAnsiCString(), "x");
  try {
    VarData().GetAnsiString();
  } catch (const TypeErrorException& error) {
    EXPECT_STREQ(error.what(), "VarData type error");
  }
}

TEST_F(VarDataTest, CopiesShareThePayloadAndOutliveTheOriginal) {
  // Created on the heap so that the original can be destroyed while the copy is still in use. The
  // count must go from 2 to 1 and the characters must stay readable.
  auto* first = new VarData(WString(L"shared"));
  VarData copy(*first);
  ASSERT_EQ(copy.Bits().payload.guts, first->Bits().payload.guts);
  EXPECT_EQ(References(copy.Bits().payload.guts), 2u);
  delete first;
  EXPECT_EQ(References(copy.Bits().payload.guts), 1u);
  EXPECT_EQ(copy.GetUnicodeString(), WString(L"shared"));
}

TEST_F(VarDataTest, AssignmentReleasesTheOldPayload) {
  VarData value(WString(L"old"));
  const VarData other(WString(L"new"));
  value = other;
  // Both values now share one payload, so a second live object would be the old text that was not
  // released.
  EXPECT_EQ(QddLiveObjectCountForTest(), 1);
  value = value;  // self-assignment keeps the value
  EXPECT_EQ(value.GetUnicodeString(), WString(L"new"));
  value = "narrow";
  EXPECT_EQ(value.GetAnsiString(), NString("narrow"));
  // The source pointer lies inside the payload that the assignment replaces, so the characters
  // must be copied before the old payload is released.
  value = value.GetAnsiCString();  // from its own characters
  EXPECT_EQ(value.GetAnsiString(), NString("narrow"));
  value = L"";
  EXPECT_EQ(value.Kind(), VarData::kUnicodeText);
  EXPECT_FALSE(value.HasPayloadObject());
}

TEST_F(VarDataTest, ScalarsReadAsBoolAndDouble) {
  EXPECT_TRUE(VarData(true).ToBool());
  EXPECT_EQ(VarData(true).ToDouble(), 1.0);
  EXPECT_EQ(VarData(2.5).ToDouble(), 2.5);
  EXPECT_TRUE(VarData(-0.5).ToBool());
  const VarData hex(171.0, VarData::kRepresentationHex);
  EXPECT_EQ(hex.Bits().kindWord, 8u * 65536u + 3u);
  EXPECT_EQ(hex.Kind(), VarData::kDouble);
  EXPECT_EQ(hex.Representation(), VarData::kRepresentationHex);
}

TEST_F(VarDataTest, TimeValueRoundTrips) {
  // The fraction counts in units of 2 to the power -64, so 0x8000000000000000 is 0.5. The seconds
  // exceed a signed 32-bit range, so narrowing them would show.
  const hj::brx::AbsTime time(0x8000000000000000ull, 3000000000ll);
  const VarData value(time);
  hj::brx::AbsTime back;
  ASSERT_TRUE(value.GetTimeValue(back));
  EXPECT_EQ(back.Seconds(), time.Seconds());
  EXPECT_EQ(back.Fraction(), time.Fraction());
  EXPECT_DOUBLE_EQ(value.ToDouble(), 3000000000.5);
  EXPECT_FALSE(VarData(1.0).GetTimeValue(back));
}

TEST_F(VarDataTest, AdoptTakesOverTheReference) {
  qdd::VarDataBits bits{VarData::kUnicodeText, 0, {}};
  // The new object arrives with one reference. Adopt takes it over without adding another, so the
  // count stays 1 and destroying the value frees the object.
  bits.payload.guts = NewUnicodeGuts(L"adopted");
  const VarData value = VarData::Adopt(bits);
  EXPECT_EQ(References(value.Bits().payload.guts), 1u);
  EXPECT_EQ(value.GetUnicodeString(), WString(L"adopted"));
}

}  // namespace
}  // namespace qdstatic::test
