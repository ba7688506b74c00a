/*
 * Checks that an object built on RefCountedImplementation deletes itself when its count falls back
 * to zero, and that the thread-safe policy loses no change when several threads count at once.
 */
#include "hj/brx/ref_counted.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "hj/brx/task_allocator.h"

namespace hj::brx {
namespace {

class IThing : public IRefCounted {
 public:
  virtual int Value() = 0;

 protected:
  // Protected, so deleting through an IThing pointer does not compile; a holder has to call
  // Release.
  ~IThing() = default;
};

class Thing : public RefCountedImplementation<IThing>, public DLLAlloced {
 public:
  explicit Thing(bool* destroyed) : destroyed_(destroyed) {}
  ~Thing() override { *destroyed_ = true; }
  int Value() override { return 7; }

 private:
  // The test's flag, which must outlive the object because the destructor writes to it.
  bool* destroyed_;
};

TEST(RefCountedTest, TheLastReleaseDeletesTheObject) {
  bool destroyed = false;
  IThing* thing = new Thing(&destroyed);
  EXPECT_EQ(thing->AddRef(), 1u);  // the creator takes the first reference
  EXPECT_EQ(thing->AddRef(), 2u);
  EXPECT_EQ(thing->Release(), 1u);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(thing->Value(), 7);
  EXPECT_EQ(thing->Release(), 0u);
  EXPECT_TRUE(destroyed);
}

TEST(RefCountedTest, CountsFromManyThreadsAreExact) {
  RefCountedThreadSafePolicy policy;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&policy] {
      for (int i = 0; i < 10000; ++i) {
        policy.Increment();
        policy.Increment();
        policy.Decrement();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Each pass adds two and takes one, a net of one: 4 threads * 10000 passes = 40000.
  EXPECT_EQ(policy.CountForTest(), 40000u);
}

}  // namespace
}  // namespace hj::brx
