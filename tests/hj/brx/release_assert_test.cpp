// Release asserts as the registry chooses: nothing, a message box (on a thread
// of its own, presented on standard error), or a row of the event log.
#include "hj/brx/release_assert.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "hj/brx/message_box.h"
#include "hj/brx/osdep/executable_path.h"
#include "support/files.h"
#include "support/scratch_directory.h"
#include "support/registry_fixture.h"

namespace hj::brx {
namespace {

using hj::support::RegistryFixture;

// One message box as the presenter received it. The thread id is kept so that a test can compare
// it with its own.
struct Box {
  std::string text;
  std::string caption;
  uint32_t style;
  pid_t thread;
};
// Guards the push in RecordBox, which runs on the box's thread. The tests read g_boxes without it
// straight after a report, which relies on the report returning only once the box has been
// answered.
std::mutex g_boxesLock;
std::vector<Box> g_boxes;

// Takes the presenter's place: it stores the call and answers OK at once, so no report waits for a
// user.
int RecordBox(void* /*owner*/, const char* text, const char* caption, uint32_t style) {
  std::lock_guard<std::mutex> lock(g_boxesLock);
  g_boxes.push_back(Box{text, caption, style, gettid()});
  return kMessageBoxOk;
}

using hj::support::ReadFile;

// Gives each test its own scratch directory and registry, and swaps the presenter, the log state
// and the executable's path, which are shared by the whole process.
class ReleaseAssertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_boxes.clear();
    SetMessageBoxPresenterForTest(&RecordBox);
    ResetReleaseAssertLogForTest();
    osdep::SetExeFullPathForTest(WString(L"/opt/app/srv.2.1"));
  }
  // Undoes SetUp, so that tests outside this fixture see the standard presenter and no made-up
  // executable path.
  void TearDown() override {
    SetMessageBoxPresenterForTest(nullptr);
    ResetReleaseAssertLogForTest();
    osdep::SetExeFullPathForTest(WString());
  }

  // Points the public folder into the scratch directory and puts the given value lines under the
  // BRX Shared key. With an empty string that key is left out altogether, which is the "no key"
  // case.
  void WriteRegistry(const std::string& brxShared) {
    registry_.Write(
        RegistryFixture::Key("Common\\Installer") +
        "HJPUBAPPDATADIR = sz:" + scratch_.Path("public") + "\n" +
        (brxShared.empty() ? "" : RegistryFixture::Key("Common\\BRX Shared") + brxShared));
  }
  // One fixed report; its file, line and message turn up again in the expected box text and log
  // row.
  static void Report() {
    ReportReleaseAssert("pointer != nullptr", "the message", "hj/brx/LoadSharedLibrary", 263);
  }
  // The log's name is the executable's up to its first dot: srv.2.1 gives srv.html.
  std::string LogPath() const { return scratch_.Path("public/BRX/Error Logs/srv.html"); }

  // Must stay declared before registry_, which is constructed from it.
  hj::support::ScratchDirectory scratch_;
  RegistryFixture registry_{scratch_};
};

