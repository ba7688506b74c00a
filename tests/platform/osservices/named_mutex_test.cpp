/*
 * Checks the named mutex and service start calls against the real system functions. A mutex is a
 * non-negative handle from creation until it is closed, and the tests look at the name from
 * outside during and after that time. The last mutex test sets a probing thread against a creating
 * one.
 */
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "osservices/os_services.h"

namespace {

std::string UniqueName(const char* what) {
  // The process id keeps test runs in parallel from meeting on the same name.
  return std::string("Global\\hj-test-") + what + "-" + std::to_string(getpid());
}

TEST(NamedMutex, ExistsWhileItsHolderHoldsIt) {
  const std::string name = UniqueName("held");
  EXPECT_FALSE(HjNamedMutexExists(name.c_str()));
  const int held = HjCreateNamedMutex(name.c_str());
  ASSERT_GE(held, 0);
  EXPECT_TRUE(HjNamedMutexExists(name.c_str()));
  EXPECT_EQ(HjCreateNamedMutex(name.c_str()), -1) << "one holder at a time";
  HjCloseNamedMutex(held);
  EXPECT_FALSE(HjNamedMutexExists(name.c_str()));
  const int again = HjCreateNamedMutex(name.c_str());
  EXPECT_GE(again, 0);
  HjCloseNamedMutex(again);
}

TEST(NamedMutex, NamesAreDistinct) {
  const int a = HjCreateNamedMutex(UniqueName("a").c_str());
  ASSERT_GE(a, 0);
  EXPECT_FALSE(HjNamedMutexExists(UniqueName("b").c_str()));
  // Dropping the first 7 characters removes "Global\", and what remains counts as a different
  // name.
  EXPECT_FALSE(HjNamedMutexExists(UniqueName("a").substr(7).c_str())) << "the prefix counts";
  HjCloseNamedMutex(a);
}

// A companion service starting while the runtime probes for it must get its
// mutex: a probe never holds the name.
TEST(NamedMutex, AProbeNeverRefusesACreation) {
  const std::string name = UniqueName("probed");
  std::atomic<bool> done{false};
  std::thread prober([&] {
    while (!done.load()) HjNamedMutexExists(name.c_str());
  });
  int refused = 0;
  // Each round closes its handle before the next, so the only thing that could refuse a creation
  // is the prober.
  for (int i = 0; i < 20000; ++i) {
    const int held = HjCreateNamedMutex(name.c_str());
    if (held < 0) {
      ++refused;
      continue;
    }
    HjCloseNamedMutex(held);
  }
  done.store(true);
  prober.join();
  EXPECT_EQ(refused, 0);
}

TEST(ServiceControl, AnUnregisteredServiceDoesNotStart) {
  // Points the registry at a file that does not exist, so no service can be found in it.
  setenv("HJ_REGISTRY_FILE", "/nonexistent/registry.ini", 1);
  EXPECT_FALSE(HjStartService("HJNoSuchService", 0, nullptr));
  unsetenv("HJ_REGISTRY_FILE");
}

}  // namespace
