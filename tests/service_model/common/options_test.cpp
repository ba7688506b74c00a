/*
 * Writes small option files below a scratch public data folder, loads them and compares every
 * option with a table of expectations. OptionsTest looks at the loaded values, while
 * OptionsWarningTest also installs a trace engine and reads back what a load logs. In both, the
 * registry text goes in during SetUp, before a path is asked for, because it steers the folder
 * lookup. Two further tests use the shared module instance, which is global state, so they pair
 * their init calls with releases.
 */
#include "service_model/common/options.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "service_model/common/belmix_logger.h"
#include "service_model/common/belmix_module.h"
#include "service_model/trace_capture.h"
#include "support/registry_fixture.h"
#include "support/scratch_directory.h"

namespace belmix {
namespace {

using hj::brx::StatusChain;
using hj::support::ScratchDirectory;

// The values a load yields when the file says nothing. The field order matters: the "every key"
// row fills the struct by position.
struct Expected {
  int32_t sessionAge = 300;
  int32_t sessionCount = 128;
  int32_t sessionBytes = 500;
  int32_t adminTimer = 250;
  bool housekeeping = false;
  int32_t shutdownTimeout = 15000;
  bool statusManager = true;
  int32_t timestampWindow = 0;
  std::wstring apiKey;
};

// Takes a plain function pointer, to which a lambda without captures converts. A row can thus name
// just the field that differs from the defaults.
Expected With(void (*change)(Expected&)) {
  Expected expected;
  change(expected);
  return expected;
}

struct OptionsRow {
  const char* name;
  std::optional<std::string> file;  // none: no options file
  Expected expected;
};

// Points the public application-data folder at a scratch directory through
// the registry file.
class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_.Write(hj::support::RegistryFixture::Key("Common\\Installer") +
                    "HJPUBAPPDATADIR = sz:" + (scratch_ / "pub") + "\n");
    // The folder exists in each test, so the "no file" row covers a missing file and not a missing
    // folder.
    std::filesystem::create_directories(Folder());
  }

  std::string Folder() const { return scratch_ / "pub/Web Services Orlo 64-bit"; }

  // Must stay declared before registry_, whose initializer uses it; members are built in
  // declaration order.
  ScratchDirectory scratch_;
  hj::support::RegistryFixture registry_{scratch_};
};

TEST_F(OptionsTest, FilePathLiesInTheProductFolder) {
  EXPECT_STREQ(Options::GetIniFilePath().c_str(), (Folder() + "/webservices.ini").c_str());
}

