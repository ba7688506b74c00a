/*
 * Runs a Thread whose proc records its thread id and then blocks on an event, so that a test can
 * look at the running state before letting the thread end. A started thread needs release set
 * before it is joined, or the join would wait forever.
 */
#include "hj/brx/osdep/thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>

#include "hj/brx/exception.h"
#include "hj/brx/osdep/event.h"
#include "hj/brx/osdep/thread_id.h"

namespace hj::brx::osdep {
namespace {

class RecordingThread : public Thread {
 public:
  // Joins while ranOn and release still exist: proc uses both, and they are gone before the base
  // class destructor runs.
  ~RecordingThread() override { Join(); }

  std::atomic<uint32_t> ranOn{0};
  Event release{true, false};

 protected:
  uint32_t proc() override {
    ranOn = ThreadId::Current().Value();
    release.Wait();
    return 7;
  }
};

TEST(ThreadTest, ProcRunsOnItsOwnThreadUntilJoined) {
  RecordingThread thread;
  EXPECT_FALSE(thread.IsRunning());
  thread.Start(0);
  // Cannot race with the end of proc, which waits until release is set.
  EXPECT_TRUE(thread.IsRunning());
  thread.release.Set();
  thread.Join();
  EXPECT_FALSE(thread.IsRunning());
  // ranOn starts at 0, so another value shows that proc ran.
  EXPECT_NE(thread.ranOn.load(), 0u);
  EXPECT_NE(thread.ranOn.load(), ThreadId::Current().Value());
}

TEST(ThreadTest, JoinIsHarmlessUnstartedAndTwice) {
  RecordingThread never;
  never.Join();
  EXPECT_FALSE(never.IsRunning());

  RecordingThread twice;
  twice.Start();
  twice.release.Set();
  twice.Join();
  twice.Join();
  EXPECT_FALSE(twice.IsRunning());
}

TEST(ThreadTest, StartingARunningThreadAgainThrows) {
  RecordingThread thread;
  thread.Start();
  EXPECT_THROW(thread.Start(), exception::InvalidOperation);
  thread.release.Set();
  thread.Join();
  thread.Start();  // a joined thread object may run again
  // Returns only because release is still set from the first run; proc waits on it again.
  thread.Join();
}

TEST(ThreadIdTest, UpperCaseHexWithoutPadding) {
  // 3054 is 11 * 256 + 14 * 16 + 14, hence BEE.
  EXPECT_EQ(std::wstring(ThreadId(3054).ToString().c_str()), L"BEE");
  EXPECT_EQ(std::wstring(ThreadId(0).ToString().c_str()), L"0");
  EXPECT_EQ(std::wstring(ThreadId(0xFFFFFFFF).ToString().c_str()), L"FFFFFFFF");
  EXPECT_EQ(ThreadId::Current().Value(), static_cast<uint32_t>(gettid()));
}

}  // namespace
}  // namespace hj::brx::osdep
