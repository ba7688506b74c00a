// Start-up of many deployed services, hot deployment of a running service,
// and calls of another service while deployments run, on the stand-in
// engine. Measure in a Release build.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "hj/brx/status_chain.h"
#include "service_management/service_manager.h"
#include "service_management/services_tree.h"

namespace {

using hj::brx::StatusChain;
using tarvel::ServiceManager;
using tarvel::testing::CallVersion;
using tarvel::testing::ServiceLayout;
using tarvel::testing::ServicesTree;

constexpr const char* kGuid = "-11111111-2222-3333-4444-555555555555";

// Services of 5 Tavs each, loaded, registered with the engine and started.
void BM_StartUp(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  ServicesTree tree;
  for (int i = 0; i < count; ++i) {
    const std::string name = "svc" + std::to_string(i);
    tree.WriteServiceDirectory(tree.Deployed(name + kGuid), ServiceLayout{name, "1", false, 5});
  }
  for (auto _ : state) {
    auto manager = std::make_unique<ServiceManager>();
    StatusChain status;
    manager->Initialize(status);
    if (status.IsError() || CallVersion(*manager, "svc0") != "1") {
      state.SkipWithError("start-up failed");
      break;
    }
    state.PauseTiming();
    manager.reset();
    state.ResumeTiming();
  }
  state.counters["services"] = count;
}
BENCHMARK(BM_StartUp)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(3);

// From the deployment command to the new version answering.
void BM_HotDeployment(benchmark::State& state) {
  ServicesTree tree;
  tree.DropPackage("foo.krws", ServiceLayout{"foo", "0"});
  ServiceManager manager;
  StatusChain status;
  manager.Initialize(status);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string version = std::to_string(++round);
    const std::string package = tree.DropPackage("foo.krws", ServiceLayout{"foo", version});
    state.ResumeTiming();
    StatusChain own;
    manager.LoadDeployedWebService(ServicesTree::Wide(package), own);
    if (own.IsError() || CallVersion(manager, "foo") != version) {
      state.SkipWithError("deployment failed");
      break;
    }
  }
}
BENCHMARK(BM_HotDeployment)->Unit(benchmark::kMillisecond);

// One call of "bar"; with the argument 1 another thread redeploys "foo"
// all the while.
void BM_CallOtherService(benchmark::State& state) {
  ServicesTree tree;
  tree.DropPackage("foo.krws", ServiceLayout{"foo", "0"});
  tree.DropPackage("bar.krws", ServiceLayout{"bar", "b"});
  ServiceManager manager;
  StatusChain status;
  manager.Initialize(status);
  std::atomic<bool> done{false};
  std::thread deployer;
  if (state.range(0) == 1) {
    deployer = std::thread([&] {
      for (int round = 1; !done.load(); ++round) {
        const std::string package =
            tree.DropPackage("foo.krws", ServiceLayout{"foo", std::to_string(round)});
        StatusChain own;
        manager.LoadDeployedWebService(ServicesTree::Wide(package), own);
      }
    });
  }
  for (auto _ : state) {
    if (CallVersion(manager, "bar") != "b") {
      state.SkipWithError("call failed");
      break;
    }
  }
  done = true;
  if (deployer.joinable()) deployer.join();
}
BENCHMARK(BM_CallOtherService)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
