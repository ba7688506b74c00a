// The per-processor helpers of the call path: holds that let exactly one
// party delete their object, shares that keep theirs alive as one
// shared_ptr would, and the read-mostly lock, each also from many threads.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "execution/engine_bridge/read_mostly_lock.h"
#include "execution/engine_bridge/spread_holds.h"
#include "hj/brx/spread_share.h"

namespace tarvel {
namespace {

// One step of a hold scenario: a hold taken, a hold dropped, or the owner
// letting go; `last` is whether that step must answer true.
enum class Step { kTake, kDrop, kClose };
struct HoldStep {
  Step step;
  bool last;
};
struct HoldRow {
  const char* name;
  std::vector<HoldStep> steps;
};

const HoldRow kHoldRows[] = {
    {"no hold: the owner deletes", {{Step::kClose, true}}},
    {"holds gone first: the owner deletes",
     {{Step::kTake, false}, {Step::kTake, false}, {Step::kDrop, false}, {Step::kDrop, false},
      {Step::kClose, true}}},
    {"the last hold after the owner deletes",
     {{Step::kTake, false}, {Step::kTake, false}, {Step::kClose, false}, {Step::kDrop, false},
      {Step::kDrop, true}}},
};

TEST(SpreadHolds, ExactlyOneOfTheOwnerAndTheLastHoldDeletes) {
  for (const HoldRow& row : kHoldRows) {
    SCOPED_TRACE(row.name);
    SpreadHolds holds;
    for (const HoldStep& step : row.steps) {
      switch (step.step) {
        case Step::kTake: holds.Take(); break;
        case Step::kDrop: EXPECT_EQ(holds.Drop(), step.last); break;
        case Step::kClose: EXPECT_EQ(holds.Close(), step.last); break;
      }
    }
  }
}

TEST(SpreadHolds, ManyThreadsDroppingWhileTheOwnerLetsGoDeleteOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    SpreadHolds holds;
    for (int i = 0; i < kThreads; ++i) holds.Take();
    std::atomic<int> deleters{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&] {
        if (holds.Drop()) ++deleters;
      });
    }
    if (holds.Close()) ++deleters;
    for (std::thread& thread : threads) thread.join();
    ASSERT_EQ(deleters.load(), 1) << "round " << round;
  }
}

struct Counted {
  explicit Counted(std::atomic<int>* alive) : alive(alive) { ++*alive; }
  ~Counted() { --*alive; }
  std::atomic<int>* alive;
};

TEST(SpreadShare, TheObjectLivesUntilTheHolderAndEveryShareHaveLetGo) {
  std::atomic<int> alive{0};
  auto object = std::make_shared<Counted>(&alive);
  const std::weak_ptr<Counted> watch = object;
  hj::brx::SpreadShare<Counted> spread(object);
  object.reset();
  std::shared_ptr<Counted> share = spread.Share();
  EXPECT_EQ(share.get(), watch.lock().get());
  spread = hj::brx::SpreadShare<Counted>();
  EXPECT_EQ(alive.load(), 1);  // the share still holds it
  EXPECT_FALSE(watch.expired());
  share.reset();
  EXPECT_EQ(alive.load(), 0);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(hj::brx::SpreadShare<Counted>().Share(), nullptr);
}

TEST(SpreadShare, SharesTakenOnManyThreadsKeepTheObjectUntilTheLastGoes) {
  std::atomic<int> alive{0};
  auto spread = std::make_unique<hj::brx::SpreadShare<Counted>>(std::make_shared<Counted>(&alive));
  std::vector<std::shared_ptr<Counted>> shares(8);
  std::vector<std::thread> threads;
  for (auto& share : shares) {
    threads.emplace_back([&share, &spread] {
      for (int i = 0; i < 1000; ++i) share = spread->Share();
    });
  }
  for (std::thread& thread : threads) thread.join();
  spread.reset();
  EXPECT_EQ(alive.load(), 1);
  shares.clear();
  EXPECT_EQ(alive.load(), 0);
}

TEST(ReadMostlyLock, AWriterExcludesReadersOnEveryThread) {
  ReadMostlyLock lock;
  int value = 0;  // written only under the writer's lock, read under readers'
  std::atomic<bool> torn{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        ReadMostlyLock::Reading reading(lock);
        if (value % 2 != 0) torn = true;  // a writer is half way
      }
    });
  }
  for (int i = 0; i < 2000; ++i) {
    ReadMostlyLock::Writing writing(lock);
    ++value;
    ReadMostlyLock::Reading again(lock);  // the slots are re-entrant
    ++value;
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(torn.load());
  EXPECT_EQ(value, 4000);
}

}  // namespace
}  // namespace tarvel
