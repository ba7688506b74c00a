// The trace logger with the trace-engine stand-in installed: the registry
// names the stand-in's build folder as the engine's install folder.
#include "traceengine/my_trace_logger.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "hj/brx/message_box.h"
#include "support/scratch_directory.h"
#include "support/trace_engine_probe.h"
#include "support/registry_fixture.h"

namespace hj::traceengine {
namespace {

using hj::support::RegistryFixture;
using hj::support::TraceEngineFolder;
using hj::support::TraceEngineProbe;

// Thread id as upper-case hex without prefix or padding, so id 4660 gives "1234". It names the
// calling thread, so an expected line must be built on the thread that traced it.
std::string ThreadText() {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(gettid()));
  return text;
}

class MyTraceLoggerTest : public ::testing::Test {
 protected:
  // Registry and config folder are in place before a test body constructs its logger. A test that
  // needs another registry calls Write again, which replaces this text as a whole.
  void SetUp() override {
    registry_.Write(RegistryFixture::Key("TraceEngine") + "installDir = sz:" + TraceEngineFolder() +
                    "\n");
    scratch_.MakeDirectory("config");
    ConfigureEngine(false);
  }

  // Puts the engine's settings back to a known state: 64 messages in the pool and objects of the
  // right kind. The settings live in the loaded library, not in a logger, so a call also affects
  // loggers that already exist.
  void ConfigureEngine(bool showTagNames) {
    probe_.Configure(scratch_.Path("config"), "", showTagNames);
    probe_.SetPoolSize(64);
    probe_.SetWrongKind(false);
  }
  // The file name is the logger's name plus ".cfg", so both must match. Call it before
  // constructing the logger.
  void WriteConfig(const std::string& logger, const std::string& text) {
    scratch_.WriteFile("config/" + logger + ".cfg", text);
  }
  std::vector<std::string> Lines() const { return probe_.Lines(); }

  // registry_ is built from scratch_ and so must be declared after it. probe_ holds the library
  // open for the whole test, which lets kept lines be read after a logger is gone.
  hj::support::ScratchDirectory scratch_;
  RegistryFixture registry_{scratch_};
  TraceEngineProbe probe_;
};

TEST_F(MyTraceLoggerTest, NullLoggerDoesNothing) {
  const MyTraceLogger* none = nullptr;
  // 255 and 256 lie on both sides of the last tag id.
  for (uint32_t tag : {0u, 1u, 255u, 256u, 4096u}) EXPECT_FALSE(IsEnabled(none, tag));
  Trace(none, 0, "A::b", "text %d", 1);
  TraceError(none, "A::b", "text %d", 1);
  HJ_TRACE(none, 0, "A::b", "%s", "never evaluated");
  {
    FunctionTraceScope scope(none, 0, "A::b");
    EXPECT_FALSE(scope.IsEnabled());
    scope.Detail("x");
    scope.Error("x");
  }
  EXPECT_TRUE(Lines().empty());
}

TEST_F(MyTraceLoggerTest, WithoutConfigurationOnlyErrorLinesAreWritten) {
  const MyTraceLogger logger("quiet");
  EXPECT_TRUE(logger.IsInitialized());
  // The loop runs past 255 so that ids outside the tag table are asked for too.
  for (uint32_t tag = 0; tag < 300; ++tag) EXPECT_FALSE(IsEnabled(&logger, tag));
  Trace(&logger, 0, "A::b", "filtered");
  // Errors take no tag, so they are written even though no tag is on.
  TraceError(&logger, "Quiet::Run", "failed with %d", -67004);
  EXPECT_EQ(Lines(),
            std::vector<std::string>{"t=" + ThreadText() +
                                     " | ERROR | quiet | Quiet::Run | failed with -67004"});
}

TEST_F(MyTraceLoggerTest, TagsFollowTheConfigurationFile) {
  // The three-field Output_File line must leave tag 0 on. Seven is first off for want of a third
  // field, then switched on by the later line. Ids 300 and -1 lie outside 0 to 255 and change
  // nothing.
  WriteConfig("tarvel",
              "Main : 0 : yes\nOutput_File : 0 : out.log\nSeven : 7\nSeven : 7 : yes\n"
              "Off : 8 : no\nBig : 300 : yes\nMinus : -1 : yes\n");
  const MyTraceLogger logger("tarvel");
  struct Row {
    uint32_t tag;
    bool enabled;
  };
  // 255 must stay off: -1 cut to eight bits would be 255, so a wrapped id would show up here.
  for (const Row& row : {Row{0, true}, Row{7, true}, Row{8, false}, Row{1, false}, Row{255, false},
                         Row{256, false}, Row{300, false}}) {
    SCOPED_TRACE(row.tag);
    EXPECT_EQ(IsEnabled(&logger, row.tag), row.enabled);
  }
  Trace(&logger, 0, "ServiceManager::Init", "loaded %u services", 3u);
  Trace(&logger, 8, "ServiceManager::Init", "switched off");
  TraceError(&logger, "ServiceManager::Init", "error %s", "text");
  const std::string t = "t=" + ThreadText();
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         t + " | tarvel | ServiceManager::Init | loaded 3 services",
                         t + " | ERROR | tarvel | ServiceManager::Init | error text"}));
}

