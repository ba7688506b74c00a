// The life cycle of a loaded service over the engine (auxiliary Tavs) and
// over a service library (its entries), and the count of calls in progress.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <zlib.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "service_management/service_world.h"

namespace tarvel::testing {
namespace {

using hj::brx::StatusChain;
using hj::brx::WString;

void Apply(WebService& service, char op) {
  StatusChain status;
  switch (op) {
    case 's': service.Start(status); break;
    case 'p': service.PauseRequest(status); break;
    case 'r': service.Resume(status); break;
    case 'x': service.StopRequest(status); break;
    case 'h': service.HammerStop(status); break;
    default: FAIL() << op;
  }
  EXPECT_EQ(status.code, 0);  // never written
}

TEST(WebServiceLifeCycle, LibraryEntriesPerOperation) {
  const struct {
    const char* ops;  // s start, p pause, r resume, x stop, h hard stop
    const char* name;
    ServiceState state;
    const char* log;
  } rows[] = {
      {"", "Orders", kStateInstalled, ""},
      {"s", "Orders", kStateStarted, "Init;"},
      {"ss", "Orders", kStateStarted, "Init;"},
      {"sp", "Orders", kStateStopping, "Init;Pause;"},
      {"spr", "Orders", kStateStarted, "Init;Pause;Resume;"},
      {"sps", "Orders", kStateStarted, "Init;Pause;Init;"},
      {"sx", "Orders", kStateStopping, "Init;Finalize;"},
      {"x", "Orders", kStateInstalled, ""},
      {"p", "Orders", kStateInstalled, ""},
      {"sh", "Orders", kStateStarted, "Init;"},  // no hard stop for a library
      {"s", "VURIDizUdeva", kStateStarted, "Init;SetSysAdminManager(null);"},
      {"sp", "VURIDizUdeva", kStateStarted, "Init;SetSysAdminManager(null);"},
      {"sx", "VURIDizUdeva", kStateStopping, "Init;SetSysAdminManager(null);Finalize;"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + row.ops);
    ServiceWorld world;
    const std::string library = row.name;
    world.CopyFixture("orders", "orders", library.c_str());
    world.EditDescription("orders", "ServiceName=Orders", "ServiceName=" + library);
    world.EditDescription("orders", "ServiceDllpath=Orders.so",
                          "ServiceDllpath=" + library + ".so");
    const uint32_t handle = world.Load("orders", false);
    ASSERT_NE(handle, 0u);
    StatusChain status;
    WebService* service = world.Manager().GetWebServiceByHandle(handle, status);
    for (const char* op = row.ops; *op != '\0'; ++op) Apply(*service, *op);
    EXPECT_EQ(service->getServiceState(), row.state);
    EXPECT_EQ(world.LibraryLog("orders", library.c_str()), row.log);
  }
}

TEST(WebServiceLifeCycle, OnlyTheSystemRootsAdministrationServiceGetsTheManager) {
  for (const bool deployed : {false, true}) {
    SCOPED_TRACE(deployed ? "user package" : "system root");
    ServiceWorld world;
    if (deployed) world.UseDeployedRoot();
    const std::string dir = "VURIDizUdeva-11111111-2222-3333-4444-555555555555";
    world.CopyFixture("orders", dir, "VURIDizUdeva");
    world.EditDescription(dir, "ServiceName=Orders", "ServiceName=VURIDizUdeva");
    world.EditDescription(dir, "ServiceDllpath=Orders.so", "ServiceDllpath=VURIDizUdeva.so");
    const uint32_t handle = world.Load(dir);
    ASSERT_NE(handle, 0u);
    StatusChain status;
    world.Manager().GetWebServiceByHandle(handle, status)->PauseRequest(status);
    EXPECT_EQ(world.LibraryLog(dir, "VURIDizUdeva"),
              deployed ? "Init;Pause;" : "Init;SetSysAdminManager(null);");
  }
}

TEST(WebServiceLifeCycle, AuxiliaryTavsPerOperation) {
  const struct {
    const char* ops;
    ServiceState state;
    int runs;      // auxiliary runs begun
    bool running;  // one still runs at the end
  } rows[] = {
      {"", kStateInstalled, 0, false},  {"s", kStateStarted, 1, true},
      {"sp", kStateStopping, 1, false}, {"spr", kStateStarted, 2, true},
      {"sx", kStateStopping, 1, false}, {"sh", kStateStopping, 1, false},
      {"shs", kStateStarted, 2, true},  // a restart after a hard stop runs again
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.ops);
    ServiceWorld world;
    world.CopyFixture("calc");
    const uint32_t handle = world.Load("calc", false);
    ASSERT_NE(handle, 0u);
    StatusChain status;
    WebService* service = world.Manager().GetWebServiceByHandle(handle, status);
    int begun = 0;
    for (const char* op = row.ops; *op != '\0'; ++op) {
      Apply(*service, *op);
      if (*op == 's' || *op == 'r') {
        ASSERT_TRUE(world.Calls().WaitBegins(++begun));
      } else {
        ASSERT_TRUE(world.Calls().WaitEnds(begun));  // paused or stopped: the run ended
        EXPECT_TRUE(service->WaitOnNoActiveThreads(0));
      }
    }
    EXPECT_EQ(begun, row.runs);
    EXPECT_EQ(service->getServiceState(), row.state);
    // A Tav that was not stopped is still in its loop.
    EXPECT_EQ(world.Calls().Ends(), row.running ? begun - 1 : begun);
  }
}

TEST(WebServiceLifeCycle, HardStopEndsATavThatIgnoresStop) {
  ServiceWorld world;
  world.CopyFixture("calc");
  // The auxiliary Tav waits to be aborted whatever its Stop input says.
  const std::string tav =
      "KRTAV 1\nTerminal 0 = in Stop : Bool\nTerminal 1 = out Ticks : I32\nStep wait_abort\nEnd\n";
  world.Environment().Scratch().WriteFile(
      "pub/Web Services Orlo 64-bit/HJ_SystemServices/calc/tavs/Ticker.tav", tav);
  const auto checksum = static_cast<int32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(tav.data()), static_cast<uInt>(tav.size())));
  world.EditDescription("calc", "Checksum=-1996300112", "Checksum=" + std::to_string(checksum));
  StatusChain status;
  WebService* service = world.Manager().GetWebServiceByHandle(world.Load("calc"), status);
  ASSERT_NE(service, nullptr);
  ASSERT_TRUE(world.Calls().WaitBegins(1));
  service->StopRequest(status);
  EXPECT_EQ(world.Calls().Ends(), 0);  // the Tav ignores its Stop
  service->HammerStop(status);         // returns once no call is left
  EXPECT_TRUE(service->WaitOnNoActiveThreads(0));
  EXPECT_TRUE(world.Calls().WaitEnds(1));
}

