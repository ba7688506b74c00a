// The per-processor family: holds that let exactly one party delete their
// object, shares that keep theirs alive as one shared_ptr would, counts that
// lose no change, and the read-mostly lock, each also from many threads, and the lock's re-entry
// where a lock of one slot per processor could wait for itself.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "hj/brx/read_mostly_lock.h"
#include "hj/brx/spread_count.h"
#include "hj/brx/spread_gauge.h"
#include "hj/brx/spread_holds.h"
#include "hj/brx/spread_share.h"

namespace hj::brx {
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
     {{Step::kTake, false},
      {Step::kTake, false},
      {Step::kDrop, false},
      {Step::kDrop, false},
      {Step::kClose, true}}},
    {"the last hold after the owner deletes",
     {{Step::kTake, false},
      {Step::kTake, false},
      {Step::kClose, false},
      {Step::kDrop, false},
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
  SpreadShare<Counted> spread(object);
  object.reset();
  std::shared_ptr<Counted> share = spread.Share();
  EXPECT_EQ(share.get(), watch.lock().get());
  spread = SpreadShare<Counted>();
  EXPECT_EQ(alive.load(), 1);  // the share still holds it
  EXPECT_FALSE(watch.expired());
  share.reset();
  EXPECT_EQ(alive.load(), 0);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(SpreadShare<Counted>().Share(), nullptr);
}

TEST(SpreadShare, SharesTakenOnManyThreadsKeepTheObjectUntilTheLastGoes) {
  std::atomic<int> alive{0};
  auto spread = std::make_unique<SpreadShare<Counted>>(std::make_shared<Counted>(&alive));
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

TEST(SpreadCount, ChangesOnManyThreadsAndProcessorsAllCount) {
  SpreadCount count;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&count] {
      for (int i = 0; i < 20000; ++i) {
        count.Add(3);
        if (i % 1000 == 0) sched_yield();  // moves some changes to other processors
        count.Add(-1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(count.Sum(), 8 * 20000 * 2);
}

// Two processors this thread may run on whose slots differ, the second's lower.
bool TwoProcessors(int* high, int* low) {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  for (int a = 0; a < CPU_SETSIZE; ++a) {
    for (int b = 0; b < CPU_SETSIZE; ++b) {
      if (!CPU_ISSET(a, &allowed) || !CPU_ISSET(b, &allowed)) continue;
      if (b % osdep::kProcessorSlots < a % osdep::kProcessorSlots) {
        *high = a;
        *low = b;
        return true;
      }
    }
  }
  return false;
}

void RunOn(int cpu) {
  cpu_set_t only;
  CPU_ZERO(&only);
  CPU_SET(cpu, &only);
  ASSERT_EQ(sched_setaffinity(0, sizeof only, &only), 0);
}

TEST(SpreadCount, AnAddOnOneProcessorAndASubtractOnAnotherCancel) {
  int cpus[2];
  if (!TwoProcessors(&cpus[0], &cpus[1])) GTEST_SKIP() << "no two processors of different slots";
  SpreadCount count;
  std::thread([&] {
    for (int step = 0; step < 2; ++step) {
      RunOn(cpus[step]);
      count.Add(step == 0 ? 5 : -5);
      EXPECT_EQ(count.Sum(), step == 0 ? 5 : 0);
    }
  }).join();
}

TEST(SpreadGauge, ALowerOnAnotherProcessorTakesTheOneAndNoneIsTakenBelowZero) {
  int cpus[2];
  if (!TwoProcessors(&cpus[0], &cpus[1])) GTEST_SKIP() << "no two processors of different slots";
  SpreadGauge gauge;
  EXPECT_FALSE(gauge.TryLower());
  std::thread([&] {
    for (int step = 0; step < 2; ++step) {
      RunOn(cpus[step]);
      if (step == 0) {
        gauge.Raise();
        gauge.Raise();
      } else {
        EXPECT_TRUE(gauge.TryLower());
        EXPECT_TRUE(gauge.TryLower());
        EXPECT_FALSE(gauge.TryLower());
      }
    }
  }).join();
  EXPECT_EQ(gauge.Sum(), 0);
  gauge.Raise();
  EXPECT_EQ(gauge.Sum(), 1);  // the lowering that found none left no debt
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

// Runs the threads' work with a watchdog: a deadlock ends the test program
// with a message instead of hanging it.
void WithWatchdog(const char* what, const std::function<void()>& work) {
  std::packaged_task<void()> task(work);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    std::fprintf(stderr, "deadlock: %s\n", what);
    std::_Exit(EXIT_FAILURE);
  }
  runner.join();
  done.get();
}

// A reader holds the slot of its first processor and moves to one whose slot
// a waiting writer holds already; reading again must not wait for that writer.
TEST(ReadMostlyLock, AReaderThatMovedReadsAgainPastAWaitingWriter) {
  int high = 0;
  int low = 0;
  if (!TwoProcessors(&high, &low)) GTEST_SKIP() << "needs two processors";
  WithWatchdog("a moved reader and a writer", [&] {
    ReadMostlyLock lock;
    std::promise<void> reading;
    std::promise<void> writerWaits;
    int value = 0;
    std::thread reader([&] {
      RunOn(high);
      ReadMostlyLock::Reading first(lock);
      reading.set_value();
      writerWaits.get_future().wait();
      RunOn(low);
      ReadMostlyLock::Reading again(lock);
      EXPECT_EQ(value, 0);  // the writer is still outside
    });
    reading.get_future().wait();
    std::thread writer([&] {
      ReadMostlyLock::Writing writing(lock);
      ++value;
    });
    // The writer takes the slots in order: the low one, then it waits for the reader's.
    while (!lock.SlotHeldElsewhereForTest(low % osdep::kProcessorSlots)) std::this_thread::yield();
    writerWaits.set_value();
    reader.join();
    writer.join();
    EXPECT_EQ(value, 1);
  });
}

TEST(ReadMostlyLock, AReaderAskingToWriteIsRefusedAndHoldsNothingMore) {
  ReadMostlyLock lock;
  {
    ReadMostlyLock::Reading reading(lock);
    ReadMostlyLock::Reading nested(lock);
    EXPECT_THROW(ReadMostlyLock::Writing writing(lock), std::logic_error);
  }
  WithWatchdog("a writer after the refused upgrade", [&] {
    std::thread other([&] { ReadMostlyLock::Writing writing(lock); });
    other.join();
    ReadMostlyLock::Writing writing(lock);  // the refusal left no read behind
  });
}

ReadMostlyLock g_lateLock;

// Reads from a thread's own last destructor, as a registry destroyed at exit does.
struct ReadsWhenTheThreadEnds {
  ~ReadsWhenTheThreadEnds() { ReadMostlyLock::Reading read(g_lateLock); }
};

TEST(ReadMostlyLock, ReadsDuringAThreadsLastDestructorsAreSafe) {
  WithWatchdog("a writer after a thread's last reads", [] {
    std::thread([] {
      // Made before this thread's first read, so destroyed after what the lock
      // keeps per thread.
      thread_local ReadsWhenTheThreadEnds last;
      (void)&last;
      ReadMostlyLock::Reading read(g_lateLock);
    }).join();
    ReadMostlyLock::Writing write(g_lateLock);  // no slot was left held
  });
}

}  // namespace
}  // namespace hj::brx
