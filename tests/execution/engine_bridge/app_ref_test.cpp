// Application references against the stand-in engine: the factories and
// their failures, contexts by mode and flags, sharing one engine load, Tav
// versions, wrapped Tav ids, and projects with their items.
#include "execution/engine_bridge/app_ref.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "execution/engine_bridge/app_ref_factory.h"
#include "execution/engine_bridge/engine_list.h"
#include "execution/engine_bridge/engine_ref_test.h"
#include "execution/engine_bridge/kr_cint_functions.h"
#include "execution/engine_bridge/kr_handle_text.h"

namespace tarvel {
namespace {

using testing::AppPtr;
using testing::EngineWatch;
using testing::IsModuleLoaded;
using testing::ModuleFileOf;
using testing::TavPtr;

class AppRefTest : public testing::EngineRefTest {
 protected:
  // Returns the engine's identity text for an application; equal texts mean that two references
  // reach the same one. The text is copied before the handle is disposed, and the disposal goes
  // through the same engine's function table that read it.
  std::string Identity(I_AppRef& app) {
    KRHandle handle = nullptr;
    EXPECT_EQ(app.GetPropertyHandle(KR_APP_PROP_IDENTITY, &handle, nullptr), S_OK);
    const KRCIntFunctions functions(app.GetCIntFunctionTable());
    const std::string text = ReadHandleText(functions, handle).c_str();
    DisposeHandle(functions, handle);
    return text;
  }
};

TEST_F(AppRefTest, AServiceGetsAContextOfItsOwnInTheEngineOfItsVersion) {
  EngineWatch watch(EngineFile("9.0"));
  {
    AppPtr app = OpenApp("9.0", "KRWebServices_Calc_1");
    ASSERT_TRUE(app);
    KRRefId id = 0;
    EXPECT_EQ(app->GetAppRefId(&id), S_OK);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(app->GetAppRefId(nullptr), E_INVALIDARG);
    EXPECT_TRUE(app->IsValid());
    EXPECT_TRUE(app->GetOpenedFlag());
    EXPECT_EQ(app->GetStatus(), 0);
    EXPECT_EQ(app->GetEngineKind(), 0);
    EXPECT_STREQ(app->GetEngineVersion().c_str(), "9.0");
    EXPECT_EQ(ModuleFileOf(app->GetCIntFunctionTable()), EngineFile("9.0"));
    // Asserted rather than expected, because the next line dereferences the pointer.
    ASSERT_NE(app->GetEngineModule(), nullptr);
    EXPECT_TRUE(app->GetEngineModule()->IsLoaded());

    const KREngineStatsForTest stats = watch.Stats();
    EXPECT_STREQ(stats.lastContextName, "KRWebServices_Calc_1");
    // The same engine bit that kContexts expects for factory flag 8.
    EXPECT_EQ(stats.lastContextFlags, 0x40000u);
    EXPECT_EQ(stats.lastOpenAppPort, 3363);
    EXPECT_EQ(stats.lastOpenAppTimeout, -1);
    EXPECT_EQ(stats.liveAppIds, 1);  // the root application was closed again
    EXPECT_EQ(stats.liveContexts, 1);
    EXPECT_EQ(stats.liveHandles, 0);

    KRHandle version = nullptr;
    ASSERT_EQ(app->GetPropertyHandle(KR_APP_PROP_VERSION_TEXT, &version, nullptr), S_OK);
    const KRCIntFunctions functions(app->GetCIntFunctionTable());
    EXPECT_STREQ(ReadHandleText(functions, version).c_str(), "9.0.1");
    DisposeHandle(functions, version);
  }
  // The application went with the inner scope, so its id and its context must both be closed by
  // now.
  EXPECT_EQ(watch.Stats().liveAppIds, 0);
  EXPECT_EQ(watch.Stats().liveContexts, 0);
}

TEST_F(AppRefTest, QueryInterfaceAnswersForItsOwnInterfaceOnly) {
  AppPtr app = OpenApp("9.0");
  void* out = nullptr;
  ASSERT_EQ(app->QueryInterface(kIID_I_AppRef, &out), S_OK);
  EXPECT_EQ(out, app.Get());
  // A successful query hands out a counted reference, so each one is given back; otherwise the
  // application would outlive its AppPtr.
  static_cast<I_AppRef*>(out)->Release();
  ASSERT_EQ(app->QueryInterface(kIID_IUnknown, &out), S_OK);
  static_cast<I_AppRef*>(out)->Release();
  // Until this call, out still holds the pointer from the query before, so the null below shows
  // that a refused query clears it.
  EXPECT_EQ(app->QueryInterface(kIID_I_TavRef, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(app->QueryInterface(kIID_I_AppRef, nullptr), E_INVALIDARG);
}

TEST_F(AppRefTest, TwoUsersOfOneVersionShareOneLoadUntilTheLastGoes) {
  // The list is shared by the whole process, so the test compares with the size it finds instead
  // of assuming an empty list.
  const uint32_t entries = EngineList::SizeForTest();
  AppPtr first = OpenApp("8.6", "first");
  AppPtr second = OpenApp("8.6", "second");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->GetCIntFunctionTable(), second->GetCIntFunctionTable());
  EXPECT_EQ(first->GetEngineModule(), second->GetEngineModule());
  EXPECT_EQ(EngineList::SizeForTest(), entries + 1);
  // One engine load is shared, yet each reference has a context of its own.
  EXPECT_NE(Identity(*first.Get()), Identity(*second.Get()));
  first.Reset();
  // The second reference alone has to keep the module loaded; unloading it here would leave that
  // reference with a function table pointing into unmapped code.
  EXPECT_TRUE(IsModuleLoaded(EngineFile("8.6")));
  second.Reset();
  EXPECT_FALSE(IsModuleLoaded(EngineFile("8.6")));
  EXPECT_EQ(EngineList::SizeForTest(), entries);
}

TEST_F(AppRefTest, TheSecondFlavourIsItsOwnEngine) {
  I_AppRef* app = nullptr;
  uint32_t error = 99;
  // The true after the error pointer selects the flavour: the version text is the same 9.0 as
  // elsewhere, but the function table must come from the krqxrt file.
  ASSERT_EQ(CreateAppRefForVersion("9.0", &app, &error, true, 1, "qx", nullptr, 8, nullptr, nullptr,
                                   nullptr),
            S_OK);
  AppPtr held = AppPtr::Adopt(app);
  EXPECT_EQ(held->GetEngineKind(), 1);
  EXPECT_EQ(ModuleFileOf(held->GetCIntFunctionTable()), EngineFile("9.0", "krqxrt"));
}

TEST_F(AppRefTest, TheHostsOwnEngineServesInProcessApplications) {
  I_AppRef* app = nullptr;
  // Preset to a value no success reports, so the 0 below proves that the factory wrote it.
  uint32_t error = 99;
  ASSERT_EQ(CreateAppRefInProcess(&app, &error, 1, "in-process", nullptr, 8), S_OK);
  EXPECT_EQ(error, 0u);
  AppPtr held = AppPtr::Adopt(app);
  EXPECT_EQ(held->GetEngineKind(), 2);
  EXPECT_STREQ(held->GetEngineVersion().c_str(), "");
  EXPECT_TRUE(held->IsValid());
}

// One failing factory call. With nullOut the call gets no out pointer at all; error is the
// expected error value, while the return value is the same for every row.
struct FailureRow {
  const char* name;
  const char* version;
  bool nullOut;
  const char* context;
  uint32_t error;
};

// The last row differs from the others: its version exists, so the engine itself refuses and its
// own code is passed on instead of kKRErrorRefused.
const FailureRow kFailures[] = {
    {"no out pointer", "9.0", true, "a", kKRErrorRefused},
    {"no engine of that version", "7.1", false, "a", kKRErrorRefused},
    {"no version", nullptr, false, "a", kKRErrorRefused},
    {"a context the engine refuses", "9.0", false, "", static_cast<uint32_t>(KR_ERR_ARGUMENT)},
};

TEST_F(AppRefTest, AFactoryThatFailsAnswersOneAndSaysWhyInTheError) {
  const uint32_t entries = EngineList::SizeForTest();
  for (const FailureRow& row : kFailures) {
    SCOPED_TRACE(row.name);
    // A non-null address that is not dereferenced; it only shows that the factory sets the out
    // pointer to null when it fails.
    I_AppRef* app = reinterpret_cast<I_AppRef*>(this);
    uint32_t error = 99;
    EXPECT_EQ(CreateAppRefForVersion(row.version, row.nullOut ? nullptr : &app, &error, false, 1,
                                     row.context, nullptr, 8, nullptr, nullptr, nullptr),
              kAppRefFactoryFailed);
    EXPECT_EQ(error, row.error);
    if (!row.nullOut) {
      EXPECT_EQ(app, nullptr);
    }
    // Also holds for the row that fails after its engine was found: the load taken for the attempt
    // must be given up again.
    EXPECT_EQ(EngineList::SizeForTest(), entries);
  }
}

// One factory call and its outcome. An engineFlags of 0 means that the engine's record of the last
// created context is not looked at for this row.
struct ContextRow {
  const char* name;
  int32_t mode;
  const char* context;
  const char* secondText;
  uint32_t flags;
  HRESULT result;
  uint32_t error;
  bool sameAsExisting;   // the application is the one of the context "existing"
  uint32_t engineFlags;  // of a created context
};

// Flag 8 becomes 0x40000, flag 16 becomes 0x200000, and other bits pass unchanged: 8 | 16 | 1
// gives 0x40000 + 0x200000 + 1 = 0x240001. Row order matters for "missing": it must fail to open
// before a later row creates it.
const ContextRow kContexts[] = {
    {"created, flag 8", kAppRefCreateContext, "new", nullptr, 8, S_OK, 0, false, 0x40000},
    {"created, flag 16", kAppRefCreateContext, "new", nullptr, 16, S_OK, 0, false, 0x200000},
    {"created, other bits pass", kAppRefCreateContext, "new", "second", 8 | 16 | 1, S_OK, 0, false,
     0x240001},
    {"created twice", kAppRefCreateContext, "existing", nullptr, 8, kAppRefFactoryFailed,
     KR_ERR_EXISTS, false, 0},
    {"opened", kAppRefOpenContext, "existing", nullptr, 0, S_OK, 0, true, 0},
    {"opened but missing", kAppRefOpenContext, "missing", nullptr, 0, kAppRefFactoryFailed,
     KR_ERR_FILE_NOT_FOUND, false, 0},
    {"opened or created, existing", kAppRefOpenOrCreate, "existing", nullptr, 8, S_OK, 0, true, 0},
    {"opened or created, missing", kAppRefOpenOrCreate, "missing", nullptr, 8, S_OK, 0, false,
     0x40000},
    {"the root application", kAppRefRootOnly, nullptr, nullptr, 0, S_OK, 0, false, 0},
};

TEST_F(AppRefTest, TheModeChoosesHowTheContextIsReached) {
  EngineWatch watch(EngineFile("9.0"));
  // Held through the whole loop, since some rows open this context and one must collide with it.
  AppPtr existing = OpenApp("9.0", "existing");
  for (const ContextRow& row : kContexts) {
    SCOPED_TRACE(row.name);
    I_AppRef* app = nullptr;
    uint32_t error = 99;
    EXPECT_EQ(CreateAppRefForVersion("9.0", &app, &error, false, row.mode, row.context,
                                     row.secondText, row.flags, nullptr, nullptr, nullptr),
              row.result);
    EXPECT_EQ(error, row.error);
    // Released at the end of each turn, and its context with it. Three rows create "new", and the
    // second would fail with KR_ERR_EXISTS if the first were still held. After a failure there is
    // nothing to hold, and the pointer is null.
    AppPtr held = AppPtr::Adopt(app);
    if (row.result != S_OK) continue;
    EXPECT_EQ(Identity(*held.Get()) == Identity(*existing.Get()), row.sameAsExisting);
    // Rows that create no context are skipped, as the engine's last-context values would then
    // describe an earlier call.
    if (row.engineFlags != 0) {
      const KREngineStatsForTest stats = watch.Stats();
      EXPECT_EQ(stats.lastContextFlags, row.engineFlags);
      EXPECT_STREQ(stats.lastContextSecondText, row.secondText ? row.secondText : "");
    }
  }
  // This reference still holds an id of its own, so it has to go before the counts can be zero.
  existing.Reset();
  EXPECT_EQ(watch.Stats().liveAppIds, 0);
  EXPECT_EQ(watch.Stats().liveHandles, 0);
}

// One GetTavVersion call. The size is what the call is told, which may be less than the 16 bytes
// the test's buffer really has.
struct VersionRow {
  const char* name;
  const char* saved;  // the Tav file's Version setting, or none
  uint32_t size;
  HRESULT result;
  const char* expected;
};

// The size includes the terminating zero: "10.25" needs 6 characters, so 5 is refused, and "8.6"
// needs 4, so 3 is refused. Of a longer version only the first two parts count, so 8.6.1 gives
// 8.6.
const VersionRow kVersions[] = {
    {"a patch version", "8.6.1", 16, S_OK, "8.6"},
    {"major.minor", "10.25", 16, S_OK, "10.25"},
    {"major only", "12", 16, S_OK, "12"},
    {"the engine's own when the file has none", nullptr, 16, S_OK, "9.0"},
    {"a text that is no version", "x1", 16, E_INVALIDARG, ""},
    {"a buffer too small for the answer", "10.25", 5, E_INVALIDARG, ""},
    {"a buffer below four characters", "8.6", 3, E_INVALIDARG, ""},
};

TEST_F(AppRefTest, TheTavVersionIsMajorMinorOfTheSavedVersion) {
  for (const char* engine : {"9.0", "8.6"}) {  // new and old text-to-path entries
    SCOPED_TRACE(engine);
    EngineWatch watch(EngineFile(engine));
    AppPtr app = OpenApp(engine);
    for (const VersionRow& row : kVersions) {
      SCOPED_TRACE(row.name);
      // Each row overwrites the same file; a row without a saved version leaves it empty, so the
      // answer must come from the engine.
      const std::string path = WriteTav(
          "versioned.tav", row.saved ? std::string("Version = \"") + row.saved + "\"\n" : "");
      char buffer[16] = "unchanged";
      uint32_t error = 99;
      EXPECT_EQ(app->GetTavVersion(path.c_str(), buffer, row.size, &error), row.result);
      if (row.result == S_OK) {
        // Only the row without a saved version depends on the engine. The table lists 9.0 for it,
        // so under the 8.6 engine the expected text is replaced by 8.6.
        const std::string expected =
            std::string(engine) == "9.0" || row.saved ? row.expected : "8.6";
        EXPECT_STREQ(buffer, expected.c_str());
      } else {
        EXPECT_EQ(error, 1u);
      }
    }
    uint32_t error = 0;
    char buffer[16];
    EXPECT_EQ(app->GetTavVersion("", buffer, sizeof buffer, &error), E_INVALIDARG);
    // Unlike a refused argument or version text, which reports error 1, a missing file passes on
    // the engine's own code with E_UNEXPECTED.
    EXPECT_EQ(
        app->GetTavVersion(environment_.Path("missing.tav").c_str(), buffer, sizeof buffer, &error),
        E_UNEXPECTED);
    EXPECT_EQ(error, static_cast<uint32_t>(KR_ERR_FILE_NOT_FOUND));
    // The failing calls count here too: each must have released the paths and handles it made on
    // the way.
    EXPECT_EQ(watch.Stats().livePaths, 0);
    EXPECT_EQ(watch.Stats().liveHandles, 0);
  }
}

TEST_F(AppRefTest, AWrappedTavIdIsTakenOverAndClosed) {
  EngineWatch watch(EngineFile("9.0"));
  {
    AppPtr app = OpenApp("9.0");
    const std::string path =
        WriteTav("named.tav", "Name = \"" + environment_.Path("named.tav") +
                                  "\"\nTerminal 0 = out n : I32\nStep set n 5\n");
    KRRefId appId = 0;
    app->GetAppRefId(&appId);
    const KRCIntFunctions functions(app->GetCIntFunctionTable());
    KRRefId tavId = 0;
    // Opened directly through the function table, so at this point no object owns the id and
    // nothing would close it.
    ASSERT_EQ(
        functions.OpenTavRef(appId, path.c_str(), nullptr, 0, &tavId, nullptr, nullptr, nullptr),
        0);

    I_TavRef* byType = nullptr;
    uint32_t error = 99;
    // With the first flag true the result has a Tav id of its own. The original id stays open, as
    // it is wrapped again below.
    ASSERT_EQ(app->WrapTavRefId(tavId, true, true, &byType, &error, nullptr, 0), S_OK) << error;
    TavPtr other = TavPtr::Adopt(byType);
    KRRefId otherId = 0;
    other->GetTavRefId(&otherId);
    EXPECT_NE(otherId, tavId);
    EXPECT_EQ(other->Run(&error, 0, 0, false), S_OK);

    I_TavRef* wrapped = nullptr;
    // With the first flag false the very same id is wrapped, and from here on the wrapper closes
    // it; the test must not close it as well.
    ASSERT_EQ(app->WrapTavRefId(tavId, false, true, &wrapped, &error, nullptr, 0), S_OK) << error;
    TavPtr held = TavPtr::Adopt(wrapped);
    KRRefId heldId = 0;
    held->GetTavRefId(&heldId);
    EXPECT_EQ(heldId, tavId);
    EXPECT_TRUE(held->IsParamBlockReady());
    EXPECT_EQ(held->Run(&error, 0, 0, false), S_OK);
    EXPECT_EQ(watch.Stats().liveAppIds, 1);  // the owner's id was this application's: closed

    EXPECT_EQ(app->WrapTavRefId(0, false, true, &wrapped, &error, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(app->WrapTavRefId(tavId, false, true, nullptr, &error, nullptr, 0), E_INVALIDARG);
  }
  // The test itself closed no Tav id, so zero means that both wrappers closed theirs, each exactly
  // once.
  EXPECT_EQ(watch.Stats().liveTavRefs, 0);
  EXPECT_EQ(watch.Stats().liveAppIds, 0);
  EXPECT_EQ(watch.Stats().liveHandles, 0);
}

TEST_F(AppRefTest, ProjectsAndItemsAreOpenedAndClosed) {
  EngineWatch watch(EngineFile("9.0"));
  environment_.Scratch().WriteFile("app.krproj", "project\n");
  {
    AppPtr app = OpenApp("9.0");
    I_ProjRef* opened = nullptr;
    uint32_t error = 99;
    ASSERT_EQ(app->OpenProject(environment_.Path("app.krproj").c_str(), &opened, &error), S_OK);
    hj::brx::RefPtr<I_ProjRef> project = hj::brx::RefPtr<I_ProjRef>::Adopt(opened);
    KRRefId projectId = 0;
    KRRefId projectAppId = 0;
    KRRefId appId = 0;
    project->GetProjectRefId(&projectId);
    project->GetAppRefId(&projectAppId);
    app->GetAppRefId(&appId);
    EXPECT_NE(projectId, 0u);
    EXPECT_EQ(projectAppId, appId);

    const KRCIntFunctions functions(project->GetCIntFunctionTable());
    KRHandle name = nullptr;
    ASSERT_EQ(PutHandleText(functions, &name, "Main.tav"), 0);
    KRRefId itemId = 0;
    // The method takes pointers to its arguments: first the place for the resulting item id, then
    // the name handle. The handle remains the test's own and is disposed after the call.
    void* args[] = {&itemId, &name};
    ASSERT_EQ(project->InvokeMethod(KR_PROJ_METHOD_OPEN_ITEM, 2, args, &error), S_OK);
    DisposeHandle(functions, name);
    I_ProjItemRef* item = nullptr;
    ASSERT_EQ(project->OpenProjectItem(itemId, &item, &error), S_OK);
    hj::brx::RefPtr<I_ProjItemRef> heldItem = hj::brx::RefPtr<I_ProjItemRef>::Adopt(item);
    KRRefId heldItemId = 0;
    heldItem->GetAppRefId(&heldItemId);
    // For a project item, GetAppRefId answers the id of the item, not that of the application.
    EXPECT_EQ(heldItemId, itemId);
    KRHandle itemName = nullptr;
    ASSERT_EQ(heldItem->GetPropertyHandle(KR_PROJ_PROP_PATH, &itemName, &error), S_OK);
    EXPECT_STREQ(ReadHandleText(functions, itemName).c_str(), "Main.tav");
    DisposeHandle(functions, itemName);
    EXPECT_EQ(watch.Stats().liveProjectItems, 1);

    // Kept as a raw pointer and not adopted: the project keeps the reference, so a Release here
    // would be one too many.
    I_AppRef* projectApp = nullptr;
    ASSERT_EQ(project->GetAppRef(&projectApp), S_OK);
    I_AppRef* again = nullptr;
    project->GetAppRef(&again);
    EXPECT_EQ(again, projectApp);  // made once, lent
    EXPECT_EQ(projectApp->GetEngineKind(), 2);
    // This object wraps the id that app already has open, so it reports that it did not open it
    // and must leave the closing to app.
    EXPECT_FALSE(projectApp->GetOpenedFlag());
    KRRefId wrappedId = 0;
    projectApp->GetAppRefId(&wrappedId);
    EXPECT_EQ(wrappedId, appId);

    // The variable still holds the first project's address, which project owns by now; the failed
    // call must set it to null without touching that project.
    EXPECT_EQ(app->OpenProject(environment_.Path("none.krproj").c_str(), &opened, &error),
              E_UNEXPECTED);
    EXPECT_EQ(error, static_cast<uint32_t>(KR_ERR_FILE_NOT_FOUND));
    EXPECT_EQ(opened, nullptr);
  }
  const KREngineStatsForTest stats = watch.Stats();
  EXPECT_EQ(stats.liveProjects, 0);
  EXPECT_EQ(stats.liveProjectItems, 0);
  EXPECT_EQ(stats.liveAppIds, 0);  // the wrapping application did not own its id
  EXPECT_EQ(stats.liveHandles, 0);
}

TEST_F(AppRefTest, AnEngineBeforeProjectsRefusesThem) {
  // The file exists, so the refusal below comes from the engine's age: error 1, not the
  // file-not-found code that a missing project gives on 9.0.
  environment_.Scratch().WriteFile("app.krproj", "project\n");
  AppPtr app = OpenApp("8.6");
  I_ProjRef* opened = nullptr;
  uint32_t error = 99;
  EXPECT_EQ(app->OpenProject(environment_.Path("app.krproj").c_str(), &opened, &error),
            E_UNEXPECTED);
  EXPECT_EQ(error, 1u);
  EXPECT_EQ(opened, nullptr);
}

}  // namespace
}  // namespace tarvel
