// The engine list and loader: one load shared by every user of a version,
// unloading with the last one, the "major.minor" second pass, the host's own
// engine, and libraries that must not be taken for an engine.
#include "execution/engine_bridge/engine_list.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_environment.h"
#include "execution/engine_bridge/kr_cint_functions.h"

namespace tarvel {
namespace {

using hj::brx::osdep::SharedLibrary;
using testing::EngineEnvironment;
using testing::EngineStats;
using testing::IsModuleLoaded;
using testing::ModuleFileOf;

// Drives the engine list through AcquireEngine and ReleaseEngine and judges it from outside: by
// use counts, by the version key of an entry, by whether the module file is still loaded, and by
// the engine's own start and stop counters. The fixture puts an engine copy for 8.6 in a scratch
// folder and selects a registry fixture, so a search by version can reach that copy. The list
// outlives a single test, so each test has to give back what it acquired, and TearDown compares
// the list size with the one noted in SetUp.
std::string Text(const hj::brx::NString& text) { return std::string(text.c_str()); }

class EngineListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    copy_ = environment_.CopyEngine("registry/8.6", "krrt", "8.6");
    environment_.UseRegistry("registry/search_steps.ini");
    // The size is a baseline, not assumed to be 0, because the list is reached through static
    // functions and may already hold entries when a test starts.
    entriesBefore_ = EngineList::SizeForTest();
  }
  void TearDown() override { EXPECT_EQ(EngineList::SizeForTest(), entriesBefore_); }

  EngineEnvironment environment_;
  std::string copy_;
  uint32_t entriesBefore_ = 0;
};

TEST_F(EngineListTest, UsersOfOneVersionShareOneLoadUntilTheLastGoes) {
  const SharedLibrary* first = nullptr;
  const SharedLibrary* second = nullptr;
  // The first call loads the copy. The second finds the entry and only raises its use count, so
  // both the engine and the module pointer come out equal.
  KRCIntFunctions* a = AcquireEngine("8.6", 0, nullptr, &first);
  KRCIntFunctions* b = AcquireEngine("8.6", 0, nullptr, &second);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(first, second);
  EXPECT_EQ(EngineList::UsesForTest(a), 2);
  EXPECT_EQ(ModuleFileOf(a->Table()), copy_);
  // Two acquires leave starts at 1: the second user does not start the engine again.
  const KREngineStatsForTest stats = EngineStats(*first);
  EXPECT_EQ(stats.starts, 1);
  EXPECT_EQ(stats.secondStarts, 1);
  EXPECT_EQ(stats.liveStarts, 1);
  EXPECT_EQ(Text(EngineList::VersionOf(a)), "8.6");

  ReleaseEngine(a);
  EXPECT_TRUE(IsModuleLoaded(copy_));
  EXPECT_EQ(EngineList::UsesForTest(b), 1);
  ReleaseEngine(b);
  EXPECT_FALSE(IsModuleLoaded(copy_));
  // The pointer b no longer names a listed entry here, and the lookup answers 0 uses for it.
  EXPECT_EQ(EngineList::UsesForTest(b), 0);
}

TEST_F(EngineListTest, TheLastReleaseStopsTheEngineBeforeItIsFreed) {
  // The dynamic loader counts opens of one file, so this handle keeps the module and its counters
  // in memory after the list has closed its own. Without it the counters could not be read after
  // the last release.
  void* keep = dlopen(copy_.c_str(), RTLD_NOW);  // outlives the list's own load
  ASSERT_NE(keep, nullptr);
  const SharedLibrary* module = nullptr;
  KRCIntFunctions* engine = AcquireEngine("8.6", 0, nullptr, &module);
  ASSERT_NE(engine, nullptr);
  ReleaseEngine(engine);
  KREngineStatsForTest stats{};
  // The counters are fetched through the test's own handle, which is why dlclose has to wait until
  // they are checked.
  reinterpret_cast<KRGetStatsForTestFn>(dlsym(keep, KR_EXPORT_GET_STATS_FOR_TEST))(&stats);
  EXPECT_EQ(stats.stops, 1);
  EXPECT_EQ(stats.liveStarts, 0);
  EXPECT_EQ(stats.badTokens, 0);
  dlclose(keep);
}

struct VersionRow {
  const char* name;
  const char* version;
  const char* key;  // the entry's key, or none: nothing to be had
};