TEST_F(MyTraceLoggerTest, TagNamesWhenTheEngineShowsThem) {
  ConfigureEngine(true);
  // The name of 130 characters is too long to be kept and becomes empty, but tag 5 is still
  // switched on. Its line therefore has an empty name column, seen as two blanks between the bars.
  WriteConfig("belmix", "Router : 4 : yes\n" + std::string(130, 'N') + " : 5 : yes\n");
  const MyTraceLogger logger("belmix");
  Trace(&logger, 4, "Router::Match", "In");
  Trace(&logger, 5, "Long::Name", "In");
  TraceError(&logger, "Router::Match", "no tag name here");
  const std::string t = "t=" + ThreadText();
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{t + " | belmix | Router | Router::Match | In",
                                      t + " | belmix |  | Long::Name | In",
                                      t + " | ERROR | belmix | Router::Match | no tag name here"}));
}

// The limit covers the whole line, prefix included. With thread id "1234" the prefix "t=1234 | cut
// | Cut::Me | " takes 25 characters, which leaves 486 of the 600 z.
TEST_F(MyTraceLoggerTest, LongTextsAreCutAt511Characters) {
  WriteConfig("cut", "All : 1 : yes\n");
  const MyTraceLogger logger("cut");
  const std::string text(600, 'z');
  Trace(&logger, 1, "Cut::Me", "%s", text.c_str());
  TraceError(&logger, "Cut::Me", "%s", text.c_str());
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.size(), 511u);
    EXPECT_EQ(line.back(), 'z');
  }
  // The prefix holds no z of its own, so the first z marks where the message text starts.
  EXPECT_EQ(lines[0].substr(0, lines[0].find('z')), "t=" + ThreadText() + " | cut | Cut::Me | ");
}

