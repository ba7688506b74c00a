/*
 * These tests write and read vectors through SetElement and GetElement, and dictionaries through
 * operator[], Find and the iterators. Copies of a container share one payload until one of them is
 * written, so several tests write to one copy and check that the other still holds its old value.
 * Reading a missing element or key gives an empty value, while using a value of the wrong kind as
 * a dictionary throws.
 */
#include <gtest/gtest.h>

#include "sarn/qdstatic/live_objects.h"
#include "sarn/qdstatic/var_data.h"

namespace qdstatic::test {
namespace {

using hj::brx::NString;
using hj::brx::WString;

class ContainersTest : public LiveObjectsTest {};

// The value that was there becomes element 0, and writing index 2 grows the vector to 3 elements.
// Reading past the end, or from a value that is no vector, gives an empty value instead of
// throwing.
TEST_F(ContainersTest, SetElementTurnsAValueIntoAVector) {
  VarData value(WString(L"first"));
  value.SetElement(2, VarData(3.0));
  EXPECT_EQ(value.Kind(), VarData::kVector);
  EXPECT_EQ(value.Count(), 3u);
  EXPECT_EQ(value.GetElement(0).GetUnicodeString(), WString(L"first"));
  EXPECT_EQ(value.GetElement(1).Kind(), VarData::kEmpty);  // the gap
  EXPECT_EQ(value.GetElement(2).ToDouble(), 3.0);
  EXPECT_EQ(value.GetElement(9).Kind(), VarData::kEmpty);
  EXPECT_EQ(VarData(1.0).GetElement(0).Kind(), VarData::kEmpty);
}

TEST_F(ContainersTest, SetElementOnAVectorWithoutPayloadStoresInAnEmptyVector) {
  VarData vector = VarData::Adopt(qdd::VarDataBits{VarData::kVector, 0, {}});
  vector.SetElement(1, VarData(2.0));
  EXPECT_EQ(vector.Kind(), VarData::kVector);
  EXPECT_EQ(vector.Count(), 2u);
  EXPECT_EQ(vector.GetElement(0).Kind(), VarData::kEmpty) << "not wrapped as its own element";
  EXPECT_EQ(vector.GetElement(1).ToDouble(), 2.0);
}

TEST_F(ContainersTest, SharedVectorIsCopiedBeforeAWrite) {
  VarData vector;
  vector.SetElement(0, VarData(1.0));
  const VarData copy(vector);
  vector.SetElement(0, VarData(2.0));
  EXPECT_EQ(vector.GetElement(0).ToDouble(), 2.0);
  EXPECT_EQ(copy.GetElement(0).ToDouble(), 1.0);
  EXPECT_NE(vector.Bits().payload.guts, copy.Bits().payload.guts);
  // A count of 1 shows that the write gave up the writer's share of the old payload, leaving the
  // copy as its sole holder.
  EXPECT_EQ(References(copy.Bits().payload.guts), 1u);
}

TEST_F(ContainersTest, DictionaryStoresFindsAndWalksInKeyOrder) {
  VarData dictionary = VarData::MakeDictionary();
  dictionary[VarData(WString(L"b"))] = VarData(2.0);
  dictionary[VarData(NString("a"))] = VarData(WString(L"one"));
  dictionary[VarData(WString(L"b"))] = VarData(3.0);  // replaces
  EXPECT_EQ(dictionary.Count(), 2u);
  EXPECT_EQ(dictionary.Find(VarData(NString("b"))).ToDouble(), 3.0);  // narrow and wide keys meet
  EXPECT_EQ(dictionary.Find(VarData(WString(L"c"))).Kind(), VarData::kEmpty);
  // The keys went in as b, then a, and must come out sorted. One is narrow and one wide, so each
  // is converted before it is appended.
  std::wstring keys;
  for (VarData::Iterator it = dictionary.Begin(); it != dictionary.End(); ++it) {
    VarData key = it.Key();
    key.ChangeType(VarData::kUnicodeText);
    keys += key.GetUnicodeString().c_str();
  }
  EXPECT_EQ(keys, L"ab");
  VarData text(dictionary);
  text.ChangeType(VarData::kUnicodeText);
  EXPECT_EQ(text.GetUnicodeString(), WString(L"{a, b}"));
  // Numbers are refused as keys, and Find and Begin throw on values that are not dictionaries.
  EXPECT_THROW(dictionary[VarData(1.0)], TypeErrorException);
  EXPECT_THROW(VarData(1.0).Find(VarData(WString(L"a"))), TypeErrorException);
  EXPECT_THROW(VarData().Begin(), TypeErrorException);
}

TEST_F(ContainersTest, SharedDictionaryIsCopiedBeforeAWrite) {
  VarData dictionary = VarData::MakeDictionary();
  dictionary[VarData(WString(L"k"))] = VarData(1.0);
  const VarData copy(dictionary);
  dictionary[VarData(WString(L"k"))] = VarData(5.0);
  EXPECT_EQ(copy.Find(VarData(WString(L"k"))).ToDouble(), 1.0);
  EXPECT_EQ(dictionary.Find(VarData(WString(L"k"))).ToDouble(), 5.0);
  // Converting a number to a dictionary drops the number; it does not become an entry.
  VarData fresh(7.0);
  fresh.ChangeType(VarData::kDictionary);
  EXPECT_EQ(fresh.Kind(), VarData::kDictionary);
  EXPECT_EQ(fresh.Count(), 0u);
}

}  // namespace
}  // namespace qdstatic::test