TEST_F(ReleaseAssertTest, SettingsFromTheRegistry) {
  struct Row {
    const char* name;
    std::string values;
    uint32_t show;
    uint32_t rows;
  };
  // The log size counts only when the setting is 2: with 1, a size of 10 still reads as 1000. A
  // size of 200000 is cut to 99999, and a setting stored as a string is ignored.
  const Row rows[] = {
      {"no key", "", 0, 1000},
      {"message box", "ShowReleaseAsserts = dword:1\nReleaseAssertLogFileSize = dword:10\n", 1,
       1000},
      {"event log", "ShowReleaseAsserts = dword:2\nReleaseAssertLogFileSize = dword:10\n", 2, 10},
      {"event log of the default size", "ShowReleaseAsserts = dword:2\n", 2, 1000},
      {"at most 99999 rows",
       "ShowReleaseAsserts = dword:2\nReleaseAssertLogFileSize = dword:200000\n", 2, 99999},
      {"a value of the wrong type", "ShowReleaseAsserts = sz:2\n", 0, 1000},
      {"an unknown setting", "ShowReleaseAsserts = dword:7\n", 7, 1000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteRegistry(row.values);
    const ReleaseAssertSettings settings = ReadReleaseAssertSettings();
    EXPECT_EQ(settings.show, row.show);
    EXPECT_EQ(settings.logRows, row.rows);
  }
}

TEST_F(ReleaseAssertTest, NothingIsReportedByDefaultOrForAnUnknownSetting) {
  for (const char* values :
       {"", "ShowReleaseAsserts = dword:0\n", "ShowReleaseAsserts = dword:7\n"}) {
    SCOPED_TRACE(values);
    WriteRegistry(values);
    Report();
    EXPECT_TRUE(g_boxes.empty());
    // The log folder must not even be created when nothing is reported.
    EXPECT_FALSE(scratch_.Exists("public/BRX"));
  }
}

TEST_F(ReleaseAssertTest, AMessageBoxOnAThreadOfItsOwn) {
  WriteRegistry("ShowReleaseAsserts = dword:1\n");
  Report();
  ASSERT_EQ(g_boxes.size(), 1u);
  const Box& box = g_boxes[0];
  EXPECT_EQ(box.text,
            "An unexpected condition occurred. Contact Veltrane with this information.\n"
            "    Module: /opt/app/srv.2.1:\n    File: hj/brx/LoadSharedLibrary\n    Line: 263\n\n"
            "    Message: the message\n");
  EXPECT_EQ(box.caption, "Unexpected Program Condition!");
  EXPECT_EQ(box.style, 0x201030u);
  EXPECT_NE(box.thread, gettid());
  EXPECT_FALSE(scratch_.Exists("public/BRX"));
}

TEST_F(ReleaseAssertTest, AMessageBoxTextIsCutAt999Characters) {
  WriteRegistry("ShowReleaseAsserts = dword:1\n");
  const std::string message(2000, 'm');
  ReportReleaseAssert("false", message.c_str(), "file", 1);
  ASSERT_EQ(g_boxes.size(), 1u);
  // The limit covers the whole text, with the module, file and line in front, not the message
  // alone.
  EXPECT_EQ(g_boxes[0].text.size(), 999u);
}

TEST_F(ReleaseAssertTest, TheStandardPresenterWritesToStandardError) {
  // A null presenter brings the standard one back in place of RecordBox.
  SetMessageBoxPresenterForTest(nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxOnOwnThread(nullptr, "the text\n", "the caption", 0x201030), kMessageBoxOk);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "the caption\nthe text\n");
}

TEST_F(ReleaseAssertTest, AnEventLogNamedAfterTheExecutable) {
  WriteRegistry("ShowReleaseAsserts = dword:2\n");
  Report();
  EXPECT_TRUE(g_boxes.empty());
  std::string log = ReadFile(LogPath());
  // The first report already writes the log at full size: a head of 618 bytes, 1000 rows of 685
  // and a tail of 25, 685643 in all.
  ASSERT_EQ(log.size(), 618u + 1000u * 685u + 25u) << "the folder and a log of 1000 rows";
  // The head opens with three lines of 18 characters, each number padded to 10. The first two read
  // 1 after one report and 2 after the next, while the third keeps the row limit.
  EXPECT_EQ(log.substr(0, 54), "<!--1         -->\n<!--1         -->\n<!--1000      -->\n");
  // The first row starts right behind the head. Its fields are padded with blanks, so they can be
  // checked at fixed offsets.
  const std::string row = log.substr(618, 685);
  EXPECT_EQ(row.substr(112, 6), "1000  ");
  EXPECT_EQ(row.substr(127, 24), "hj/brx/LoadSharedLibrary");
  EXPECT_EQ(row.substr(404, 6), "263   ");
  EXPECT_EQ(row.substr(419, 12), "the message ");

  Report();
  log = ReadFile(LogPath());
  EXPECT_EQ(log.substr(0, 54), "<!--2         -->\n<!--2         -->\n<!--1000      -->\n");
}

TEST_F(ReleaseAssertTest, ALogOfZeroRowsHoldsNoEvent) {
  WriteRegistry("ShowReleaseAsserts = dword:2\nReleaseAssertLogFileSize = dword:0\n");
  Report();
  const std::string log = ReadFile(LogPath());
  EXPECT_EQ(log.substr(0, 54), "<!--0         -->\n<!--0         -->\n<!--0         -->\n");
  // Only head and tail remain, 643 bytes, and the report left the numbers in the head at 0.
  EXPECT_EQ(log.size(), 618u + 25u);
}

TEST_F(ReleaseAssertTest, NoLogWithoutAnAbsolutePublicFolder) {
  // The process id keeps this name from matching a folder that another run left in the working
  // directory.
  const std::string relative = "relative-public-" + std::to_string(getpid());
  // Written directly, because WriteRegistry would put the public folder inside the scratch
  // directory.
  registry_.Write(RegistryFixture::Key("Common\\Installer") + "HJPUBAPPDATADIR = sz:" + relative +
                  "\n" + RegistryFixture::Key("Common\\BRX Shared") +
                  "ShowReleaseAsserts = dword:2\n");
  Report();
  EXPECT_FALSE(std::filesystem::exists(relative));
  // Would exist if the log folder had been made in the working directory with the public folder's
  // name dropped.
  EXPECT_FALSE(std::filesystem::exists("BRX"));
}

}  // namespace
}  // namespace hj::brx