TEST_F(MyTraceLoggerTest, AMessageReceivesOnlyTheRoomLeftInIt) {
  WriteConfig("room", "All : 1 : yes\n");
  const MyTraceLogger logger("room");
  struct Row {
    const char* name;
    int32_t used;
    std::string expected;
  };
  const std::string line = "t=" + ThreadText() + " | room | R::m | In";
  // The text area holds 512 bytes. With 500 used, 12 remain and take the first 12 characters of
  // the line. At 512 or 700 nothing is added, and a negative count must not lead to a write ahead
  // of the area.
  const Row rows[] = {
      {"500 bytes already there", 500, std::string(500, '.') + line.substr(0, 12)},
      {"a full message", 512, std::string(512, '.')},
      {"a count beyond the text area", 700, std::string(512, '.')},
      {"a negative count", -3, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row expects exactly one line, so the line of the row before must be gone. The preset
    // follows the reset, and the one logger serves all rows.
    ConfigureEngine(false);
    probe_.PresetUsed(row.used);
    Trace(&logger, 1, "R::m", "In");
    EXPECT_EQ(Lines(), std::vector<std::string>{row.expected});
  }
}

TEST_F(MyTraceLoggerTest, NoFreeMessageDropsTheLine) {
  WriteConfig("busy", "All : 1 : yes\n");
  const MyTraceLogger logger("busy");
  // The pool is emptied after the logger is constructed, so the logger itself is intact and only
  // its requests for a message fail. Errors get no reserve: both calls count as dropped.
  probe_.SetPoolSize(0);
  Trace(&logger, 1, "B::c", "dropped");
  TraceError(&logger, "B::c", "dropped too");
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(probe_.Dropped(), 2u);
}

TEST_F(MyTraceLoggerTest, ScopeWritesInAndOneOut) {
  WriteConfig("scope", "Tav : 3 : yes\nQuiet : 4 : no\n");
  const MyTraceLogger logger("scope");
  int evaluated = 0;
  auto count = [&evaluated] { return ++evaluated; };
  {
    FunctionTraceScope scope(&logger, 3, "TavInfo::removeTailTerminal");
    // count() runs once here, for the enabled tag. The two calls under tag 4 must skip it, which
    // works only because the macros test the tag before evaluating their arguments.
    HJ_TRACE_DETAIL(scope, "detail %d", count());
    scope.Error("error %d", 2);
  }
  {
    FunctionTraceScope quiet(&logger, 4, "Quiet::op");
    HJ_TRACE_DETAIL(quiet, "detail %d", count());
    HJ_TRACE(&logger, 4, "Quiet::op", "detail %d", count());
  }
  EXPECT_EQ(evaluated, 1) << "arguments of switched-off lines are not evaluated";
  // The scope's destructor writes Out while the exception unwinds, and the exception still reaches
  // the caller.
  EXPECT_THROW(
      {
        FunctionTraceScope scope(&logger, 3, "Tav::Throw");
        throw std::runtime_error("leaves the scope");
      },
      std::runtime_error);
  // This prefix does not fit the error line, where the ERROR column stands between thread id and
  // logger name.
  const std::string t = "t=" + ThreadText() + " | scope | ";
  EXPECT_EQ(
      Lines(),
      (std::vector<std::string>{
          t + "TavInfo::removeTailTerminal | In", t + "TavInfo::removeTailTerminal | detail 1",
          "t=" + ThreadText() + " | ERROR | scope | TavInfo::removeTailTerminal | error 2",
          t + "TavInfo::removeTailTerminal | Out", t + "Tav::Throw | In", t + "Tav::Throw | Out"}));
}

TEST_F(MyTraceLoggerTest, ThreadsTraceWholeLinesWithTheirOwnIds) {
  WriteConfig("threads", "All : 1 : yes\n");
  const MyTraceLogger logger("threads");
  constexpr int kLinesPerThread = 300;
  std::string ids[2];
  // Each thread fills its own element of ids, and the main thread reads them only after both
  // joins, so no lock is needed.
  auto work = [&logger](std::string* id) {
    *id = ThreadText();
    for (int i = 0; i < kLinesPerThread; ++i)
      Trace(&logger, 1, "T::run", "line %d of %s", i, id->c_str());
  };
  std::thread first(work, &ids[0]);
  std::thread second(work, &ids[1]);
  first.join();
  second.join();
  ASSERT_NE(ids[0], ids[1]);
  const std::vector<std::string> lines = Lines();
  EXPECT_EQ(lines.size(), 2u * kLinesPerThread);
  for (const std::string& line : lines) {
    // For "t=1A2B | threads | ..." the first blank is at 6, so substr(2, 4) gives "1A2B". The last
    // word of the message is the id the thread passed itself, so mixed lines would show two
    // different ids.
    const std::string id = line.substr(2, line.find(' ') - 2);
    EXPECT_TRUE(id == ids[0] || id == ids[1]) << line;
    EXPECT_EQ(line.substr(line.rfind(' ') + 1), id) << "a line names its own thread";
  }
}

TEST_F(MyTraceLoggerTest, TheLoggerReleasesItsEngine) {
  // Only the difference counts, as the library may already hold references. Each logger adds one
  // and gives it back when destroyed.
  const uint32_t before = probe_.References();
  {
    const MyTraceLogger first("one");
    const MyTraceLogger second("two");
    EXPECT_EQ(probe_.References(), before + 2);
  }
  EXPECT_EQ(probe_.References(), before);
}

TEST_F(MyTraceLoggerTest, SharedFolderWhenTheRegistryNamesNoInstallFolder) {
  scratch_.MakeDirectory("shared/TraceEngine");
  scratch_.MakeLink(hj::support::TraceEnginePath(), "shared/TraceEngine/hj_traceengine.so");
  registry_.Write(RegistryFixture::Key("Common\\Installer") +
                  "HJSHAREDDIR64 = sz:" + scratch_.Path("shared") + "\n");
  const MyTraceLogger logger("viashared");
  EXPECT_TRUE(logger.IsInitialized());
}

TEST_F(MyTraceLoggerTest, ModuleLoggerIsNullUntilCreatedAndAfterDestroyed) {
  ModuleLogger module;
  EXPECT_EQ(module.Get(), nullptr);
  module.Create("module");
  ASSERT_NE(module.Get(), nullptr);
  EXPECT_TRUE(module.Get()->IsInitialized());
  EXPECT_EQ(std::string(module.Get()->Name().c_str()), "module");
  module.Destroy();
  EXPECT_EQ(module.Get(), nullptr);
  // Get() returns null again, so this call takes the null-logger path and leaves no line.
  TraceError(module.Get(), "M::n", "after destruction");
  EXPECT_TRUE(Lines().empty());
}

// A presenter that records the boxes shown.
std::vector<std::string> g_boxes;
// The presenter is a plain function pointer and cannot capture, hence the global list. Caption and
// text are joined into one string for searching.
int RecordBox(void* /*owner*/, const char* text, const char* caption, uint32_t /*style*/) {
  g_boxes.push_back(std::string(caption) + "\n" + text);
  return hj::brx::kMessageBoxOk;
}

TEST_F(MyTraceLoggerTest, AnObjectOfAnotherKindIsReportedAndNotUsed) {
  // installDir is repeated because this file replaces the one from SetUp; without it the engine
  // would not be found there.
  registry_.Write(RegistryFixture::Key("TraceEngine") + "installDir = sz:" + TraceEngineFolder() +
                  "\n" + RegistryFixture::Key("Common\\BRX Shared") +
                  "ShowReleaseAsserts = dword:1\n");
  g_boxes.clear();
  hj::brx::SetMessageBoxPresenterForTest(&RecordBox);
  // Must precede the logger, which asks for its engine object while being constructed.
  probe_.SetWrongKind(true);
  {
    const MyTraceLogger logger("wrongkind");
    EXPECT_FALSE(logger.IsInitialized());
    TraceError(&logger, "W::k", "not written");
  }
  // Both settings outlive the logger, so they are undone before the checks; a failing ASSERT then
  // cannot leave the recorder installed for later tests.
  probe_.SetWrongKind(false);
  hj::brx::SetMessageBoxPresenterForTest(nullptr);
  EXPECT_TRUE(Lines().empty());
  ASSERT_EQ(g_boxes.size(), 1u);
  // File, line and message are compared as literal text, so a change to what the assert reports
  // has to be made here as well.
  EXPECT_NE(g_boxes[0].find("File: hj/brx/LoadSharedLibrary\n    Line: 263\n"), std::string::npos);
  EXPECT_NE(g_boxes[0].find("Message: if getInterfaceFunc() succeeds, the returned pointer should "
                            "be castable to the desired interface\n"),
            std::string::npos);
}

}  // namespace
}  // namespace hj::traceengine
