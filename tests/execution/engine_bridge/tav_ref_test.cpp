// Tav references against the stand-in engine: runs refused, failed and
// aborted from another thread, many threads on one application, passwords
// and the checksum property.
#include "execution/engine_bridge/tav_ref.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "execution/engine_bridge/engine_ref_test.h"
#include "execution/engine_bridge/kr_cint_functions.h"

namespace tarvel {
namespace {

using testing::AppPtr;
using testing::EngineWatch;
using testing::TavPtr;

class TavRefTest : public testing::EngineRefTest {};

// Follows one Tav through its block's life: a run is refused before GetParamBlock, works after it,
// and is refused again after ReleaseParamBlock.
TEST_F(TavRefTest, ARunNeedsTheParameterBlock) {
  const std::string path = WriteTav("add.tav",
                                    "Terminal 0 = in a : DBL = 2\nTerminal 1 = out sum : DBL\n"
                                    "Step add sum a 1\n");
  EngineWatch watch(EngineFile("9.0"));
  AppPtr app = OpenApp("9.0");
  I_TavRef* opened = nullptr;
  // The false leaves the parameter block unprepared. Tests that pass true here can run at once
  // without calling GetParamBlock.
  ASSERT_EQ(app->OpenTavRef(path.c_str(), nullptr, 0, false, &opened, nullptr), S_OK);
  TavPtr tav = TavPtr::Adopt(opened);
  uint32_t error = 0;
  EXPECT_FALSE(tav->IsParamBlockReady());
  EXPECT_EQ(tav->Run(&error, 0, 0, false), E_UNEXPECTED);
  EXPECT_EQ(error, 1u);
  // A count of zero shows that the refusal came before the engine was asked to run anything.
  EXPECT_EQ(watch.Stats().runsStarted, 0);

  ASSERT_EQ(tav->GetParamBlock(&error), S_OK);
  EXPECT_TRUE(tav->IsParamBlockReady());
  EXPECT_EQ(tav->Run(&error, 0, 0, false), S_OK);
  double sum = 0;
  void* data = nullptr;
  ASSERT_EQ(tav->GetParam(1, &data, nullptr, nullptr), S_OK);
  // The data pointer leads into the parameter block, so the value is copied out before the block
  // is released. Terminal 0 keeps its default 2 and the step adds 1, giving 3.
  std::memcpy(&sum, data, sizeof sum);
  EXPECT_EQ(sum, 3.0);

  EXPECT_EQ(tav->ReleaseParamBlock(&error), S_OK);
  EXPECT_FALSE(tav->IsParamBlockReady());
  EXPECT_EQ(tav->Run(&error, 0, 0, false), E_UNEXPECTED);
  // Still 1: the run after the release did not reach the engine either.
  EXPECT_EQ(watch.Stats().runsStarted, 1);
}

struct RunRow {
  const char* name;
  const char* body;
  bool skipPreparation;
  HRESULT result;
  uint32_t error;
  // An empty string is found in every text, so rows with "" place no demand on the error text.
  const char* message;  // part of the error text
};

// The last two rows have the same body and differ only in skipPreparation. With preparation the
// run fails with its code 5; without it the code never arises and the run succeeds.
const RunRow kRunRows[] = {
    {"a clean run", "Step sleep 1\n", false, S_OK, 0, ""},
    {"a failing step", "Step fail 9 \"disk on fire\"\n", false, E_UNEXPECTED, 9, "disk on fire"},
    {"a failing preparation", "PrepareResult = 5\n", false, E_UNEXPECTED, 5, ""},
    {"a failing preparation skipped", "PrepareResult = 5\n", true, S_OK, 0, ""},
};

TEST_F(TavRefTest, ARunReportsTheEnginesResult) {
  AppPtr app = OpenApp("9.0");
  for (const RunRow& row : kRunRows) {
    SCOPED_TRACE(row.name);
    const std::string path = WriteTav("run.tav", row.body);
    I_TavRef* opened = nullptr;
    ASSERT_EQ(app->OpenTavRef(path.c_str(), nullptr, 0, true, &opened, nullptr), S_OK);
    TavPtr tav = TavPtr::Adopt(opened);
    // Starts at a value no row expects, so a clean run has to write 0 itself.
    uint32_t error = 99;
    EXPECT_EQ(tav->Run(&error, 0, 0, row.skipPreparation), row.result);
    EXPECT_EQ(error, row.error);
    EXPECT_NE(std::string(tav->GetErrorText()).find(row.message), std::string::npos);
  }
}

TEST_F(TavRefTest, AnAbortFromAnotherThreadEndsARunThatWaitsForIt) {
  const std::string path = WriteTav("wait.tav", "Step wait_abort\n");
  EngineWatch watch(EngineFile("9.0"));
  AppPtr app = OpenApp("9.0");
  I_TavRef* opened = nullptr;
  ASSERT_EQ(app->OpenTavRef(path.c_str(), nullptr, 0, true, &opened, nullptr), S_OK);
  TavPtr tav = TavPtr::Adopt(opened);
  uint32_t error = 0;
  // Run does not return until the abort arrives, so it needs a thread of its own. That thread
  // writes error, which is read here only after get() has returned.
  std::future<HRESULT> run =
      std::async(std::launch::async, [&tav, &error] { return tav->Run(&error, 0, 0, false); });
  // The abort must not be sent before the run has begun, or there would be nothing for it to end.
  ASSERT_TRUE(watch.WaitRunning(1));
  KRRefId id = 0;
  ASSERT_EQ(tav->GetTavRefId(&id), S_OK);
  // Sends the abort straight through the engine's function table with the Tav's reference id,
  // while the other thread is still inside Run on the same object.
  KRCIntFunctions(tav->GetCIntFunctionTable())
      .TavInvokeMethod(id, KR_TAV_METHOD_ABORT, 0, nullptr, nullptr);
  ASSERT_EQ(run.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // An aborted run is reported like a failed one, and only the engine's code tells them apart.
  EXPECT_EQ(run.get(), E_UNEXPECTED);
  EXPECT_EQ(error, static_cast<uint32_t>(KR_ERR_ABORTED));
  EXPECT_EQ(watch.Stats().runsAborted, 1);
}

TEST_F(TavRefTest, ManyThreadsOpenRunAndReleaseTavsOfOneApplication) {
  const std::string path = WriteTav("inc.tav", "Terminal 0 = out n : I32\nStep add n n 1\n");
  EngineWatch watch(EngineFile("9.0"));
  {
    AppPtr app = OpenApp("9.0");
    constexpr int kThreads = 8;
    constexpr int kRounds = 25;
    std::vector<std::future<int>> workers;
    for (int t = 0; t < kThreads; ++t) {
      // Each worker counts its clean rounds and leaves the assertion to the main thread. A failed
      // open or run leaves the count below 25.
      workers.push_back(std::async(std::launch::async, [&app, &path] {
        int clean = 0;
        for (int round = 0; round < kRounds; ++round) {
          I_TavRef* opened = nullptr;
          if (app->OpenTavRef(path.c_str(), nullptr, 0, true, &opened, nullptr) != S_OK) continue;
          TavPtr tav = TavPtr::Adopt(opened);
          // Run is given no place for an error code here. The TavPtr lets go of its Tav at the end
          // of each round, while other threads are still opening theirs.
          clean += tav->Run(nullptr, 0, 0, false) == S_OK ? 1 : 0;
        }
        return clean;
      }));
    }
    // get() also waits for the worker, which uses app and path by reference, so all of them finish
    // before the application goes away.
    for (std::future<int>& worker : workers) EXPECT_EQ(worker.get(), kRounds);
  }
  EXPECT_EQ(watch.Stats().runsStarted, 8 * 25);
  EXPECT_EQ(watch.Stats().liveTavRefs, 0);
  EXPECT_EQ(watch.Stats().liveAppIds, 0);
}

struct OpenRow {
  const char* name;
  const char* password;
  HRESULT result;
  uint32_t error;
};

// The Tav is locked, yet opening it with no password at all succeeds. Only a password that is
// given and does not match is refused.
const OpenRow kOpenRows[] = {
    {"the right password", "abcd", S_OK, 0},
    {"no password", nullptr, S_OK, 0},
    {"a wrong password", "wxyz", E_UNEXPECTED, KR_ERR_PASSWORD},
};

TEST_F(TavRefTest, APasswordGoesToTheEngineAsAHandleAndIsDisposed) {
  const std::string path = WriteTav("locked.tav", "Password = abcd\n");
  EngineWatch watch(EngineFile("9.0"));
  {
    AppPtr app = OpenApp("9.0");
    for (const OpenRow& row : kOpenRows) {
      SCOPED_TRACE(row.name);
      // Starts non-null, so a refused open has to write null itself for the check below to hold.
      I_TavRef* opened = reinterpret_cast<I_TavRef*>(&watch);
      uint32_t error = 99;
      EXPECT_EQ(app->OpenTavRef(path.c_str(), row.password, 0, true, &opened, &error), row.result);
      EXPECT_EQ(error, row.error);
      EXPECT_EQ(opened != nullptr, row.result == S_OK);
      // The temporary owner lets the Tav go at the end of this statement. After a refused open it
      // is handed null.
      TavPtr::Adopt(opened);
    }
  }
  // Two of the three rows supply a password. No handle may remain live, including the one made for
  // the password that was refused.
  EXPECT_EQ(watch.Stats().opensWithPassword, 2);
  EXPECT_EQ(watch.Stats().liveHandles, 0);
  EXPECT_EQ(watch.Stats().liveTavRefs, 0);
}

TEST_F(TavRefTest, AnOpenThatFailsHandsOutNothing) {
  AppPtr app = OpenApp("9.0");
  I_TavRef* opened = nullptr;
  uint32_t error = 0;
  // A missing path or a missing out pointer is an invalid argument, while a path with no file
  // behind it fails with the engine's own code, as checked below.
  EXPECT_EQ(app->OpenTavRef(nullptr, nullptr, 0, true, &opened, &error), E_INVALIDARG);
  EXPECT_EQ(error, 1u);
  EXPECT_EQ(app->OpenTavRef("x.tav", nullptr, 0, true, nullptr, &error), E_INVALIDARG);
  EXPECT_EQ(
      app->OpenTavRef(environment_.Path("missing.tav").c_str(), nullptr, 0, true, &opened, &error),
      E_UNEXPECTED);
  EXPECT_EQ(error, static_cast<uint32_t>(KR_ERR_FILE_NOT_FOUND));
  EXPECT_EQ(opened, nullptr);
}

TEST_F(TavRefTest, TheChecksumPropertyIsAThirtyTwoBitNumber) {
  const std::string body = "Terminal 0 = in a : I32\n";
  const std::string path = WriteTav("sum.tav", body);
  // The checksum covers the whole file, so the body is framed here by the same first and last
  // lines that WriteTav puts around it.
  const std::string bytes = "KRTAV 1\n" + body + "End\n";
  AppPtr app = OpenApp("9.0");
  I_TavRef* opened = nullptr;
  ASSERT_EQ(app->OpenTavRef(path.c_str(), nullptr, 0, false, &opened, nullptr), S_OK);
  TavPtr tav = TavPtr::Adopt(opened);
  // Starting from zero keeps the upper half clear, so the full 64-bit value can be compared with
  // the CRC.
  uint64_t checksum = 0;  // the engine writes the low 4 bytes only
  uint32_t error = 99;
  ASSERT_EQ(tav->GetPropertyHandle(KR_TAV_PROP_CHECKSUM, &checksum, &error), S_OK);
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(checksum, crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
  // A property number the Tav does not know fails with error 1.
  EXPECT_EQ(tav->GetPropertyHandle(12345, &checksum, &error), E_UNEXPECTED);
  EXPECT_EQ(error, 1u);
}

}  // namespace
}  // namespace tarvel