TEST(WebServiceLifeCycle, StatesAreReportedOnEveryChange) {
  ServiceWorld world;
  world.CopyFixture("calc");
  const uint32_t handle = world.Load("calc", false);
  StatusChain status;
  WebService* service = world.Manager().GetWebServiceByHandle(handle, status);
  Apply(*service, 's');
  Apply(*service, 'p');
  service->setServiceState(kStateStopping);
  const std::string h = std::to_string(handle);
  EXPECT_EQ(world.Events().Take(), (std::vector<std::string>{"loaded " + h, "resumed " + h,
                                                             "paused " + h, "paused " + h}));
  world.Unload(L"Calc");
  EXPECT_EQ(world.Events().Take(), (std::vector<std::string>{"stopped " + h}));
}

TEST(WebServiceLifeCycle, ActiveCallsAndTheIdleWait) {
  ServiceWorld world;
  world.CopyFixture("calc");
  StatusChain status;
  WebService* service = world.Manager().GetWebServiceByHandle(world.Load("calc", false), status);
  EXPECT_TRUE(service->WaitOnNoActiveThreads(0));
  service->IncrementActiveThreadCnt();
  service->IncrementActiveThreadCnt();
  service->DecrementActiveThreadCnt();
  EXPECT_FALSE(service->WaitOnNoActiveThreads(100));
  service->DecrementActiveThreadCnt();
  EXPECT_TRUE(service->WaitOnNoActiveThreads(0));
  service->DecrementActiveThreadCnt();  // never below 0
  service->IncrementActiveThreadCnt();
  EXPECT_FALSE(service->WaitOnNoActiveThreads(0));
  std::thread release([service] { service->DecrementActiveThreadCnt(); });
  EXPECT_TRUE(service->WaitOnNoActiveThreads(WebService::kWaitForever));
  release.join();
  // A request is counted only while the service is started.
  EXPECT_FALSE(service->IncrementActiveThreadCntIfStarted());
  Apply(*service, 's');
  EXPECT_TRUE(service->IncrementActiveThreadCntIfStarted());
  service->DecrementActiveThreadCnt();
}

void PinTo(int cpu) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  pthread_setaffinity_np(pthread_self(), sizeof(one), &one);
}

// Runs body(i) on threads pinned to processors shift, shift + 1 ..., so the
// count is kept on several processors' slots at once, and joins them.
template <typename Body>
void OnProcessors(int threads, int shift, Body body) {
  std::vector<std::thread> running;
  for (int i = 0; i < threads; ++i) {
    running.emplace_back([i, shift, &body] {
      PinTo((i + shift) % static_cast<int>(std::thread::hardware_concurrency()));
      body(i);
    });
  }
  for (std::thread& thread : running) thread.join();
}

