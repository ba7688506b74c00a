// The trace-engine stand-in on its own: the interface export, the message
// pool, the output file and the test controls.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hj/brx/get_interface_call.h"
#include "support/files.h"
#include "support/scratch_directory.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/status_codes.h"
#include "hj_traceengine/i_trace_engine.h"
#include "support/trace_engine_probe.h"

namespace hj::traceengine {
namespace {

using hj::support::TraceEngineFolder;
using hj::support::TraceEngineProbe;

// 2024-01-02 03:04:05 UTC in seconds since 1904.
constexpr int64_t kKnownSeconds = 1704164645LL + 2082844800LL;

using hj::support::ReadFile;

// Each test starts from a fresh scratch directory, a pool of 64 messages and the normal object
// kind. SetUp resets these through the probe because the engine library keeps its settings outside
// the fixture, then takes one engine reference that TearDown gives back.
class TraceEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    probe_.Configure(scratch_.Path(), scratch_.Path("engine.log"), false);
    probe_.SetPoolSize(64);
    probe_.SetWrongKind(false);
    ITraceEngine* engine = Acquire();
    ASSERT_NE(engine, nullptr);
    engine_ = engine;
  }
  void TearDown() override {
    if (engine_ != nullptr) engine_->Release();
  }

  // The export's result as the system's interface call sees it.
  hj::brx::IRefCounted* CallExport(uint32_t version, hj::brx::StatusChain& status) {
    auto* entry =
        probe_.Find<hj::brx::IRefCounted*(uint32_t, hj::brx::StatusChain*)>("GetInterface");
    return entry != nullptr ? entry(version, &status) : nullptr;
  }
  ITraceEngine* Acquire() {
    hj::brx::StatusChain status;
    // The cast gives null both when the export fails and when it returns an object of another
    // kind, so one null check covers both.
    return dynamic_cast<ITraceEngine*>(CallExport(0, status));
  }

  void Post(const char* text, size_t bytes, int64_t seconds = kKnownSeconds,
            uint64_t fraction = 0) {
    TraceMessage* message = engine_->GetFreeTraceMessage();
    ASSERT_NE(message, nullptr);
    // Copies exactly the given bytes and adds no zero, so the caller decides whether the text is
    // terminated. The bytes must fit the message's text area.
    std::memcpy(message->text, text, bytes);
    message->used = static_cast<int32_t>(bytes);
    message->timeSeconds = seconds;
    message->timeFraction = fraction;
    engine_->PostTraceMessage(message);
  }

  hj::support::ScratchDirectory scratch_;
  TraceEngineProbe probe_;
  ITraceEngine* engine_ = nullptr;
};

TEST_F(TraceEngineTest, InterfaceVersionZeroOnly) {
  hj::brx::StatusChain status;
  // Set to a failure first, so that the 0 expected after the successful call proves the export
  // wrote it.
  status.code = hj::brx::kStatusFail;
  EXPECT_EQ(CallExport(1, status), nullptr);
  EXPECT_TRUE(status.IsError());

  // The fixture already holds a reference, so the test compares against the count before the call
  // and not against a fixed number.
  const uint32_t before = probe_.References();
  status.code = hj::brx::kStatusFail;
  hj::brx::IRefCounted* engine = CallExport(0, status);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(probe_.References(), before + 1) << "the caller owns one reference";
  engine->Release();
  EXPECT_EQ(probe_.References(), before);
}

TEST_F(TraceEngineTest, WrongKindIsAnotherObject) {
  // The export still succeeds in this mode; only the cast to ITraceEngine tells the caller that
  // the object is unusable.
  probe_.SetWrongKind(true);
  hj::brx::StatusChain status;
  hj::brx::IRefCounted* object = CallExport(0, status);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(dynamic_cast<ITraceEngine*>(object), nullptr);
  object->Release();
}

TEST_F(TraceEngineTest, PostedLinesGoToTheFileWithTheirTime) {
  // The fraction counts in units of 2^-64 seconds, so 2^63 is half a second and prints as .500.
  // The length includes the closing zero, which must not appear in the recorded line.
  Post("first line", std::strlen("first line") + 1, kKnownSeconds, uint64_t{1} << 63);
  Post("cut line", std::strlen("cut line"));  // a line cut to its room has no zero
  // The lowest possible seconds value stands for a message without a time and prints as zeros in
  // every field.
  Post("no time", std::strlen("no time"), INT64_MIN);
  EXPECT_EQ(probe_.Lines(), (std::vector<std::string>{"first line", "cut line", "no time"}));
  EXPECT_EQ(ReadFile(scratch_.Path("engine.log")),
            "2024-01-02 03:04:05.500 first line\n2024-01-02 03:04:05.000 cut line\n"
            "0000-00-00 00:00:00.000 no time\n");
}

TEST_F(TraceEngineTest, UsedOutsideTheTextAreaIsClamped) {
  struct Row {
    const char* name;
    int32_t used;
    size_t expectedLength;
  };
  // The text area holds 512 bytes, so a count of 900 is cut to 512, a count of -5 gives an empty
  // line and 512 itself passes unchanged.
  const Row rows[] = {{"negative", -5, 0}, {"full", 512, 512}, {"beyond", 900, 512}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Configuring again in each row starts a new list of lines, which the check for exactly one
    // line depends on.
    probe_.Configure(scratch_.Path(), "", false);
    TraceMessage* message = engine_->GetFreeTraceMessage();
    ASSERT_NE(message, nullptr);
    std::memset(message->text, 'x', sizeof message->text);
    message->used = row.used;
    engine_->PostTraceMessage(message);
    ASSERT_EQ(probe_.Lines().size(), 1u);
    EXPECT_EQ(probe_.Lines()[0].size(), row.expectedLength);
  }
}