// For "8.6.1" the whole text finds nothing, the text before the second dot is "8.6", and that
// finds the copy. "8" has no second dot to cut at. In "123456789012.6.1" the cut still leaves 14
// characters, so the second pass fails as well.
const VersionRow kVersionRows[] = {
    {"the whole version", "8.6", "8.6"},
    {"a patch version found as major.minor", "8.6.1", "8.6"},
    {"a longer version found as major.minor", "8.6.1.2", "8.6"},
    {"a version too long for a key found as major.minor", "8.6.123456789012", "8.6"},
    {"no second dot gives no second pass", "8", nullptr},
    {"a major.minor too long for a key", "123456789012.6.1", nullptr},
    {"another version", "8.0", nullptr},
    {"no version", "", nullptr},
};

TEST_F(EngineListTest, AVersionIsTriedWholeThenAsMajorMinor) {
  for (const VersionRow& row : kVersionRows) {
    SCOPED_TRACE(row.name);
    KRCIntFunctions* engine = AcquireEngine(row.version, 0, nullptr, nullptr);
    ASSERT_EQ(engine != nullptr, row.key != nullptr);
    if (engine == nullptr) continue;
    EXPECT_EQ(Text(EngineList::VersionOf(engine)), row.key);
    KRCIntFunctions* again = AcquireEngine(row.key, 0, nullptr, nullptr);
    EXPECT_EQ(again, engine);
    ReleaseEngine(again);
    ReleaseEngine(engine);
  }
  EXPECT_EQ(AcquireEngine(nullptr, 0, nullptr, nullptr), nullptr);
}

TEST_F(EngineListTest, EnginesOfAnotherKindOrFlavourAreApart) {
  environment_.CopyEngine("registry-qx/8.6", "krqxrt", "8.6");
  KRCIntFunctions* first = AcquireEngine("8.6", 0, nullptr, nullptr);
  KRCIntFunctions* second = AcquireEngine("8.6", 1, nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  // The path shows that kind 1 took the krqxrt library from its own folder, although a krrt copy
  // for the same version was already loaded.
  EXPECT_EQ(ModuleFileOf(second->Table()), environment_.Path("registry-qx/8.6/krqxrt.so"));
  ReleaseEngine(second);
  ReleaseEngine(first);
}

TEST_F(EngineListTest, AGivenFolderReplacesTheSearch) {
  const std::string other = environment_.CopyEngine("elsewhere", "krrt", "9.0");
  // No engine exists for 7.7, so a result proves that the folder alone decides. The empty folder
  // below shows the reverse: the 8.6 copy could be found through the registry, yet it is not
  // tried.
  KRCIntFunctions* engine =
      AcquireEngine("7.7", 0, environment_.Path("elsewhere").c_str(), nullptr);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(ModuleFileOf(engine->Table()), other);
  ReleaseEngine(engine);
  environment_.Scratch().MakeDirectory("empty");
  EXPECT_EQ(AcquireEngine("8.6", 0, environment_.Path("empty").c_str(), nullptr), nullptr);
}

TEST_F(EngineListTest, TheHostWithoutAnEngineFallsBackToTheLibraryByName) {
  const SharedLibrary* module = nullptr;
  KRCIntFunctions* host = AcquireEngine(nullptr, 2, nullptr, &module);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(ModuleFileOf(host->Table()), EngineEnvironment::BuiltEngines() + "/9.0/krrt.so");
  // No 5.5 engine is installed. For kind 2 the version plays no part in the match, so this raises
  // the use count of the same entry, which is why two releases follow.
  EXPECT_EQ(AcquireEngine("5.5", 2, nullptr, nullptr), host);  // any host engine serves
  EXPECT_EQ(Text(EngineList::VersionOf(host)), "");
  ReleaseEngine(host);
  ReleaseEngine(host);
}

TEST_F(EngineListTest, ThreadsAcquiringOneEngineAtOnceKeepOneEntry) {
  constexpr int kThreads = 8;
  // The vector has its full size before the threads start, so each thread writes only its own slot
  // and no lock is needed. The slots are read after the joins.
  std::vector<KRCIntFunctions*> engines(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&engines, i] { engines[i] = AcquireEngine("8.6", 0, nullptr, nullptr); });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_NE(engines[0], nullptr);
  for (KRCIntFunctions* engine : engines) EXPECT_EQ(engine, engines[0]);
  EXPECT_EQ(EngineList::UsesForTest(engines[0]), kThreads);
  EXPECT_EQ(EngineList::SizeForTest(), entriesBefore_ + 1);
  const SharedLibrary* module = nullptr;
  // One more acquire is made just to obtain the module pointer. The count goes from 8 to 9 and
  // back to 8, so the engine stays loaded while its counters are read.
  ReleaseEngine(AcquireEngine("8.6", 0, nullptr, &module));
  EXPECT_EQ(EngineStats(*module).liveStarts, 1);  // every loser was stopped again
  for (KRCIntFunctions* engine : engines) ReleaseEngine(engine);
  EXPECT_FALSE(IsModuleLoaded(copy_));
}