TEST(WebServiceLifeCycle, CallsOnManyProcessorsAreCountedTogether) {
  ServiceWorld world;
  world.CopyFixture("calc");
  StatusChain status;
  WebService* service = world.Manager().GetWebServiceByHandle(world.Load("calc", false), status);
  Apply(*service, 's');
  constexpr int kThreads = 8;
  constexpr int kCalls = 200;
  OnProcessors(kThreads, 0, [service](int) {
    for (int i = 0; i < kCalls; ++i) EXPECT_TRUE(service->IncrementActiveThreadCntIfStarted());
  });
  // Every call but one ends, each on another processor than it started on.
  OnProcessors(kThreads, 3, [service](int thread) {
    for (int i = thread == 0 ? 1 : 0; i < kCalls; ++i) service->DecrementActiveThreadCnt();
  });
  EXPECT_FALSE(service->WaitOnNoActiveThreads(0));
  Apply(*service, 'p');  // no new call is counted, the last one still is
  EXPECT_FALSE(service->IncrementActiveThreadCntIfStarted());
  EXPECT_FALSE(service->WaitOnNoActiveThreads(0));
  std::thread last([service] { service->DecrementActiveThreadCnt(); });
  EXPECT_TRUE(service->WaitOnNoActiveThreads(WebService::kWaitForever));
  last.join();
}

// Calls begin on the lowest processor this test may use and end on a middle
// and the highest one, all at once, a few in flight at a time; a spinning
// thread shares the middle one, so an ending call there is often put aside
// halfway through its look at the count while the others go on. Every call
// that began must end: a decrement that took the count for 0 meanwhile and
// was dropped would keep the service busy for good.
TEST(WebServiceLifeCycle, CallsBeginningAndEndingOnManyProcessorsAtOnceAllEnd) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
  }
  if (cpus.size() < 3) GTEST_SKIP() << "fewer than three processors";
  const int first = cpus.front();
  const int middle = cpus[cpus.size() / 2];
  const int last = cpus.back();
  ServiceWorld world;
  world.CopyFixture("calc");
  StatusChain status;
  WebService* service = world.Manager().GetWebServiceByHandle(world.Load("calc", false), status);
  constexpr int kCalls = 200000;
  constexpr int kInFlight = 8;
  std::atomic<int> unbegun{kCalls};
  std::atomic<int> inFlight{0};
  std::atomic<int> ended{0};
  const auto begin = [&] {
    while (ended.load() < kCalls) {
      if (inFlight.load() >= kInFlight) continue;
      if (unbegun.fetch_sub(1) <= 0) return;
      service->IncrementActiveThreadCnt();
      inFlight.fetch_add(1);
    }
  };
  const auto end = [&] {
    while (ended.load() < kCalls) {
      int running = inFlight.load();
      if (running > 0 && inFlight.compare_exchange_weak(running, running - 1)) {
        service->DecrementActiveThreadCnt();
        ended.fetch_add(1);
      }
    }
  };
  const auto spin = [&] {
    while (ended.load() < kCalls) {
    }
  };
  const struct {
    int cpu;
    std::function<void()> body;
  } roles[] = {{first, begin}, {first, begin}, {middle, end}, {middle, end},
               {middle, spin}, {last, end},    {last, end}};
  std::vector<std::thread> threads;
  for (const auto& role : roles) {
    threads.emplace_back([&role] {
      PinTo(role.cpu);
      role.body();
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(ended.load(), kCalls);
  EXPECT_TRUE(service->WaitOnNoActiveThreads(0));
}

}  // namespace
}  // namespace tarvel::testing

namespace tarvel::testing {
namespace {

TEST(WebServiceLifeCycle, StateAndTypeNames) {
  EXPECT_STREQ(GetServiceStateName(kStateStarted), "STARTED");
  EXPECT_STREQ(GetServiceStateName(kStateInvalid), "INVALID");
  EXPECT_EQ(GetServiceStateName(0), nullptr);
  EXPECT_EQ(GetServiceStateName(10), nullptr);
  EXPECT_STREQ(WebService::getServiceTypeString(kServiceSoapDocLit), L"SOAP_DOC_LIT");
  EXPECT_STREQ(WebService::getServiceTypeString(kServiceInvalid), L"UKNOWN_SERVICE_TYPE");
  EXPECT_EQ(WebService::getServiceTypeFromString("soaprpc"), kServiceSoapRpc);
  EXPECT_EQ(WebService::getServiceTypeFromString("SOAP_RPC"), kServiceInvalid);
}

}  // namespace
}  // namespace tarvel::testing
