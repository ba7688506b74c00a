// Running Tavs: the built-in steps, failures, aborts from another thread,
// the Stop input, and many threads running one Tav at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/engine/engine_copy.h"
#include "platform/engine/engine_values.h"

namespace {

using Clock = std::chrono::steady_clock;

// One small Tav and the value its terminal 0 must hold after a single run.
struct StepRow {
  const char* name;
  // Some rows give terminal 0 a starting value such as 5 or "old", so that a step that does
  // nothing cannot pass.
  std::string body;  // terminals and steps; the result is terminal 0
  TestValue expected;
};

// Results are fitted to the type of the target: 200 + 100 is 300 but a U8 holds 255, -7 / 2 drops
// the fraction to give -3, and 1 / 0 in an I32 gives its largest value. The 64-bit row uses 2^53 +
// 1, which a double cannot hold, so arithmetic done in doubles would miss the expected sum.
// Clusters with named fields are matched by name, not position: {"/t/1", "a", 5} copied to (size,
// name) gives {5, "a"} and drops the path.
const StepRow kStepRows[] = {
    {"add", "Terminal 0 = out r : DBL\nTerminal 1 = in a : DBL = 1.5\nStep add r a 2\n", Num(3.5)},
    {"sub", "Terminal 0 = out r : I32\nStep sub r 2 9\n", Num(-7)},
    {"mul", "Terminal 0 = out r : SGL\nStep mul r 0.5 0.25\n", Num(0.125)},
    {"integer division truncates", "Terminal 0 = out r : I32\nStep div r -7 2\n", Num(-3)},
    {"division by zero saturates", "Terminal 0 = out r : I32\nStep div r 1 0\n", Num(2147483647)},
    {"overflow saturates", "Terminal 0 = out r : U8\nStep add r 200 100\n", Num(255)},
    {"64-bit stays exact",
     "Terminal 0 = out r : I64\nTerminal 1 = in a : I64 = 9007199254740993\n"
     "Step add r a 1\n",
     Num(9007199254740994.0L)},
    {"concat",
     "Terminal 0 = out r : String\nTerminal 1 = in n : String = \"Ann\"\n"
     "Step concat r \"Hello, \" n \"!\"\n",
     Text("Hello, Ann!")},
    {"number to text",
     "Terminal 0 = out r : String\nTerminal 1 = in a : DBL = 0.1\nStep copy r a\n", Text("0.1")},
    {"integer to text",
     "Terminal 0 = out r : String\nTerminal 1 = in a : I16 = -5\nStep copy r a\n", Text("-5")},
    {"text to number",
     "Terminal 0 = out r : I32\nTerminal 1 = in s : String = \"42abc\"\n"
     "Step copy r s\n",
     Num(42)},
    {"text that is no number",
     "Terminal 0 = out r : DBL = 5\nTerminal 1 = in s : String = \"x\"\n"
     "Step copy r s\n",
     Num(0)},
    {"text to path",
     "Terminal 0 = out r : Path\nTerminal 1 = in s : String = \"/a/b\"\nStep copy r s\n",
     Text("/a/b")},
    {"set an array", "Terminal 0 = out r : I16[,]\nStep set r [[1], [2]]\n",
     Array({2, 1}, {Num(1), Num(2)})},
    {"set twice replaces",
     "Terminal 0 = out r : String[] = [\"old\"]\nStep set r [\"a\", \"b\"]\n"
     "Step set r [\"c\"]\n",
     Array({1}, {Text("c")})},
    {"copy a cluster",
     "Terminal 0 = out r : Cluster(I32, String)\n"
     "Terminal 1 = in c : Cluster(I32, String) = {3, \"z\"}\nStep copy r c\n",
     Cluster({Num(3), Text("z")})},
    {"copy some fields of a cluster, by name",
     "Terminal 0 = out r : Cluster(size: U32, name: String)\n"
     "Terminal 1 = in c : Cluster(path: String, name: String, size: U32) = {\"/t/1\", \"a\", 5}\n"
     "Step copy r c\n",
     Cluster({Num(5), Text("a")})},
    {"copy some fields of an array of clusters",
     "Terminal 0 = out r : Cluster(name: String, size: U32)[] = [{\"old\", 1}]\n"
     "Terminal 1 = in c : Cluster(path: String, name: String, size: U32)[] = "
     "[{\"/t/1\", \"a\", 5}, {\"/t/2\", \"b\", 6}]\n"
     "Step copy r c\n",
     Array({2}, {Cluster({Text("a"), Num(5)}), Cluster({Text("b"), Num(6)})})},
    {"copy an empty array of clusters by name",
     "Terminal 0 = out r : Cluster(name: String)[] = [{\"old\"}]\n"
     "Terminal 1 = in c : Cluster(path: String, name: String)[]\n"
     "Step copy r c\n",
     Array({0}, {})},
    {"sleep then go on", "Terminal 0 = out r : I32\nStep sleep 1\nStep set r 9\n", Num(9)},
};

// Runs the rows in one engine under one application, writing the same file anew for each row
// before it is opened.
TEST(EngineRun, Steps) {
  EngineCopy engine;
  const KRCIntTable* table = engine.Table();
  const EngineValues values(table);
  const KRRefId app = engine.OpenApp();
  for (const StepRow& row : kStepRows) {
    SCOPED_TRACE(row.name);
    OpenedTav tav = engine.OpenTav(app, engine.WriteFile("s.tav", TavText(row.body)));
    // Ends the test at the first Tav that does not open, since its block must not be read.
    ASSERT_EQ(tav.status, KR_OK) << tav.error;
    char error[KR_ERROR_TEXT_SIZE] = {};
    ASSERT_EQ(table->tavRun(tav.id, 0, 0, error), KR_OK) << error;
    // The type descriptor of position 0 tells Read how to interpret the untyped data.
    EXPECT_EQ(values.Read(table->getParamTypeDesc(tav.desc, 0), tav.block[0].data, row.expected),
              row.expected);
    table->closeTavRef(&tav.id);
  }
  // The application is still open here, so closing each Tav reference must by itself have freed
  // the strings, arrays and paths in its terminals.
  EXPECT_EQ(engine.Stats().liveHandles, 0);
  EXPECT_EQ(engine.Stats().livePaths, 0);
}

// The terminal is both operand and result and starts at 0, so three runs give 1, 2, 3. A reset
// between runs would leave 1. The block pointer from the open is read after all the runs, so it
// has to stay valid across them.
TEST(EngineRun, ValuesPersistBetweenRunsOfOneReference) {
  EngineCopy engine;
  const KRCIntTable* table = engine.Table();
  OpenedTav tav = engine.OpenTav(
      engine.OpenApp(),
      engine.WriteFile("c.tav", TavText("Terminal 0 = out n : I32\nStep add n n 1\n")));
  for (int run = 0; run < 3; ++run) ASSERT_EQ(table->tavRun(tav.id, 0, 0, nullptr), KR_OK);
  EXPECT_EQ(*static_cast<int32_t*>(tav.block[0].data), 3);
  EXPECT_EQ(table->tavGetNumProperty(tav.id, KR_TAV_NUM_PROP_RUNS), 3);
  table->closeTavRef(&tav.id);
}

// The code in the step comes back unchanged as the status of the run, negative or positive. With a
// text the step supplies the message; without one the engine names the line that failed.
TEST(EngineRun, FailStepEndsTheRunWithItsCode) {
  EngineCopy engine;
  const KRCIntTable* table = engine.Table();
  const KRRefId app = engine.OpenApp();
  OpenedTav tav = engine.OpenTav(
      app,
      engine.WriteFile("f.tav", TavText("Terminal 0 = out r : I32\nStep fail -5001 \"disk full\"\n"
                                        "Step set r 1\n")));
  char error[KR_ERROR_TEXT_SIZE] = {};
  EXPECT_EQ(table->tavRun(tav.id, 0, 0, error), -5001);
  EXPECT_STREQ(error, "disk full");
  EXPECT_EQ(*static_cast<int32_t*>(tav.block[0].data), 0);  // later steps did not run
  OpenedTav bare =
      engine.OpenTav(app, engine.WriteFile("g.tav", TavText("Name = G\nStep fail 3\n")));
  EXPECT_EQ(table->tavRun(bare.id, 0, 0, error), 3);
  EXPECT_NE(std::string(error).find("line 3"), std::string::npos) << error;
  table->closeTavRef(&tav.id);
  table->closeTavRef(&bare.id);
}

// This test program carries no runtime, so the request API is not there to call.
TEST(EngineRun, RequestStepWithoutTheRuntimeEndsTheRun) {
  EngineCopy engine;
  const KRCIntTable* table = engine.Table();
  const KRRefId app = engine.OpenApp();
  OpenedTav tav = engine.OpenTav(
      app,
      engine.WriteFile("r.tav",
                       TavText("Terminal 0 = out status : I32 = 5\nTerminal 1 = out user : String\n"
                               "Step request status ReadFormData 1 \"user\" user\n")));
  // Opening must succeed even though the step cannot: the lack of the request API comes out only
  // when the step runs.
  ASSERT_NE(tav.id, 0u) << tav.error;
  char error[KR_ERROR_TEXT_SIZE] = {};
  EXPECT_EQ(table->tavRun(tav.id, 0, 0, error), KR_ERR_ARGUMENT);
  EXPECT_NE(std::string(error).find("ReadFormData is not offered"), std::string::npos) << error;
  // The terminal keeps its starting value 5, so the failure is reported by the status of the run
  // and not written to the step's own status terminal.
  EXPECT_EQ(*static_cast<int32_t*>(tav.block[0].data), 5);
  table->closeTavRef(&tav.id);
  EXPECT_EQ(engine.Stats().liveHandles, 0);  // the literal's handle went with the call
}

// The body must keep running until it is aborted, as the test first waits to see it in progress.
struct AbortRow {
  const char* name;
  std::string body;
};

// Three different kinds of waiting, each of which an abort has to interrupt: a wait with no limit,
// a timed sleep, and the pause between looks at an input that nobody sets.
const AbortRow kAbortRows[] = {
    {"wait until aborted", "Step wait_abort\n"},
    {"long sleep", "Step sleep 600000\n"},
    {"loop whose stop never comes",
     "Terminal 0 = in Stop : Bool\nStep loop_until_stop Stop 600000\n"},
};

// The latency itself is measured by bench_engine_abort; this bound only catches
// an abort that is lost or waits for the step's own timeout.
TEST(EngineRun, AbortFromAnotherThreadEndsTheRunPromptly) {
  for (const AbortRow& row : kAbortRows) {
    SCOPED_TRACE(row.name);
    // A fresh engine for each row starts the counters at 0, so the exact counts of 1 below hold
    // for every row.
    EngineCopy engine;
    const KRCIntTable* table = engine.Table();
    OpenedTav tav = engine.OpenTav(engine.OpenApp(), engine.WriteFile("w.tav", TavText(row.body)));
    ASSERT_EQ(tav.status, KR_OK) << tav.error;
    std::atomic<int32_t> result{-1};
    // The end time crosses threads as a plain tick count and is turned back into a time point for
    // the comparison.
    std::atomic<Clock::rep> endedAt{0};
    std::thread runner([&] {
      char error[KR_ERROR_TEXT_SIZE] = {};
      result = table->tavRun(tav.id, 0, 0, error);
      // Taken in the runner as soon as tavRun returns, so the time needed to end and join the
      // thread is not measured.
      endedAt = Clock::now().time_since_epoch().count();
    });
    // The abort must meet a run in progress. Sent earlier, it would be kept for the next run,
    // which is the case AbortBeforeTheRunEndsTheNextRunOnly covers.
    ASSERT_TRUE(engine.WaitRunning(1));
    // Read before the abort call, so the time spent in that call counts too.
    const Clock::time_point abortedAt = Clock::now();
    EXPECT_EQ(table->tavInvokeMethod(tav.id, KR_TAV_METHOD_ABORT, 0, nullptr, nullptr), KR_OK);
    // The join comes before the checks because result and endedAt are final only once the runner
    // is done.
    runner.join();
    EXPECT_EQ(result, KR_ERR_ABORTED);
    EXPECT_LT(Clock::time_point(Clock::duration(endedAt.load())) - abortedAt,
              std::chrono::seconds(5));
    const KREngineStatsForTest stats = engine.Stats();
    EXPECT_EQ(stats.abortRequests, 1);
    EXPECT_EQ(stats.runsAborted, 1);
    EXPECT_EQ(stats.runsInProgress, 0);
    table->closeTavRef(&tav.id);
  }
}

// An abort with no run in progress is remembered and used up by the next run, which ends before
// its first step, so n stays 0. The run after that is normal and makes n 1.
TEST(EngineRun, AbortBeforeTheRunEndsTheNextRunOnly) {
  EngineCopy engine;
  const KRCIntTable* table = engine.Table();
  OpenedTav tav = engine.OpenTav(
      engine.OpenApp(),
      engine.WriteFile("p.tav", TavText("Terminal 0 = out n : I32\nStep add n n 1\n")));
  table->tavInvokeMethod(tav.id, KR_TAV_METHOD_ABORT, 0, nullptr, nullptr);
  EXPECT_EQ(table->tavRun(tav.id, 0, 0, nullptr), KR_ERR_ABORTED);
  EXPECT_EQ(*static_cast<int32_t*>(tav.block[0].data), 0);
  EXPECT_EQ(table->tavRun(tav.id, 0, 0, nullptr), KR_OK);
  EXPECT_EQ(*static_cast<int32_t*>(tav.block[0].data), 1);
  EXPECT_EQ(table->tavInvokeMethod(tav.id, 77, 0, nullptr, nullptr), KR_ERR_ARGUMENT);
  table->closeTavRef(&tav.id);
  // The reference is closed, so its id is no longer accepted, not even for an abort.
  EXPECT_EQ(table->tavInvokeMethod(tav.id, KR_TAV_METHOD_ABORT, 0, nullptr, nullptr),
            KR_ERR_ARGUMENT);
}

// Pairs a type for the Stop terminal with the store that sets it. The slots differ in width, so a
// write meant for one type does not fit another.
struct StopRow {
  const char* name;
  const char* type;
  void (*write)(void* slot);  // what a stop request writes
};

// Each write is one atomic store of exactly the slot's width (1, 8 or 4 bytes), because the engine
// reads the slot while the loop is running.
const StopRow kStopRows[] = {
    {"Bool", "Bool",
     [](void* slot) { __atomic_store_n(static_cast<uint8_t*>(slot), 1, __ATOMIC_RELEASE); }},
    {"DBL", "DBL",
     [](void* slot) {
       // The atomic built-in takes integers, not floating types, so the bits of 1.0 are copied to
       // an integer of the same size first. Storing the integer 1 instead would leave a tiny
       // fraction in the slot rather than 1.0.
       const double one = 1.0;
       uint64_t bits;
       std::memcpy(&bits, &one, sizeof bits);
       __atomic_store_n(static_cast<uint64_t*>(slot), bits, __ATOMIC_RELEASE);
     }},
    {"I32", "I32",
     [](void* slot) { __atomic_store_n(static_cast<int32_t*>(slot), 1, __ATOMIC_RELEASE); }},
};

// The loop runs in a second thread while this one watches its counter and then writes the Stop
// slot directly in the parameter block, with no call into the engine. Ending this way is a normal
// finish, so the status is KR_OK and not KR_ERR_ABORTED.
TEST(EngineRun, LoopEndsWhenTheStopInputIsWritten) {
  for (const StopRow& row : kStopRows) {
    SCOPED_TRACE(row.name);
    EngineCopy engine;
    const KRCIntTable* table = engine.Table();
    OpenedTav tav = engine.OpenTav(
        engine.OpenApp(),
        engine.WriteFile("l.tav", TavText(std::string("Terminal 0 = in Stop : ") + row.type +
                                          "\nTerminal 1 = out count : I32\n"
                                          "Step loop_until_stop Stop 1 count\n")));
    ASSERT_EQ(tav.status, KR_OK) << tav.error;
    std::atomic<int32_t> result{-1};
    std::thread runner([&] { result = table->tavRun(tav.id, 0, 0, nullptr); });
    // Points into the live block, which the running loop updates, hence the atomic loads below.
    auto* count = static_cast<int32_t*>(tav.block[1].data);
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(10);
    // The time limit turns a loop that never counts into a failed check instead of an endless
    // wait.
    while (__atomic_load_n(count, __ATOMIC_ACQUIRE) < 3 && Clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(__atomic_load_n(count, __ATOMIC_ACQUIRE), 3);  // it loops until told
    // Has to come before the join, which waits for the loop to end.
    row.write(tav.block[0].data);
    runner.join();
    EXPECT_EQ(result, KR_OK);
    table->closeTavRef(&tav.id);
  }
}

// A second run of the same reference is refused at once; it does not queue behind the first.
TEST(EngineRun, OneReferenceRunsOnceAtATime) {
  EngineCopy engine;
  const KRCIntTable* table = engine.Table();
  OpenedTav tav =
      engine.OpenTav(engine.OpenApp(), engine.WriteFile("w.tav", TavText("Step wait_abort\n")));
  std::thread runner([&] { table->tavRun(tav.id, 0, 0, nullptr); });
  // Without this wait the call below could become the first run, and wait_abort would then hold
  // this thread with nobody left to abort it.
  ASSERT_TRUE(engine.WaitRunning(1));
  char error[KR_ERROR_TEXT_SIZE] = {};
  EXPECT_EQ(table->tavRun(tav.id, 0, 0, error), KR_ERR_BUSY);
  EXPECT_NE(std::string(error).find("running already"), std::string::npos);
  // Nothing else ends wait_abort, so the abort must precede the join.
  table->tavInvokeMethod(tav.id, KR_TAV_METHOD_ABORT, 0, nullptr, nullptr);
  runner.join();
  table->closeTavRef(&tav.id);
}

// The threads share the application and the file, but every call opens its own reference and so
// has its own block, which is what lets the runs overlap.
TEST(EngineRun, SixteenThreadsRunOneTavAtOnce) {
  EngineCopy engine;
  const KRCIntTable* table = engine.Table();
  const KRRefId app = engine.OpenApp();
  const std::string path = engine.WriteFile(
      "add.tav",
      TavText("Terminal 0 = in a : DBL\nTerminal 1 = in b : DBL\nTerminal 2 = out sum : DBL\n"
              "Terminal 3 = in who : String\nTerminal 4 = out greeting : String\n"
              "Terminal 5 = out grid : I32[,] = [[1, 2], [3, 4]]\n"
              "Step add sum a b\nStep concat greeting \"hi \" who\nStep set grid [[5]]\n"));
  constexpr int kThreads = 16;
  constexpr int kCallsEach = 25;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int call = 0; call < kCallsEach; ++call) {
        OpenedTav tav = engine.OpenTav(app, path);
        // The inputs identify the thread and the call: thread 3 in call 7 expects 10 and "hi 3",
        // so values leaking between references would show up.
        const double a = t;
        const double b = call;
        std::memcpy(tav.block[0].data, &a, sizeof a);
        std::memcpy(tav.block[1].data, &b, sizeof b);
        const std::string who = std::to_string(t);
        // The data of a String terminal is the place where its handle is kept, so the text is set
        // through that place. The handle belongs to the Tav and goes when the reference is closed.
        table->stringToHandle(static_cast<KRHandle*>(tav.block[3].data),
                              static_cast<int32_t>(who.size()), who.data());
        const int32_t status = table->tavRun(tav.id, 0, 0, nullptr);
        double sum = 0;
        std::memcpy(&sum, tav.block[2].data, sizeof sum);
        // Text copies the string and leaves the handle alone; it must be read before closeTavRef
        // frees the terminals.
        const std::string greeting = engine.Text(*static_cast<KRHandle*>(tav.block[4].data));
        if (status != KR_OK || sum != a + b || greeting != "hi " + who) ++wrong;
        table->closeTavRef(&tav.id);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  const KREngineStatsForTest stats = engine.Stats();
  // 16 threads times 25 calls is 400 runs.
  EXPECT_EQ(stats.runsStarted, kThreads * kCallsEach);
  EXPECT_EQ(stats.liveTavRefs, 0);
  EXPECT_EQ(stats.liveHandles, 0);
  EXPECT_EQ(stats.badFrees, 0);
}

}  // namespace