TEST_F(EngineListTest, ClearUnloadsWhatIsLeft) {
  KRCIntFunctions* engine = AcquireEngine("8.6", 0, nullptr, nullptr);
  ASSERT_NE(engine, nullptr);
  EngineList::Clear();
  EXPECT_FALSE(IsModuleLoaded(copy_));
  EXPECT_EQ(EngineList::SizeForTest(), 0u);
  ReleaseEngine(engine);  // no longer listed: nothing happens
  ReleaseEngine(nullptr);
  // Clear also removed entries that may have been there before the test, so TearDown must now
  // expect an empty list.
  entriesBefore_ = 0;
}

struct BadLibraryRow {
  const char* name;
  const char* library;      // file to put in the folder as krrt.so; none: an engine copy
  const char* versionFile;  // the engine copy's version file
};

const BadLibraryRow kBadLibraries[] = {
    {"a text file", "text", nullptr},
    {"a library that is no engine", TEST_NOT_AN_ENGINE, nullptr},
    {"an engine without a table", nullptr, "NullTable = 1\n"},
    {"an engine whose table version is 0", nullptr, "TableVersion = 0\n"},
    {"an engine whose table version is negative", nullptr, "TableVersion = -3\n"},
    {"an engine that refuses its settings", nullptr, "Colour = red\n"},
};

TEST_F(EngineListTest, ALibraryThatIsNoUsableEngineIsNotKept) {
  int number = 0;
  for (const BadLibraryRow& row : kBadLibraries) {
    SCOPED_TRACE(row.name);
    const std::string folder = "bad-" + std::to_string(++number);
    // This is the path for the rows that bring their own file. For an engine copy it is replaced
    // by the path CopyEngine returns.
    std::string file = environment_.Path(folder + "/krrt.so");
    if (row.library == nullptr) {
      file = environment_.CopyEngine(folder, "krrt", "9.0", row.versionFile);
    } else if (std::string(row.library) == "text") {
      environment_.Scratch().MakeDirectory(folder);
      environment_.Scratch().WriteFile(folder + "/krrt.so", "not a library\n");
    } else {
      environment_.Scratch().MakeDirectory(folder);
      std::filesystem::copy_file(row.library, file);
    }
    const SharedLibrary* module = nullptr;
    EXPECT_EQ(AcquireEngine("9.0", 0, environment_.Path(folder).c_str(), &module), nullptr);
    EXPECT_EQ(module, nullptr);
    EXPECT_FALSE(IsModuleLoaded(file));
    // Checked inside the loop so that a leftover entry is reported under the row that caused it,
    // not only in TearDown.
    EXPECT_EQ(EngineList::SizeForTest(), entriesBefore_);
  }
}

TEST_F(EngineListTest, TheSecondTableExportIsUsedWhenTheFirstIsMissing) {
  environment_.Scratch().MakeDirectory("server");
  const std::string file = environment_.Path("server/krrt.so");
  std::filesystem::copy_file(TEST_SERVER_FUNCS_ONLY, file);
  void* keep = dlopen(file.c_str(), RTLD_NOW);
  ASSERT_NE(keep, nullptr);
  using Counter = int64_t (*)();
  auto starts = reinterpret_cast<Counter>(dlsym(keep, "TestEngineStartsForTest"));
  auto stops = reinterpret_cast<Counter>(dlsym(keep, "TestEngineStopsForTest"));
  KRCIntFunctions* engine = AcquireEngine("8.6", 0, environment_.Path("server").c_str(), nullptr);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(starts(), 1);
  ReleaseEngine(engine);
  // The stop counter is a function inside the library, so it can be called after the release only
  // because keep still holds the module.
  EXPECT_EQ(stops(), 1);
  dlclose(keep);
}

}  // namespace
}  // namespace tarvel
