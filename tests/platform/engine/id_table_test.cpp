// The engine's reference ids: blocks per thread that never hand out 0 or
// an id twice, also where the numbers come round, and the table that
// refuses a live id and keeps kinds apart.
#include "id_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "read_mostly_mutex.h"

namespace krengine {
namespace {

// Each row starts an allocator at a given block and compares the first ids. Block 0 begins with 1
// because 0 is skipped.
TEST(IdAllocator, OneThreadGetsConsecutiveIdsAndNeverZero) {
  struct Row {
    const char* name;
    KRRefId startBlock;
    std::vector<KRRefId> expected;
  };
  // The highest block number whose ids fit in 32 bits.
  const KRRefId lastBlock = 0xFFFFFFFFu / IdAllocator::kBlock;
  const Row rows[] = {
      {"from the start", 0, {1, 2, 3}},
      {"where the numbers come round",
       lastBlock,
       {lastBlock * IdAllocator::kBlock, lastBlock * IdAllocator::kBlock + 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    IdAllocator ids;
    ids.StartAtForTest(row.startBlock);
    for (KRRefId expected : row.expected) EXPECT_EQ(ids.Next(), expected);
  }
  IdAllocator ids;
  ids.StartAtForTest(lastBlock);
  KRRefId id = 0;
  // Uses up the whole last block, so the final id is the largest 32-bit number and the next call
  // has to wrap.
  for (KRRefId i = 0; i < IdAllocator::kBlock; ++i) id = ids.Next();
  EXPECT_EQ(id, 0xFFFFFFFFu);
  EXPECT_EQ(ids.Next(), 1u);  // round again, past 0
}

// Eight threads take 1000 ids each. A set drops duplicates, so any shared id would leave fewer
// than 8000.
TEST(IdAllocator, ThreadsNeverShareAnId) {
  IdAllocator ids;
  constexpr int kThreads = 8;
  constexpr int kEach = 1000;
  // Sized before the threads start: each thread keeps a reference to its own vector, and no lock
  // is needed.
  std::vector<std::vector<KRRefId>> taken(kThreads);
  std::vector<std::thread> threads;
  for (auto& mine : taken) {
    threads.emplace_back([&ids, &mine] {
      for (int i = 0; i < kEach; ++i) mine.push_back(ids.Next());
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<KRRefId> all;
  for (const auto& mine : taken) all.insert(mine.begin(), mine.end());
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(all.count(0), 0u);
}

// Two unrelated types, so that one table holds two kinds.
struct Text {
  std::string value;
};
struct Number {
  int value = 0;
};

TEST(IdTable, ALiveIdIsRefusedAndEveryKindStaysApart) {
  IdTable<4, SharedMutex, Text, Number> table;
  Text first{"first"};
  ASSERT_TRUE(table.Insert(7, std::move(first)));
  Text second{"second"};
  // A refused insert must not have moved from its argument, which the next check confirms.
  EXPECT_FALSE(table.Insert(7, std::move(second)));
  EXPECT_EQ(second.value, "second");  // left alone
  EXPECT_TRUE(table.Contains(7));
  EXPECT_TRUE(table.Has<Text>(7));
  EXPECT_FALSE(table.Has<Number>(7));
  Number number;
  // Asking for the wrong kind fails and leaves the entry in place, as the visit below still finds
  // it.
  EXPECT_FALSE(table.Take(7, &number));  // another kind
  std::string seen;
  EXPECT_TRUE(table.Visit<Text>(7, [&seen](const Text& text) { seen = text.value; }));
  EXPECT_EQ(seen, "first");
  EXPECT_EQ(table.Count<Text>(), 1);
  Text taken;
  EXPECT_TRUE(table.Take(7, &taken));
  EXPECT_EQ(taken.value, "first");
  EXPECT_FALSE(table.Contains(7));
  EXPECT_FALSE(table.Take(7, &taken));
}

TEST(IdTable, ReadMostlyTablesServeTheSame) {
  // The id 3 has the same offset within its block as kBlock + 3, so the table must compare whole
  // ids.
  IdTable<1, ReadMostlyMutex, Number> table;
  ASSERT_TRUE(table.Insert(IdAllocator::kBlock + 3, Number{5}));
  int seen = 0;
  EXPECT_TRUE(table.Visit<Number>(IdAllocator::kBlock + 3,
                                  [&seen](const Number& number) { seen = number.value; }));
  EXPECT_EQ(seen, 5);
  EXPECT_FALSE(table.Contains(3));
}

}  // namespace
}  // namespace krengine
