// The registry: the first-segment grammar, handles, lookups, and requests
// matched and run end to end on the stand-in engine and the test library,
// also while the administration side deletes and reloads the service.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "execution/engine_bridge/execution_status.h"
#include "hj/brx/osdep/shared_library.h"
#include "service_management/service_world.h"
#include "service_model/values/tav_info.h"

namespace tarvel::testing {
namespace {

using belmix::TavInfo;
using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;

// Both constants only shorten the request tables below.
constexpr auto kGet = RoutingTemplate::kGet;
constexpr auto kPost = RoutingTemplate::kPost;

// Goes through the terminal's string form and parses that, so one helper serves whatever numeric
// type the terminal holds. Text that does not begin with a number makes std::stod throw instead of
// giving 0.
double Output(TavInfo& tav, const wchar_t* name) {
  WString text;
  StatusChain status;
  tav.findTerminal(WString(name))->getParameter()->GetStringValue(text, status);
  return std::stod(NString(text).c_str());
}

TEST(ServiceManager, FirstSegmentGrammar) {
  const struct {
    const char* url;
    bool ok;
    const char* name;
  } rows[] = {
      {"/svc", true, "svc"},      {"/svc/", true, "svc"},      {"/svc/a/b", true, "svc"},
      {"/svc/a/b/", true, "svc"}, {"/", false, nullptr},       {"", false, nullptr},
      {"svc/a", false, nullptr},  {"/svc//x", false, nullptr}, {"//svc", false, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url);
    WString name;
    ASSERT_EQ(ServiceManager::GetServiceNameFromURL(row.url, name), row.ok);
    // The refused rows carry a null name, so the comparison has to stay behind this check.
    if (row.ok) {
      EXPECT_EQ(NString(name), NString(row.name));
    }
  }
}

// A number is used up by each attempt, not by each success: calc gets 2990, the failing load of
// broken takes 2991 and answers 0, and orders gets 2992.
TEST(ServiceManager, HandlesCountUpAndAFailedLoadUsesItsNumber) {
  ServiceWorld world;
  world.CopyFixture("calc");
  world.CopyFixture("calc", "broken");
  // The find-and-replace renames the key, which leaves the copy without a TavList entry. The
  // directory and its other files stay as they were, so the description alone makes the load fail.
  world.EditDescription("broken", "TavList=", "NoTavList=");
  world.CopyFixture("orders", "orders", "Orders");
  EXPECT_EQ(world.Load("calc"), 2990u);
  EXPECT_EQ(world.Load("broken"), 0u);
  EXPECT_EQ(world.Load("orders"), 2992u);
  world.Unload(L"Orders");
  // Puts the counter at its upper end. The next number would wrap to 0, which Load uses for "not
  // loaded", so the handle has to come out as 1.
  world.Manager().SetCurrentWsHandleForTest(0xFFFFFFFFu);
  EXPECT_EQ(world.Load("orders"), 1u);  // never 0
}

TEST(ServiceManager, LookupsByNameAliasAndHandle) {
  ServiceWorld world;
  world.CopyFixture("calc");
  const uint32_t handle = world.Load("calc");
  StatusChain status;
  ServiceManager& manager = world.Manager();
  // The name is found whatever its case, as CALC here and calc further down reach the same
  // service.
  WebService* calc = manager.GetWebServiceByName(WString(L"CALC"), status);
  ASSERT_NE(calc, nullptr);
  EXPECT_EQ(manager.GetWebServiceByAlias(WString(L"Calculator"), status), calc);
  // Names and aliases are separate keys: the service's own name does not find it through the alias
  // lookup.
  EXPECT_EQ(manager.GetWebServiceByAlias(WString(L"Calc"), status), nullptr);
  EXPECT_EQ(manager.GetWebServiceByHandle(handle, status), calc);
  EXPECT_EQ(manager.GetWebServiceHandleByName(WString(L"calc"), status), handle);
  EXPECT_EQ(manager.GetWebServicePathByHandle(handle, WString(L"ticker"), status), 1339u);
  EXPECT_EQ(manager.GetWebServicePathByHandle(handle, WString(L"none"), status), 0u);
  // An unknown handle and an unknown path name give the same answer, 0.
  EXPECT_EQ(manager.GetWebServicePathByHandle(4711, WString(L"Add"), status), 0u);
  // One status went through all the lookups above, misses included. A miss shows only in the null
  // or 0 it returns and is not recorded as an error.
  EXPECT_EQ(status.code, 0);
  EXPECT_NE(manager.GetAppRef(handle, status), nullptr);
}

TEST(ServiceManager, UnknownHandlesAndLibraryServicesGiveUnknownService) {
  ServiceWorld world;
  world.CopyFixture("orders", "orders", "Orders");
  const uint32_t orders = world.Load("orders");
  ServiceManager& manager = world.Manager();
  // Built by hand because no service is there to match it from; the handle is refused before the
  // Tav matters.
  TavInfo tav(WString(L"x"), WString(), belmix::MethodKind::WebMethod, WString(), WString(), 0,
              false, false, true, belmix::TerminalOutputType::NotSet, true, true);
  const struct {
    const char* name;
    std::function<void(StatusChain&)> call;
  } rows[] = {
      {"RunTav", [&](StatusChain& s) { manager.RunTav(4711, &tav, 1, s); }},
      {"GetAppRef", [&](StatusChain& s) { EXPECT_EQ(manager.GetAppRef(4711, s), nullptr); }},
      {"GetAppRef of a library service",
       [&](StatusChain& s) { EXPECT_EQ(manager.GetAppRef(orders, s), nullptr); }},
      {"increment", [&](StatusChain& s) { manager.IncrementActiveThreadCnt(4711, s); }},
      {"decrement", [&](StatusChain& s) { manager.DecrementActiveThreadCnt(4711, s); }},
      {"key check",
       [&](StatusChain& s) {
         // The answer is false for an unknown service too, so false alone does not mean that no
         // key is needed. The status tells the two cases apart.
         EXPECT_FALSE(manager.DoesWebServiceNeedApiKey(4711, "/x/y", kGet, s));
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh status for each row, so that an error left by one call cannot pass for the result of
    // the next.
    StatusChain status;
    row.call(status);
    EXPECT_EQ(status.code, kStatusUnknownService);
  }
}

TEST(ServiceManager, RequestsEndToEnd) {
  ServiceWorld world;
  world.CopyFixture("calc");
  world.CopyFixture("orders", "orders", "Orders");
  const uint32_t calc = world.Load("calc");
  const uint32_t orders = world.Load("orders");
  ServiceManager& manager = world.Manager();
  const struct {
    const char* url;
    RoutingTemplate::HTTPMethod method;
    uint32_t handle;
    const char* name;
    // A plain number rather than the enum, since the rows that match nothing expect 3 here.
    uint32_t kind;
    double sum;  // of the Tav run; 0 for no Tav
  } rows[] = {
      {"/Calc/add/2/3", kGet, calc, "Calc", RoutingTemplate::kWebMethod, 5},
      {"/calculator/add/2", kGet, calc, "calculator", RoutingTemplate::kWebMethod, 2},
      {"/CALC/Add.tav", kGet, calc, "CALC", RoutingTemplate::kWebMethod, 0},
      {"/Calc/docs/readme.txt", kGet, calc, "Calc", RoutingTemplate::kStaticResource, 0},
      {"/Orders/place/4/5", kPost, orders, "Orders", RoutingTemplate::kWebMethod, 9},
      {"/Calc//add/2/3", kGet, 0, "", 3, 0},
      {"/Nobody/add/2/3", kGet, 0, "", 3, 0},
      {"/Calc/docs/../WebService.ini", kGet, 0, "", 3, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url);
    StatusChain status;
    // The plain check and the full match below must agree on each URL, so a row's handle serves as
    // the expected answer of both.
    EXPECT_EQ(manager.MatchRequest(row.url, "host", row.method, status), row.handle != 0);
    uint32_t handle = 0;
    // Starts with a text no row expects. An unmatched request must therefore clear the name, not
    // merely leave it alone; kind likewise starts at a value the unmatched rows do not expect.
    WString name(L"unchanged");
    ServiceType type = kServiceInvalid;
    RoutingTemplate::Type kind = RoutingTemplate::kStaticResource;
    std::unique_ptr<TavInfo> clone(
        manager.MatchRequestAndFindTav(row.url, row.method, handle, name, type, kind, status));
    EXPECT_EQ(kind, row.kind);
    // The name comes back as the URL spells it, not as the service is registered:
    // "/calculator/add/2" gives the alias "calculator" and "/CALC/Add.tav" gives "CALC".
    EXPECT_EQ(NString(name), NString(row.name));
    EXPECT_EQ(status.code, 0);
    if (row.handle == 0) continue;
    EXPECT_EQ(handle, row.handle);
    EXPECT_EQ(type, handle == orders ? kServiceCRest : kServiceZorvRest);
    // Only a web method yields a clone, which the caller then owns. A static resource matches with
    // its handle and type set but a null pointer.
    EXPECT_EQ(clone != nullptr, kind == RoutingTemplate::kWebMethod);
    if (clone == nullptr) continue;
    manager.RunTav(handle, clone.get(), 7, status);
    EXPECT_EQ(status.code, 0);
    // The path parameters end up in the Tav's inputs: "/Calc/add/2/3" gives 5, "/calculator/add/2"
    // gives 2 with the second number left out, and "/CALC/Add.tav" gives 0 with none.
    EXPECT_DOUBLE_EQ(Output(*clone, L"sum"), row.sum);
  }
  // Matching alone never enters the library. Of all the rows just the one Orders request runs
  // there, and 7 is the number handed to RunTav.
  EXPECT_EQ(world.LibraryLog("orders"), "Init;Run(7);");
}

TEST(ServiceManager, APausedServiceRunsNothing) {
  ServiceWorld world;
  world.CopyFixture("calc");
  const uint32_t calc = world.Load("calc");
  StatusChain status;
  // Matched before the pause, so that a valid clone and handle exist and the refusal can come only
  // from the run itself.
  const MatchedTav matched = MatchTav(world.Manager(), "/Calc/add/1/1", kGet, status);
  ASSERT_NE(matched.clone, nullptr);
  world.Manager().GetWebServiceByHandle(calc, status)->PauseRequest(status);
  world.Manager().RunTav(calc, matched.clone.get(), 1, status);
  // A paused service answers with the same code as a handle that does not exist.
  EXPECT_EQ(status.code, kStatusUnknownService);
}

// A request inside the service library holds the service: a stop's wait
// sees it, and the service taken out meanwhile lives until it is done.
TEST(ServiceManager, ARequestKeepsItsServiceUntilItIsDone) {
  ServiceWorld world;
  world.CopyFixture("orders", "orders", "Orders");
  const uint32_t orders = world.Load("orders");
  ServiceManager& manager = world.Manager();
  // Opened from the very path the service loaded, so the two hooks act on the state its calls use.
  // The object lives to the end of the test, which keeps openGate callable after the service has
  // left the registry.
  hj::brx::osdep::SharedLibrary library(
      WString((world.DirectoryOf("orders") + "/Orders.so").c_str()));
  auto waitInside =
      reinterpret_cast<int (*)(int, int)>(library.GetProcAddress("CRestWaitInsideForTest", false));
  auto openGate =
      reinterpret_cast<void (*)()>(library.GetProcAddress("CRestOpenGateForTest", false));

  // Belongs to the request thread until the join; the administration steps below use a status of
  // their own.
  StatusChain requestStatus;
  const MatchedTav matched = MatchTav(manager, "/Orders/place/-1/2", kPost, requestStatus);
  ASSERT_NE(matched.clone, nullptr);
  std::thread request(
      [&] { manager.RunTav(matched.handle, matched.clone.get(), 3, requestStatus); });
  ASSERT_EQ(waitInside(1, 10000), 1);  // the call waits at the library's gate

  // A weak pointer, because a shared one would itself keep the service alive and the last
  // expired() check could not succeed.
  std::weak_ptr<WebService> watch = manager.ShareWebServiceByHandle(orders);
  StatusChain status;
  WebService* service = manager.GetWebServiceByHandle(orders, status);
  service->StopRequest(status);
  EXPECT_FALSE(service->WaitOnNoActiveThreads(0));  // the request is counted
  // Takes over the registry's ownership and drops it at once. From here only the running request
  // keeps the service alive, and the raw pointer above must not be used after that request ends.
  manager.TakeWebService(WString(L"Orders"), status).reset();
  EXPECT_FALSE(watch.expired());  // out of the registry, still in use
  openGate();
  // The join comes before the checks: it makes the request's status and output readable here, and
  // the request's hold on the service is gone by then.
  request.join();
  EXPECT_EQ(requestStatus.code, 0);
  EXPECT_DOUBLE_EQ(Output(*matched.clone, L"sum"), 1);
  EXPECT_TRUE(watch.expired());  // gone with the request's hold
  // The clone outlives its service, but its handle no longer leads anywhere.
  manager.RunTav(matched.handle, matched.clone.get(), 4, status);
  EXPECT_EQ(status.code, kStatusUnknownService);
}

// Request threads match and run while the administration side deletes the
// service and loads it again: every answer is right or a clean "not found".
TEST(ServiceManager, RequestsWhileTheServiceIsReplaced) {
  ServiceWorld world;
  world.CopyFixture("calc");
  ASSERT_NE(world.Load("calc"), 0u);
  ServiceManager& manager = world.Manager();
  std::atomic<bool> done{false};
  std::atomic<int> answered{0};
  std::atomic<int> wrong{0};
  // Called by all the threads at once, so status and match are local to each call and only the
  // atomic counters are shared.
  auto request = [&] {
    StatusChain status;
    const MatchedTav matched = MatchTav(manager, "/Calc/add/2/3", kGet, status);
    // The comma with void() gives this return the type void, as the bare returns below have; the
    // lambda's return type is deduced and must be the same at each of them.
    if (status.code != 0) return ++wrong, void();
    if (matched.clone == nullptr) return;  // not found, or the Tav already gone
    manager.RunTav(matched.handle, matched.clone.get(), 1, status);
    // The service was taken out between the match and the run. That is a permitted outcome, so it
    // counts neither as answered nor as wrong.
    if (status.code == kStatusUnknownService) return;
    if (status.code != 0 || Output(*matched.clone, L"sum") != 5) return ++wrong, void();
    ++answered;
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&] {
      while (!done.load()) request();
    });
  }
  for (int round = 0; round < 50; ++round) {
    // Each reload gets a new number, so a request still holding the handle of an earlier round
    // ends as unknown service and does not reach the replacement.
    world.Unload(L"Calc");
    ASSERT_NE(world.Load("calc"), 0u);
  }
  done = true;
  for (std::thread& thread : threads) thread.join();
  // With the threads joined nothing else counts any more, so one further request must raise the
  // counter by exactly one. This shows that the service loaded last really answers, even if the
  // threads had met only gaps.
  const int before = answered.load();
  request();
  EXPECT_EQ(answered.load(), before + 1);
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace tarvel::testing