TEST_F(OptionsTest, LoadsOptionsWithTheirDefaults) {
  // Text that does not parse whole may still count: "20s" gives 20 and an empty quoted integer
  // gives 0. A value out of range falls back to the default instead: 99999999999 is above
  // 2147483647, so the session count stays 128. The length 6 in the UTF-16 row keeps the embedded
  // zero bytes, at the first of which a plain literal would end.
  const OptionsRow rows[] = {
      {"no file", std::nullopt, {}},
      {"no section", "[Other]\nShutdownTimeout=5\n", {}},
      {"one key", "[WebServices]\nShutdownTimeout=5000\n",
       With([](Expected& e) { e.shutdownTimeout = 5000; })},
      {"every key",
       "[WebServices]\nSessionMaxAgeInSeconds=60\nMaximumSessionCount=10\n"
       "MaximumBytesPerSession=1000\n"
       "DefaultSystemAdminThreadTimer=100\nEnableSysAdminHousekeeping=True\nShutdownTimeout=2000\n"
       "EnableStatusManager=false\nValidTimestampWindow=30\nSecurityAPIKey=id:secret\n",
       {60, 10, 1000, 100, true, 2000, false, 30, L"id:secret"}},
      {"TRUE", "[WebServices]\nEnableSysAdminHousekeeping=TRUE\n",
       With([](Expected& e) { e.housekeeping = true; })},
      {"yes is false", "[WebServices]\nEnableStatusManager=yes\n",
       With([](Expected& e) { e.statusManager = false; })},
      {"empty quoted boolean is false", "[WebServices]\nEnableStatusManager=\"\"\n",
       With([](Expected& e) { e.statusManager = false; })},
      {"line without value is ignored", "[WebServices]\nShutdownTimeout=\n", {}},
      {"empty quoted integer is 0", "[WebServices]\nShutdownTimeout=\"\"\n",
       With([](Expected& e) { e.shutdownTimeout = 0; })},
      {"digits up to a letter", "[WebServices]\nShutdownTimeout=20s\n",
       With([](Expected& e) { e.shutdownTimeout = 20; })},
      {"timer of 0 is out of range", "[WebServices]\nDefaultSystemAdminThreadTimer=0\n", {}},
      {"negative timeout is out of range", "[WebServices]\nShutdownTimeout=-1\n", {}},
      {"negative count is out of range", "[WebServices]\nMaximumSessionCount=-5\n", {}},
      {"beyond 32 bits", "[WebServices]\nMaximumSessionCount=99999999999\n", {}},
      {"UTF-16 file", std::string("\xFF\xFE[\0W\0", 6), {}},
  };
  for (const OptionsRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = Folder() + "/webservices.ini";
    // Drops the previous row's file, so that a row without one loads from an empty folder.
    // Removing a file that does not exist is no error.
    std::filesystem::remove(path);
    if (row.file) scratch_.WriteFile(path, *row.file);
    Options options;
    StatusChain status;
    options.Load(status);
    // Holds for every row: a missing file or an unusable value leads to defaults, not to an error
    // status.
    EXPECT_EQ(status.code, 0);
    const Expected& e = row.expected;
    EXPECT_EQ(options.IntValue(kSessionMaxAgeInSeconds), e.sessionAge);
    EXPECT_EQ(options.IntValue(kMaximumSessionCount), e.sessionCount);
    EXPECT_EQ(options.IntValue(kMaximumBytesPerSession), e.sessionBytes);
    EXPECT_EQ(options.IntValue(kDefaultSystemAdminThreadTimer), e.adminTimer);
    EXPECT_EQ(options.BoolValue(kEnableSysAdminHousekeeping), e.housekeeping);
    EXPECT_EQ(options.IntValue(kShutdownTimeout), e.shutdownTimeout);
    EXPECT_EQ(options.BoolValue(kEnableStatusManager), e.statusManager);
    EXPECT_EQ(options.IntValue(kValidTimestampWindow), e.timestampWindow);
    // Both sides are std::wstring, so the characters are compared and not the pointers.
    EXPECT_EQ(std::wstring(options.Get(kSecurityAPIKey).optionText.c_str()), e.apiKey);
  }
}

