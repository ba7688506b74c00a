/*
 * Checks when kernel object names get the Global prefix. FixedProvider feeds set answers about the
 * system into ComputeNeedsGlobalNamespace, so one table covers systems the test does not run on.
 * The last test uses no provider and asks the platform itself, through NeedsGlobalNamespace and
 * the finished name.
 */
#include "publishing/kernel_object_name.h"

#include <gtest/gtest.h>

namespace {

class FixedProvider final : public ukm::OsVersionProvider {
 public:
  FixedProvider(ukm::OsVersion version, std::optional<bool> terminal, const char* suite)
      : version_(version), terminal_(terminal), suite_(suite) {}
  ukm::OsVersion Version() const override { return version_; }
  std::optional<bool> HasTerminalSuite() const override { return terminal_; }
  std::optional<hj::brx::NString> ProductSuite() const override {
    // A null suite becomes nullopt, which is how a row says that the product suite could not be
    // read.
    if (suite_ == nullptr) return std::nullopt;
    return hj::brx::NString(suite_);
  }

 private:
  ukm::OsVersion version_;
  std::optional<bool> terminal_;
  const char* suite_;
};

TEST(KernelObjectName, GlobalPrefixFollowsTheSystemVersion) {
  struct Row {
    const char* what;
    ukm::OsVersion version;
    std::optional<bool> terminal;
    const char* suite;
    bool expected;
  };
  // From 5.1 up the version alone decides. At 5.0 the terminal answer decides and the suite is
  // ignored. At 4.0 only the exact text "Terminal Server" counts, so {4, 0} with terminal true and
  // "Small Business" is still false.
  const Row rows[] = {
      {"not NT", {false, 6, 2}, true, "Terminal Server", false},
      {"6.2", {true, 6, 2}, std::nullopt, nullptr, true},
      {"10.0", {true, 10, 0}, false, nullptr, true},
      {"5.1", {true, 5, 1}, false, nullptr, true},
      {"5.2", {true, 5, 2}, std::nullopt, nullptr, true},
      {"5.0 with terminal services", {true, 5, 0}, true, nullptr, true},
      {"5.0 without", {true, 5, 0}, false, "Terminal Server", false},
      {"5.0, version test missing", {true, 5, 0}, std::nullopt, "Terminal Server", false},
      {"NT4 terminal server", {true, 4, 0}, std::nullopt, "Terminal Server", true},
      {"NT4 other suite", {true, 4, 0}, true, "Small Business", false},
      {"NT4 case differs", {true, 4, 0}, true, "terminal server", false},
      {"NT4 unreadable", {true, 4, 0}, true, nullptr, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(ukm::ComputeNeedsGlobalNamespace(FixedProvider(row.version, row.terminal, row.suite)),
              row.expected);
  }
}

TEST(KernelObjectName, ThisPlatformUsesTheGlobalNamespace) {
  EXPECT_TRUE(ukm::NeedsGlobalNamespace());
  EXPECT_STREQ(ukm::MakeKernelObjectName(hj::brx::WString(L"HJTolbry")).c_str(),
               L"Global\\HJTolbry");
}

}  // namespace