TEST_F(TraceEngineTest, PoolLendsAtMostItsSize) {
  probe_.SetPoolSize(2);
  TraceMessage* a = engine_->GetFreeTraceMessage();
  TraceMessage* b = engine_->GetFreeTraceMessage();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(engine_->GetFreeTraceMessage(), nullptr);
  // Posting returns the message to the pool, so with a size of 2 and b still lent, the next
  // request succeeds again.
  engine_->PostTraceMessage(a);
  TraceMessage* c = engine_->GetFreeTraceMessage();
  ASSERT_NE(c, nullptr);
  // Message a was the one given back, so its old count must not leak into the next loan.
  EXPECT_EQ(c->used, 0) << "a lent message starts empty";
  engine_->PostTraceMessage(b);
  engine_->PostTraceMessage(c);

  probe_.SetPoolSize(0);
  EXPECT_EQ(engine_->GetFreeTraceMessage(), nullptr);
  engine_->ReportNoFreeMessage();
  // The failed request just above did not add to the count; the caller has to report the loss
  // itself.
  EXPECT_EQ(probe_.Dropped(), 1u);
}

TEST_F(TraceEngineTest, PresetUsedFillsTheNextMessageOnly) {
  probe_.PresetUsed(500);
  TraceMessage* preset = engine_->GetFreeTraceMessage();
  TraceMessage* plain = engine_->GetFreeTraceMessage();
  ASSERT_NE(preset, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(preset->used, 500);
  // The preset also fills the text with 500 dots, so a caller finds both the count and matching
  // content already there.
  EXPECT_EQ(std::string(preset->text, 500), std::string(500, '.'));
  // The preset applies to one loan; the second message, taken before the first is posted, is empty
  // as usual.
  EXPECT_EQ(plain->used, 0);
  engine_->PostTraceMessage(preset);
  engine_->PostTraceMessage(plain);
}

TEST_F(TraceEngineTest, ConfigurationDirectoryCanBeMeasuredFirst) {
  const std::string folder = scratch_.Path();
  // With no buffer the call only returns the length, without the closing zero, so callers must add
  // 1 for the buffer they allocate.
  EXPECT_EQ(engine_->GetConfigurationDirectory(nullptr, 0), folder.size());
  std::vector<char> whole(folder.size() + 1, '#');
  engine_->GetConfigurationDirectory(whole.data(), static_cast<uint32_t>(whole.size()));
  EXPECT_EQ(std::string(whole.data()), folder);
  // Four bytes hold three characters and the closing zero. The '#' filling would remain visible if
  // the zero were not written.
  char small[4] = {'#', '#', '#', '#'};
  engine_->GetConfigurationDirectory(small, sizeof small);
  EXPECT_EQ(std::string(small), folder.substr(0, 3));
}

TEST_F(TraceEngineTest, DefaultsAreTheLibraryFolder) {
  auto* configure =
      probe_.Find<decltype(TraceEngineConfigureForTest)>("TraceEngineConfigureForTest");
  ASSERT_NE(configure, nullptr);
  // A null directory selects the folder of the library itself, and the last argument switches the
  // tag names on.
  configure(nullptr, "", true);
  std::vector<char> folder(engine_->GetConfigurationDirectory(nullptr, 0) + 1);
  engine_->GetConfigurationDirectory(folder.data(), static_cast<uint32_t>(folder.size()));
  EXPECT_EQ(std::string(folder.data()), TraceEngineFolder());
  EXPECT_TRUE(engine_->ShowTagNames());
}

TEST_F(TraceEngineTest, ConcurrentPostsStayWhole) {
  constexpr int kThreads = 4;
  constexpr int kLinesPerThread = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      // Each text is 8 characters of "thread N" plus 300 fill letters, 308 bytes in all, well
      // inside the text area. The letter encodes the thread, so mixed records can be recognised.
      const std::string text =
          "thread " + std::to_string(t) + std::string(300, static_cast<char>('a' + t));
      for (int i = 0; i < kLinesPerThread; ++i) {
        TraceMessage* message = engine_->GetFreeTraceMessage();
        // Four threads hold at most four of the 64 messages at once, so this should not happen; if
        // it did, the missing line would fail the final count.
        if (message == nullptr) continue;
        std::memcpy(message->text, text.data(), text.size());
        message->used = static_cast<int32_t>(text.size());
        engine_->PostTraceMessage(message);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::istringstream file(ReadFile(scratch_.Path("engine.log")));
  std::string record;
  int records = 0;
  while (std::getline(file, record)) {
    ++records;
    ASSERT_GT(record.size(), 24u);
    // The time takes 23 characters, as in "2024-01-02 03:04:05.500", and one space follows, so the
    // text starts at 24.
    const std::string text = record.substr(24);
    // The last letter gives back the thread number: 'c' minus 'a' is 2, so the whole record must
    // be "thread 2" followed by 300 times 'c'.
    const char fill = text[text.size() - 1];
    EXPECT_EQ(text, "thread " + std::to_string(fill - 'a') + std::string(300, fill));
  }
  EXPECT_EQ(records, kThreads * kLinesPerThread);
}

}  // namespace
}  // namespace hj::traceengine
