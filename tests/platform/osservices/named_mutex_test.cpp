#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "osservices/os_services.h"

namespace {

std::string UniqueName(const char* what) {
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
  EXPECT_FALSE(HjNamedMutexExists(UniqueName("a").substr(7).c_str())) << "the prefix counts";
  HjCloseNamedMutex(a);
}

TEST(ServiceControl, AnUnregisteredServiceDoesNotStart) {
  setenv("HJ_REGISTRY_FILE", "/nonexistent/registry.ini", 1);
  EXPECT_FALSE(HjStartService("HJNoSuchService", 0, nullptr));
  unsetenv("HJ_REGISTRY_FILE");
}

}  // namespace
