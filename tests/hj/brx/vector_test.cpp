/*
 * Checks a growable array with 32-bit sizes whose elements may throw while being copied. Growth
 * copies the elements into a larger block, and the old block has to last until that is complete:
 * it may hold the very element being pushed, and it is what remains if a copy throws.
 */
#include "hj/brx/vector.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "hj/brx/osdep/integer_text.h"
#include "hj/brx/string_base.h"
#include "hj/brx/string_pair.h"

namespace hj::brx {
namespace {

TEST(VectorTest, CapacityRunsTwoCPlusOne) {
  Vector<WString> names;
  EXPECT_EQ(names.begin(), nullptr);  // an empty vector holds no block
  // The block grows on the first, second, fourth and eighth push: 0, 1, 3, 7, 15.
  const uint32_t expected[] = {1, 3, 3, 7, 7, 7, 7, 15};
  for (uint32_t i = 0; i < 8; ++i) {
    names.PushBack(osdep::IntegerToString<uint32_t>(i));
    EXPECT_EQ(names.Capacity(), expected[i]) << i;
  }
  for (uint32_t i = 0; i < 8; ++i)
    EXPECT_EQ(names[i].Compare(osdep::IntegerToString<uint32_t>(i)), 0);
}

TEST(VectorTest, NextCapacityAtTheTopOfTheRange) {
  EXPECT_EQ(Vector<int>::NextCapacity(0), 1u);
  // 2 * 0x7FFFFFFF + 1 is exactly the largest 32-bit value. From 0x80000000 on doubling would
  // overflow, so the capacity grows by one, and at the maximum there is nothing left to grow to.
  EXPECT_EQ(Vector<int>::NextCapacity(0x7FFFFFFFu), 0xFFFFFFFFu);
  EXPECT_EQ(Vector<int>::NextCapacity(0x80000000u), 0x80000001u);
  EXPECT_THROW(Vector<int>::NextCapacity(0xFFFFFFFFu), exception::OutOfRange);
}

TEST(VectorTest, PushingAnElementOfItselfWhileGrowing) {
  Vector<WString> names;
  names.PushBack(WString(L"first"));
  names.PushBack(names[0]);  // the source lives in the block that growth replaces
  // Fits in the capacity of 3, so pushing an own element is also covered without growth.
  names.PushBack(names[1]);
  names.PushBack(names[2]);  // capacity 3 -> 7
  ASSERT_EQ(names.Size(), 4u);
  EXPECT_EQ(names.Back().Compare(WString(L"first")), 0);
}

// Copying throws on the chosen copy; counts live objects.
struct Fragile {
  static int live;
  static int copiesUntilThrow;
  explicit Fragile(int v) : value(v) { ++live; }
  Fragile(const Fragile& other) : value(other.value) {
    // Throws before live is raised, because no destructor runs for an object whose constructor
    // threw. Starting from -1, the countdown does not meet 0 in this test.
    if (copiesUntilThrow-- == 0) throw std::runtime_error("copy failed");
    ++live;
  }
  Fragile& operator=(const Fragile&) = delete;
  ~Fragile() { --live; }
  int value;
};
int Fragile::live = 0;
int Fragile::copiesUntilThrow = -1;

TEST(VectorTest, AFailedGrowthLeavesTheVectorAsItWasAndLeaksNothing) {
  {
    Vector<Fragile> values;
    for (int i = 0; i < 3; ++i) values.PushBack(Fragile(i));  // capacity 3, full
    Fragile::copiesUntilThrow = 2;  // fails while copying the third old element
    EXPECT_THROW(values.PushBack(Fragile(9)), std::runtime_error);
    Fragile::copiesUntilThrow = -1;
    ASSERT_EQ(values.Size(), 3u);
    EXPECT_EQ(values.Capacity(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(values[i].value, i);
    // The temporary Fragile(9) is gone by now too, so only the three old elements count.
    EXPECT_EQ(Fragile::live, 3);  // the copies made before the failure were destroyed
  }
  EXPECT_EQ(Fragile::live, 0);
}

TEST(VectorTest, CopyAssignmentAndSwap) {
  Vector<StringPair> attributes;
  attributes.PushBack(StringPair(WString(L"SMType"), WString(L"TT_WebService")));
  attributes.PushBack(StringPair(WString(L"b"), WString(L"2")));
  const Vector<StringPair> copy(attributes);
  // The source had grown to 3 for its two elements; the copy does not take over the spare room.
  EXPECT_EQ(copy.Capacity(), 2u);  // exactly the source's size
  EXPECT_EQ(copy[0].second.Compare(WString(L"TT_WebService")), 0);

  Vector<StringPair> assigned;
  assigned.PushBack(StringPair());
  assigned = copy;
  EXPECT_EQ(assigned.Size(), 2u);
  assigned.Swap(assigned);
  EXPECT_EQ(assigned.Size(), 2u);
  Vector<StringPair> empty;
  assigned.Swap(empty);
  EXPECT_TRUE(assigned.IsEmpty());
  EXPECT_EQ(empty.Size(), 2u);
  // After the swap this source is empty, and copying it allocates no block.
  const Vector<StringPair> emptyCopy(assigned);
  EXPECT_EQ(emptyCopy.begin(), nullptr);
}

}  // namespace
}  // namespace hj::brx
