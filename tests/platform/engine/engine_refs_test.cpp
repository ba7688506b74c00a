// Application references and contexts, Tav properties, projects, and the
// handle and path entries.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/engine_copy.h"

namespace {

// Two ids can stand for one application, so the tests compare this text to tell whether ids lead
// to the same place. TakeText also frees the handle, which is why callers can later expect no live
// handles. A failed read is reported here but does not stop the test.
std::string Identity(const EngineCopy& engine, KRRefId app) {
  KRHandle text = nullptr;
  EXPECT_EQ(engine.Table()->appGetPropertyHandle(app, KR_APP_PROP_IDENTITY, &text, nullptr), KR_OK);
  return engine.TakeText(text);
}

// Goes through the numbered method call, where each argument is passed as a pointer to its
// storage: out is already such a pointer, while the handles, flags and the byte are passed by
// address. The order of the five slots and the count 5 must agree. The name handle is freed
// whether or not the call succeeds, but second stays with the caller, who may pass null.
int32_t CreateContext(const EngineCopy& engine, KRRefId app, const std::string& name,
                      KRHandle second, KRRefId* out) {
  KRHandle nameHandle = engine.MakeText(name);
  // NamedContexts reads this same value back from the engine's stats, so the two must change
  // together.
  uint32_t flags = 0x40000;
  uint8_t yes = 1;
  void* args[] = {out, &nameHandle, &second, &flags, &yes};
  const int32_t status =
      engine.Table()->appInvokeMethod(app, KR_APP_METHOD_CREATE_CONTEXT, 5, args, nullptr);
  engine.Table()->freeHandle(nameHandle);
  return status;
}

// Built like CreateContext but with two slots, the id to fill and the name. On success the caller
// owns one more id for an existing context and has to close it separately.
int32_t OpenContext(const EngineCopy& engine, KRRefId app, const std::string& name, KRRefId* out) {
  KRHandle nameHandle = engine.MakeText(name);
  void* args[] = {out, &nameHandle};
  const int32_t status =
      engine.Table()->appInvokeMethod(app, KR_APP_METHOD_OPEN_CONTEXT, 2, args, nullptr);
  engine.Table()->freeHandle(nameHandle);
  return status;
}

// An empty host text means this machine, while a named host is refused with an error text that
// repeats the name. Both opens pass the same port and timeout, so the stats checks hold whichever
// of the two was recorded last.
TEST(EngineRefs, RootApplicationsOnThisMachineOnly) {
  EngineCopy engine;
  const KRCIntTable* table = engine.Table();
  KRRefId app = 0;
  EXPECT_EQ(table->openAppRef("", 3363, -1, &app, nullptr), KR_OK);
  EXPECT_NE(app, 0u);
  char error[KR_ERROR_TEXT_SIZE] = {};
  // Starts at a value other than 0 so that the check below shows a refused open clears the id.
  KRRefId remote = 7;
  EXPECT_EQ(table->openAppRef("far.example", 3363, -1, &remote, error), KR_ERR_ARGUMENT);
  EXPECT_EQ(remote, 0u);
  EXPECT_NE(std::string(error).find("far.example"), std::string::npos);
  const KREngineStatsForTest stats = engine.Stats();
  EXPECT_EQ(stats.lastOpenAppPort, 3363);
  EXPECT_EQ(stats.lastOpenAppTimeout, -1);
  EXPECT_EQ(table->closeAppRef(&app), KR_OK);
  EXPECT_EQ(app, 0u);
  // The first close set app to 0, so this one passes an id that refers to nothing and is refused.
  EXPECT_EQ(table->closeAppRef(&app), KR_ERR_ARGUMENT);
}

// Follows contexts from creation to their last id. The two failing calls, for a taken name and for
// an unknown one, must leave no id behind, or the final count of live ids would not be 0.
TEST(EngineRefs, NamedContexts) {
  EngineCopy engine;
  const KRCIntTable* table = engine.Table();
  KRRefId root = engine.OpenApp();
  KRHandle second = engine.MakeText("/opt/engine");
  KRRefId context = 0;
  ASSERT_EQ(CreateContext(engine, root, "KRWebServices_Calc_{1}", second, &context), KR_OK);
  KREngineStatsForTest stats = engine.Stats();
  EXPECT_STREQ(stats.lastContextName, "KRWebServices_Calc_{1}");
  EXPECT_STREQ(stats.lastContextSecondText, "/opt/engine");
  EXPECT_EQ(stats.lastContextFlags, 0x40000u);
  EXPECT_EQ(stats.liveContexts, 1);
  // The second text differs from the first creation (null instead of a path), so it is the name
  // alone that collides.
  KRRefId duplicate = 0;
  EXPECT_EQ(CreateContext(engine, root, "KRWebServices_Calc_{1}", nullptr, &duplicate),
            KR_ERR_EXISTS);
  KRRefId other = 0;
  ASSERT_EQ(CreateContext(engine, root, "KRWebServices_Calc_{2}", nullptr, &other), KR_OK);
  // A null second handle is recorded as an empty text, replacing the path left by the earlier
  // creation.
  EXPECT_STREQ(engine.Stats().lastContextSecondText, "");

  KRRefId again = 0;
  // Opening by name adds an id to the context that is already there; equal identities prove it,
  // and the live count below stays at 2.
  ASSERT_EQ(OpenContext(engine, root, "KRWebServices_Calc_{1}", &again), KR_OK);
  EXPECT_EQ(Identity(engine, again), Identity(engine, context));
  EXPECT_NE(Identity(engine, other), Identity(engine, context));
  EXPECT_NE(Identity(engine, root), Identity(engine, context));
  KRRefId missing = 0;
  EXPECT_EQ(OpenContext(engine, root, "none", &missing), KR_ERR_FILE_NOT_FOUND);

  // A context outlives the root id that made it and ends with its last id.
  table->closeAppRef(&root);
  // Four ids were made and root is now closed. Context and again share one context and other holds
  // the second, so 2 contexts remain.
  EXPECT_EQ(engine.Stats().liveContexts, 2);
  table->closeAppRef(&context);
  table->closeAppRef(&again);
  table->closeAppRef(&other);
  stats = engine.Stats();
  EXPECT_EQ(stats.liveContexts, 0);
  EXPECT_EQ(stats.liveAppIds, 0);
  table->freeHandle(second);
  EXPECT_EQ(engine.Stats().liveHandles, 0);
}

TEST(EngineRefs, TavProperties) {
  EngineCopy engine;
  const KRCIntTable* table = engine.Table();
  KRRefId root = engine.OpenApp();
  KRRefId context = 0;
  ASSERT_EQ(CreateContext(engine, root, "ctx", nullptr, &context), KR_OK);
  // Only positions 0 and 3 are declared. The terminal count is the highest position plus one, so
  // it is 4, and positions 1 and 2 are gaps with neither a type nor data.
  OpenedTav tav = engine.OpenTav(
      context,
      engine.WriteFile("t.tav", TavText("Name = Greeter\nVersion = \"8.6.1\"\n"
                                        "Terminal 0 = in a : I32\nTerminal 3 = out b : I32\n")));
  ASSERT_EQ(tav.status, KR_OK) << tav.error;
  KRHandle name = nullptr;
  ASSERT_EQ(table->tavGetPropertyHandle(tav.id, KR_TAV_PROP_TYPE_TEXT, &name, nullptr), KR_OK);
  EXPECT_EQ(engine.TakeText(name), "Greeter");
  // This property yields an id through the same untyped output that otherwise receives a handle,
  // so it is read into a 64-bit slot and then narrowed.
  uint64_t owner = 0;
  ASSERT_EQ(table->tavGetPropertyHandle(tav.id, KR_TAV_PROP_APP_ID, &owner, nullptr), KR_OK);
  KRRefId ownerId = static_cast<KRRefId>(owner);
  EXPECT_EQ(Identity(engine, ownerId), Identity(engine, context));
  // The owner id is a reference of its own: it must be closed here, and context goes on working
  // afterwards.
  table->closeAppRef(&ownerId);
  EXPECT_EQ(table->tavGetNumProperty(tav.id, KR_TAV_NUM_PROP_TERMINALS), 4);
  int64_t data = 0;
  EXPECT_EQ(table->tavGetPropertyData(tav.id, KR_TAV_NUM_PROP_TERMINALS, &data, nullptr), KR_OK);
  EXPECT_EQ(data, 4);
  EXPECT_EQ(table->getParamTypeDesc(tav.desc, 1), nullptr);  // an unused position
  EXPECT_EQ(tav.block[1].data, nullptr);
  EXPECT_EQ(table->tavGetPropertyHandle(tav.id, 12345, &owner, nullptr), KR_ERR_ARGUMENT);

  KRPath path = nullptr;
  const std::string file = engine.Dir() + "/t.tav";
  ASSERT_EQ(table->stringToHandleNew(file.c_str(), &path), KR_OK);
  KRHandle version = nullptr;
  // The path and the version text are passed by address, and the third slot is left null. The path
  // remains the test's to free with freeHandle2, while TakeText disposes of the version.
  void* args[] = {&path, &version, nullptr};
  ASSERT_EQ(table->appInvokeMethod(context, KR_APP_METHOD_TAV_VERSION, 3, args, nullptr), KR_OK);
  EXPECT_EQ(engine.TakeText(version), "8.6.1");
  table->freeHandle2(path);

  table->closeTavRef(&tav.id);
  table->closeAppRef(&context);
  table->closeAppRef(&root);
  const KREngineStatsForTest stats = engine.Stats();
  EXPECT_EQ(stats.liveAppIds, 0);
  EXPECT_EQ(stats.liveHandles, 0);
  EXPECT_EQ(stats.livePaths, 0);
}

TEST(EngineRefs, Projects) {
  EngineCopy engine;
  const KRCIntTable* table = engine.Table();
  const KRRefId app = engine.OpenApp();
  // Slot 0 receives the project id and slot 1 the application id, which is the one passed in.
  // closeProject later takes both slots.
  KRRefId project[2] = {};
  EXPECT_EQ(table->openProject(app, (engine.Dir() + "/none.krproj").c_str(), &project[0],
                               &project[1], nullptr),
            KR_ERR_FILE_NOT_FOUND);
  const std::string file = engine.WriteFile("p.krproj", "project");
  ASSERT_EQ(table->openProject(app, file.c_str(), &project[0], &project[1], nullptr), KR_OK);
  EXPECT_EQ(project[1], app);
  KRHandle text = nullptr;
  ASSERT_EQ(table->projGetPropertyHandle(project[0], KR_PROJ_PROP_PATH, &text, nullptr), KR_OK);
  EXPECT_EQ(engine.TakeText(text), file);
  KRRefId item = 0;
  KRHandle name = engine.MakeText("main.tav");
  // As with the application methods, slot 0 receives the new id and slot 1 points to the name
  // handle, which the call does not take over; it is freed at the end.
  void* args[] = {&item, &name};
  ASSERT_EQ(table->projInvokeMethod(project[0], KR_PROJ_METHOD_OPEN_ITEM, 2, args, nullptr), KR_OK);
  ASSERT_EQ(table->projItemGetPropertyHandle(item, KR_PROJ_PROP_PATH, &text, nullptr), KR_OK);
  EXPECT_EQ(engine.TakeText(text), "main.tav");
  EXPECT_EQ(engine.Stats().liveProjectItems, 1);
  EXPECT_EQ(table->closeProjectItem(&item), KR_OK);
  EXPECT_EQ(table->closeProject(&project[0], &project[1]), KR_OK);
  table->freeHandle(name);
  const KREngineStatsForTest stats = engine.Stats();
  EXPECT_EQ(stats.liveProjects, 0);
  EXPECT_EQ(stats.liveProjectItems, 0);
  EXPECT_EQ(stats.liveHandles, 0);
}

// Walks one handle through creation, refilling, growth and disposal. A handle points to a pointer
// to the block, so the block can move while the handle stays the same; a string block is a 4-byte
// count followed by its bytes.
TEST(EngineHandles, StringsResizeAndDisposal) {
  EngineCopy engine;
  const KRCIntTable* table = engine.Table();
  KRHandle handle = nullptr;
  ASSERT_EQ(table->stringToHandle(&handle, 0, ""), KR_OK);  // an empty text has count 0
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(static_cast<KRStringBlock*>(*handle)->count, 0);
  ASSERT_EQ(table->stringToHandle(&handle, 5, "hello"), KR_OK);
  EXPECT_EQ(engine.Text(handle), "hello");
  // A negative length is refused and leaves the old text alone, as the check after the resize
  // still finds "hello".
  EXPECT_EQ(table->stringToHandle(&handle, -1, "x"), KR_ERR_ARGUMENT);

  // The size is that of the whole block: 4 bytes of count plus 64 of text. The count stays 5, so
  // bytes 5 to 63, which is 59 of them, must be zero.
  ASSERT_EQ(table->resizeHandle(&handle, 4 + 64), KR_OK);  // grows, keeps the text, zeroes growth
  EXPECT_EQ(engine.Text(handle), "hello");
  // Fetched after the resize, because growing may move the block and leave an earlier pointer
  // dangling.
  const char* bytes = KRStringBytes(static_cast<KRStringBlock*>(*handle));
  EXPECT_EQ(std::string(bytes + 5, 59), std::string(59, '\0'));
  char copy[5] = {};
  table->copyBytes(bytes, copy, 5);
  EXPECT_EQ(std::string(copy, 5), "hello");

  KRHandle created = nullptr;
  // Resizing a null handle makes a new one, here of 32 bytes, whose leading count reads 0.
  ASSERT_EQ(table->resizeHandle(&created, 8 + 8 * 3), KR_OK);
  EXPECT_EQ(*static_cast<int32_t*>(*created), 0);
  // Has the shape of a handle, a pointer to a pointer, but the engine never made it.
  int notAHandle = 0;
  void* fake = &notAHandle;
  EXPECT_EQ(table->freeHandle(&fake), KR_ERR_ARGUMENT);  // counted, not a crash
  EXPECT_EQ(table->freeHandle(nullptr), KR_OK);
  EXPECT_EQ(table->freeHandle(handle), KR_OK);
  EXPECT_EQ(table->freeHandle(created), KR_OK);
  EXPECT_EQ(table->freeHandle(created), KR_ERR_ARGUMENT);  // twice
  const KREngineStatsForTest stats = engine.Stats();
  // The fake handle and the second free of created make 2; freeing null is accepted and not
  // counted.
  EXPECT_EQ(stats.badFrees, 2);
  EXPECT_EQ(stats.liveHandles, 0);
}

// Each thread works on handles of its own, so what they share is the engine's record of live
// handles. Failures are added to an atomic counter and checked once after the joins.
TEST(EngineHandles, ManyThreadsMakeResizeAndFreeHandlesAtOnce) {
  EngineCopy engine;
  const KRCIntTable* table = engine.Table();
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      int notAHandle = 0;
      void* fake = &notAHandle;
      for (int round = 0; round < kRounds; ++round) {
        const std::string text = std::to_string(t) + ":" + std::to_string(round);
        KRHandle handle = nullptr;
        table->stringToHandle(&handle, static_cast<int32_t>(text.size()), text.data());
        table->resizeHandle(&handle, 4 + 256);  // keeps the text; most likely moves the block
        if (engine.Text(handle) != text) ++wrong;
        if (table->freeHandle(handle) != KR_OK) ++wrong;
        // Rounds 0, 50, 100 and 150 each try a bad free, mixing refusals in with the valid
        // traffic.
        if (round % 50 == 0 && table->freeHandle(&fake) != KR_ERR_ARGUMENT) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  const KREngineStatsForTest stats = engine.Stats();
  EXPECT_EQ(stats.liveHandles, 0);
  // 8 threads times 200 / 50 gives 32. The formula matches the loop only while kRounds is a
  // multiple of 50.
  EXPECT_EQ(stats.badFrees, kThreads * (kRounds / 50));
}

// The old entry takes a length, 10 for "/srv/a.txt", and an output that is also an input: a live
// path there is refilled in place. Reading back "/b" shows nothing of the longer text is left.
TEST(EngineHandles, PathsRoundTripAndAreReused) {
  EngineCopy engine;
  const KRCIntTable* table = engine.Table();
  KRPath path = nullptr;
  ASSERT_EQ(table->stringToHandleOld("/srv/a.txt", 10, &path), KR_OK);
  const KRPath first = path;
  ASSERT_EQ(table->stringToHandleOld("/b", 2, &path), KR_OK);
  EXPECT_EQ(path, first);  // the live path is refilled, not leaked
  KRHandle text = nullptr;
  ASSERT_EQ(table->pathToStringHandle(path, &text), KR_OK);
  EXPECT_EQ(engine.TakeText(text), "/b");
  EXPECT_EQ(engine.Stats().livePaths, 1);
  // A string handle is not a path, and a path is not a string handle.
  KRHandle string = engine.MakeText("s");
  // The casts get past the compiler, so the engine itself must tell the two kinds apart. A refused
  // call changes nothing: both objects are still freed normally below.
  EXPECT_EQ(table->pathToStringHandle(reinterpret_cast<KRPath>(string), &text), KR_ERR_ARGUMENT);
  EXPECT_EQ(table->freeHandle2(reinterpret_cast<KRPath>(string)), KR_ERR_ARGUMENT);
  EXPECT_EQ(table->freeHandle(reinterpret_cast<KRHandle>(path)), KR_ERR_ARGUMENT);
  EXPECT_EQ(table->freeHandle2(path), KR_OK);
  EXPECT_EQ(table->freeHandle(string), KR_OK);
  const KREngineStatsForTest stats = engine.Stats();
  EXPECT_EQ(stats.livePaths, 0);
  EXPECT_EQ(stats.liveHandles, 0);
}

}  // namespace
