// Services and Tavs registered with the application server: engines and
// contexts, the cache of Tavs kept loaded, the Tav password.
#include <gtest/gtest.h>

#include "execution/engine_bridge/execution_status.h"
#include "execution/engine_bridge/kr_ref_interfaces.h"
#include "execution/tav_calls/tav_application.h"
#include "execution/tav_calls/request_values.h"
#include "support/tav_builder.h"
#include "execution/tav_calls/tav_instance_manager.h"
#include "execution/tav_calls/tav_world.h"

namespace tarvel::testing {
namespace {

using belmix::KRDataType;
using belmix::MethodKind;
using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;
using hj::support::Describe;
using hj::support::Scalar;

using InjectOpenFailureFn = KRInjectOpenFailureForTestFn;

// Writes a Tav file whose only step adds 1 to its output n, so a first call gives 1, and describes
// it as a web method. The checksum is taken from the file after it is written, so registration
// finds a matching one. extraLines go ahead of the terminal, which lets a test put in a setting
// such as a password. The file is named after the Tav, so two Tavs in one world need different
// names.
std::unique_ptr<belmix::TavInfo> CounterTav(TavWorld& world, const wchar_t* name, bool autoLoad,
                                            const std::string& extraLines = "") {
  const std::string path =
      world.WriteTav(NString(WString(name)).c_str() + std::string(".tav"),
                     extraLines + "Terminal 0 = out n : I32\nStep add n n 1\n");
  return Describe(name, path, MethodKind::WebMethod, TavWorld::Checksum(path), autoLoad,
                  {{L"n", 0, true, Scalar(KRDataType::I32)}});
}

TEST(TavRegistration, StripKRVersionKeepsMajorAndMinor) {
  const struct {
    const char* text;
    const char* expected;
  } rows[] = {{"8.6.1", "8.6"}, {"8.6f1", "8.6"}, {"86", "86"},          {"9.0", "9.0"},
              {"", ""},         {"x9", ""},       {"10.25.3.1", "10.25"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    StatusChain status;
    EXPECT_STREQ(TavApplication::StripKRVersion(row.text, status).c_str(), row.expected);
  }
}

TEST(TavRegistration, ServicesOfOneVersionGetContextsOfTheirOwn) {
  TavWorld world;
  StatusChain status;
  // The world has already registered Calc under kService, so the second service needs a handle of
  // its own.
  world.Server().RegisterService(WString(L"Other"), TavWorld::kService + 1, "9.0.3", false, status);
  ASSERT_EQ(status.code, 0);
  const WString first = world.Server().FindApplicationForTest(TavWorld::kService)->getContextName();
  const WString second =
      world.Server().FindApplicationForTest(TavWorld::kService + 1)->getContextName();
  // A Find result of 0 means that the context name begins with this text, so each service's own
  // name is part of its context name.
  EXPECT_EQ(first.Find(L"KRWebServices_Calc_{"), 0u);
  EXPECT_EQ(second.Find(L"KRWebServices_Other_{"), 0u);
  EXPECT_NE(NString(first).c_str() + first.Find(L'{'), NString(second).c_str() + second.Find(L'{'));
  // One context belongs to Calc and one to Other; a shared context would leave the count at 1.
  EXPECT_EQ(world.Stats().liveContexts, 2);
}

TEST(TavRegistration, ServiceHandlesAreChecked) {
  TavWorld world;
  const struct {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; server and status
    // reach them as arguments.
    void (*act)(TavApplicationServer&, StatusChain&);
    int32_t code;
  } rows[] = {
      {"registered twice",
       [](TavApplicationServer& server, StatusChain& status) {
         // The name and the handle are those the world registered itself, so this is the second
         // registration of the same service.
         server.RegisterService(WString(L"Calc"), TavWorld::kService, "9.0", false, status);
       },
       kStatusServiceRegistered},
      {"unregister unknown",
       [](TavApplicationServer& server, StatusChain& status) {
         server.UnregisterService(TavWorld::kService + 7, status);
       },
       kStatusUnknownService},
      {"app reference of unknown",
       [](TavApplicationServer& server, StatusChain& status) {
         EXPECT_EQ(server.GetAppRef(TavWorld::kService + 7, status), nullptr);
       },
       kStatusUnknownService},
      {"engine version nobody has",
       [](TavApplicationServer& server, StatusChain& status) {
         // Handle kService + 9 is free, so the version is the only reason left for the refusal.
         server.RegisterService(WString(L"Future"), TavWorld::kService + 9, "42.0", false, status);
       },
       kStatusAppNotCreated},
  };
  // The rows share one world, so a row that registered or removed a service by mistake could
  // change the result of those after it.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    StatusChain status;
    row.act(world.Server(), status);
    EXPECT_EQ(status.code, row.code);
  }
  // None of the refused calls may have harmed the service that was there first: Calc still has its
  // application reference.
  StatusChain status;
  EXPECT_NE(world.Server().GetAppRef(TavWorld::kService, status), nullptr);
  EXPECT_EQ(status.code, 0);
}

// Auto load opens a reference at registration and keeps it. The manager then refuses to cache a
// second one, and unregistering releases the reference and removes the manager.
TEST(TavRegistration, AutoLoadKeepsTheTavLoaded) {
  TavWorld world;
  // Taken once the world is set up, so that the checks below count only what this Tav adds.
  const int64_t refsBefore = world.Stats().liveTavRefs;
  StatusChain status;
  belmix::TavInfo* cached = world.Register(CounterTav(world, L"Cached", true), status);
  ASSERT_EQ(status.code, 0);
  // Registration also opens the Tav for its checksum test. A rise of exactly one shows that only
  // the cached reference stays open.
  EXPECT_EQ(world.Stats().liveTavRefs, refsBefore + 1);

  auto application = world.Server().FindApplicationForTest(TavWorld::kService);
  // The refusal goes into a status of its own, because status is checked for 0 again after the Tav
  // is unregistered.
  StatusChain again;
  application->CacheTav(cached, again);
  EXPECT_EQ(again.code, kStatusTavAlreadyCached);

  world.Server().UnregisterTav(TavWorld::kService, cached, status);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(world.Stats().liveTavRefs, refsBefore);
  // The name is read from cached after its unregistration, so the TavInfo has to outlive its
  // manager.
  EXPECT_EQ(application->FindManagerForTest(cached->getName()), nullptr);
}

// Auto load fills the cache, so the first flush has a reference to drop. The manager itself stays,
// and its second flush finds the cache empty and reports that.
TEST(TavRegistration, FlushWithoutCacheIsAnError) {
  TavWorld world;
  StatusChain status;
  belmix::TavInfo* plain = world.Register(CounterTav(world, L"Plain", true), status);
  auto manager = world.Server()
                     .FindApplicationForTest(TavWorld::kService)
                     ->FindManagerForTest(plain->getName());
  manager->FlushTav(status);
  EXPECT_EQ(status.code, 0);
  manager->FlushTav(status);
  EXPECT_EQ(status.code, kStatusNothingCached);
}

TEST(TavRegistration, UnregisterOfAnUnregisteredTavOnlyFlushes) {
  TavWorld world;
  StatusChain status;
  belmix::TavInfo* tav = world.Register(CounterTav(world, L"Kept", false), status);
  // With the flag cleared, UnregisterTav takes the path that leaves the manager in place; for a
  // Tav still marked as registered it removes the manager.
  tav->setRegistered(false);
  // Auto load is off, so nothing is cached. The call still reports 0, whereas FlushTav called
  // directly on a manager with an empty cache reports kStatusNothingCached.
  world.Server().UnregisterTav(TavWorld::kService, tav, status);
  EXPECT_EQ(status.code, 0);
  EXPECT_NE(
      world.Server().FindApplicationForTest(TavWorld::kService)->FindManagerForTest(tav->getName()),
      nullptr);
}

TEST(TavRegistration, FailedCacheLeavesNoManager) {
  TavWorld world;
  // The function comes from the engine library itself, and the cast must match its real signature.
  // It is called after the SharedLibrary temporary is gone, so it counts on the library staying
  // loaded by other means.
  auto inject = reinterpret_cast<InjectOpenFailureFn>(
      hj::brx::osdep::SharedLibrary(
          WString((EngineEnvironment::BuiltEngines() + "/9.0/krrt.so").c_str()))
          .GetProcAddress(KR_EXPORT_INJECT_OPEN_FAILURE_FOR_TEST, false));
  inject(1, 1, KR_ERR_FILE_NOT_FOUND);  // the checksum test passes, the cache fails
  StatusChain status;
  // Register hands back the TavInfo even when registration fails; the lookup by name below needs
  // it.
  belmix::TavInfo* tav = world.Register(CounterTav(world, L"Unlucky", true), status);
  EXPECT_EQ(status.code, kStatusTavRefNotCreated);
  EXPECT_EQ(
      world.Server().FindApplicationForTest(TavWorld::kService)->FindManagerForTest(tav->getName()),
      nullptr);
}

// The path is that of a written file with ".missing" added, so the folder exists and the file does
// not. Auto load is off, so the failure comes from registration itself and not from caching.
TEST(TavRegistration, MissingTavFileFailsRegistration) {
  TavWorld world;
  StatusChain status;
  world.Register(Describe(L"Ghost", world.WriteTav("x.tav", "") + ".missing", MethodKind::WebMethod,
                          0, false, {}),
                 status);
  EXPECT_EQ(status.code, kStatusTavRefNotCreated);
}

TEST(TavRegistration, PasswordOpensProtectedTavs) {
  const struct {
    const char* name;
    const char* password;
    int32_t code;
  } rows[] = {
      {"right password", "abcd", 0},
      {"wrong password", "wxyz", kStatusTavRefNotCreated},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TavPassword password;
    ASSERT_TRUE(password.Set(NString(row.password)));
    // The password is given to the world when it is built, so each row needs a world of its own.
    TavWorld world("9.0", password);
    const int64_t withPassword = world.Stats().opensWithPassword;
    StatusChain status;
    belmix::TavInfo* tav =
        world.Register(CounterTav(world, L"Locked", false, "Password = abcd\n"), status);
    EXPECT_EQ(status.code, row.code);
    if (row.code != 0) continue;  // the engine refused the password it was given
    // Auto load is off, so registration makes the only open with the password. The count is read
    // before the call below.
    EXPECT_EQ(world.Stats().opensWithPassword - withPassword, 1);
    // A call opens its own reference without the password, as the engine allows.
    auto request = RequestOf(*tav);
    world.Server().RunTav(TavWorld::kService, request.get(), status);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(ScalarOf<int32_t>(*request, L"n"), 1);
  }
}

TEST(TavRegistration, PasswordSettingTakesFourLowerCaseLetters) {
  // In the last row the first two bytes are one accented letter in UTF-8, so the text has four
  // bytes but is not four letters from a to z. The literal is split because b and c are hex digits
  // and would otherwise be read as part of the \xA9 escape.
  const struct {
    const char* text;
    bool taken;
  } rows[] = {{"abcd", true},
              {"", true},
              {"abc", false},
              {"abcde", false},
              {"ABCD", false},
              {"ab1d", false},
              {"ab d", false},
              {"\xC3\xA9"
               "bc",
               false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    TavPassword password;
    EXPECT_EQ(password.Set(NString(row.text)), row.taken);
    // A refused text leaves the password empty. The empty text is taken and also leaves it empty,
    // hence the second condition.
    EXPECT_EQ(password.IsEmpty(), !row.taken || row.text[0] == '\0');
  }
}

TEST(TavRegistration, PasswordSettingComesFromTheHostProgramsIniFile) {
  const struct {
    const char* name;
    const char* ini;
    const char* expected;  // null: none
  } rows[] = {
      {"four letters", "[Korlan]\nTavPassword = qrst\n", "qrst"},
      {"wrong form", "[Korlan]\nTavPassword = Qrst\n", nullptr},
      {"no key", "[Korlan]\nOther = 1\n", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EngineEnvironment environment;  // the host program lies in its scratch folder
    // The file must be in place before FromHostSettings reads it on the next line.
    environment.Scratch().WriteFile("host/hjhost.ini", row.ini);
    const TavPassword password = TavPassword::FromHostSettings();
    // A null pointer means that there is no password to hand to the engine. A setting of the wrong
    // form, such as "Qrst", ends up the same as a missing key.
    if (row.expected == nullptr) {
      EXPECT_EQ(password.ForEngine(), nullptr);
    } else {
      EXPECT_STREQ(password.ForEngine(), row.expected);
    }
  }
}

// A has a cached reference and B has none, and neither is unregistered first, so taking down the
// service alone must release what its Tavs still hold.
TEST(TavRegistration, UnregisterServiceReleasesItsEngineObjects) {
  TavWorld world;
  StatusChain status;
  world.Register(CounterTav(world, L"A", true), status);
  world.Register(CounterTav(world, L"B", false), status);
  ASSERT_EQ(status.code, 0);
  world.UnregisterService();
  const KREngineStatsForTest stats = world.Stats();
  // These are absolute counts, not differences: with its only service gone, the world may leave
  // nothing open in the engine.
  EXPECT_EQ(stats.liveTavRefs, 0);
  EXPECT_EQ(stats.liveContexts, 0);
  EXPECT_EQ(world.Server().FindApplicationForTest(TavWorld::kService), nullptr);
}

}  // namespace
}  // namespace tarvel::testing