// The text is replaced together with the number, so a reader of optionText sees 250 and not the
// rejected 0 from the file.
TEST_F(OptionsTest, OutOfRangeValueTakesTheDefaultText) {
  scratch_.WriteFile(Folder() + "/webservices.ini",
                     "[WebServices]\nDefaultSystemAdminThreadTimer=0\n");
  Options options;
  StatusChain status;
  options.Load(status);
  EXPECT_STREQ(options.Get(kDefaultSystemAdminThreadTimer).optionText.c_str(), L"250");
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A typing error or a value the option does not take whole gives one warning
// line that names the key; a sound file gives none.
class OptionsWarningTest : public belmix::test::TraceCaptureTest {
 protected:
  void SetUp() override {
    InstallTraceEngine(hj::support::RegistryFixture::Key("Common\\Installer") +
                       "HJPUBAPPDATADIR = sz:" + (scratch_ / "pub") + "\n");
    std::filesystem::create_directories(scratch_ / "pub/Web Services Orlo 64-bit");
    // The logger is created after the engine is installed. It is a global, so TearDown destroys it
    // to keep it from reaching the next test.
    g_logger.Create("belmix");
  }
  void TearDown() override { g_logger.Destroy(); }

  std::vector<std::string> ErrorLinesAfterLoading(const std::string& file) {
    scratch_.WriteFile("pub/Web Services Orlo 64-bit/webservices.ini", file);
    // Forgets what SetUp and earlier loads logged, so the returned lines belong to this load
    // alone.
    ForgetLines();
    Options options;
    StatusChain status;
    options.Load(status);
    // A warning goes to the trace and leaves the status at 0.
    EXPECT_EQ(status.code, 0);
    std::vector<std::string> errors;
    for (const std::string& line : probe_.Lines()) {
      if (line.find("| ERROR |") != std::string::npos) errors.push_back(line);
    }
    return errors;
  }
};

TEST_F(OptionsWarningTest, NamesTheKeyOfEachValueItCannotTakeWhole) {
  // Each warning is a fragment to be found in the line, not the whole line.
  // DefaultSystemAdminTimer lacks the word "Thread" and therefore counts as an unknown key.
  const struct {
    const char* file;
    const char* warning;  // null: no line at all
  } rows[] = {
      {"[WebServices]\nShutdownTimeout=5000\nEnableSysAdminHousekeeping=true\n", nullptr},
      {"[WebServices]\nDefaultSystemAdminThreadTimer=fast\n",
       "DefaultSystemAdminThreadTimer='fast' in '"},
      {"[WebServices]\nDefaultSystemAdminTimer=100\n", "unknown key 'DefaultSystemAdminTimer'"},
      {"[WebServices]\nShutdownTimeout=20s\n", "ShutdownTimeout='20s' in '"},
      {"[WebServices]\nEnableStatusManager=yes\n", "EnableStatusManager='yes' in '"},
      {"[WebServices]\nDefaultSystemAdminThreadTimer=0\n",
       "DefaultSystemAdminThreadTimer='0' is out of range"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    const std::vector<std::string> errors = ErrorLinesAfterLoading(row.file);
    // Handled first because find() must not be given a null pointer.
    if (row.warning == nullptr) {
      EXPECT_TRUE(errors.empty()) << Joined(errors);
      continue;
    }
    // Ends the test on a wrong count, since errors[0] is read next and would not exist in an empty
    // vector.
    ASSERT_EQ(errors.size(), 1u) << Joined(errors);
    EXPECT_NE(errors[0].find(row.warning), std::string::npos) << errors[0];
  }
  // "fast" has no leading digit to read, unlike "20s", so the message must announce the default of
  // 250 as the value in use.
  const std::vector<std::string> fast =
      ErrorLinesAfterLoading("[WebServices]\nDefaultSystemAdminThreadTimer=fast\n");
  ASSERT_EQ(fast.size(), 1u) << Joined(fast);
  EXPECT_NE(fast[0].find("is not a whole number; it reads as 250"), std::string::npos) << fast[0];
}

TEST_F(OptionsTest, ModuleIsSharedByReferenceCount) {
  StatusChain status;
  // Before any init there is neither an instance nor a logger, and the lookup reports -67500.
  EXPECT_EQ(GetOptions(status), nullptr);
  EXPECT_EQ(status.code, -67500);
  EXPECT_EQ(g_logger.Get(), nullptr);

  StatusChain first;
  InitBelmix(first);
  StatusChain second;
  // Takes a second reference, so two releases are needed before the module goes away.
  InitBelmix(second);
  EXPECT_EQ(first.code, 0);
  EXPECT_EQ(second.code, 0);
  StatusChain lookup;
  Options* options = GetOptions(lookup);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->IntValue(kShutdownTimeout), 15000);
  const hj::traceengine::MyTraceLogger* logger = g_logger.Get();
  ASSERT_NE(logger, nullptr);  // even without a trace engine, the logger exists
  EXPECT_EQ(logger->Name(), hj::brx::NString("belmix"));

  ReleaseBelmix();
  // One reference is left, so the lookup must return the same instance and not a newly built one.
  EXPECT_EQ(GetOptions(lookup), options);
  EXPECT_EQ(g_logger.Get(), logger);
  ReleaseBelmix();
  // The same status was still clean after the lookups above, so the -67500 comes from this call.
  EXPECT_EQ(GetOptions(lookup), nullptr);
  EXPECT_EQ(lookup.code, -67500);
  EXPECT_EQ(g_logger.Get(), nullptr);
  ReleaseBelmix();  // one release too many changes nothing
  StatusChain again;
  // Shows that the surplus release left no debt: had the count dropped to -1, this init would
  // merely bring it back to 0.
  InitBelmix(again);
  EXPECT_NE(GetOptions(again), nullptr);
  ReleaseBelmix();
}

TEST_F(OptionsTest, GetOptionsKeepsAnEarlierError) {
  StatusChain init;
  // With the module up, the null result below can come only from the error already in the status.
  InitBelmix(init);
  StatusChain status;
  status.SetError(-7);
  EXPECT_EQ(GetOptions(status), nullptr);
  EXPECT_EQ(status.code, -7);
  ReleaseBelmix();
}

}  // namespace
}  // namespace belmix
