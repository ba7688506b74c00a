// The request lookup of the registry (a service among 100 loaded services of
// 50 templates each, matching the last template) and the loading of one
// service with N Tavs and N templates, which should grow about linearly.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "service_management/service_manager.h"
#include "service_management/web_service.h"
#include "service_model/values/tav_info.h"
#include "support/quiet_hooks.h"

namespace {

using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read straight after the call.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A description of tavs web-method Tavs T0.. (all the same file) and
// templates "/r<i>/:a" routing to them in turn.
std::string Description(const std::string& name, int tavs, int templates, int32_t checksum) {
  // NumRoutingTemplates is written from the same count that drives the template loop below, so the
  // two agree.
  std::string ini = "[Service]\nServiceName=" + name +
                    "\nServiceType=Zorv_REST\nTargetPlatform=Windows x64\nNumRoutingTemplates=" +
                    std::to_string(templates) + "\nTavList=";
  std::string sections;
  // The names go into the still open TavList line while the sections are gathered apart, to follow
  // it later. With tavs = 3 the line reads "TavList=T0:T1:T2".
  for (int i = 0; i < tavs; ++i) {
    const std::string tav = "T" + std::to_string(i);
    ini += (i == 0 ? "" : ":") + tav;
    sections += "[" + tav + "]\nName=" + tav + "\nPath=add.tav\nMode=WS\nKeepInMemory=False\n" +
                "Checksum=" + std::to_string(checksum) + "\nTerminalList=a:sum\n[" + tav +
                "_a]\nName=a\nIoStatus=input\nKRTypeString=DBL\n[" + tav +
                "_sum]\nName=sum\nConnPaneNum=1\nIoStatus=output\nKRTypeString=DBL\n";
  }
  // Templates count from 1 but Tavs from 0, and the remainder spreads them: with 5 Tavs, template
  // 1 goes to T1 and template 50 to T0. tavs must not be 0, as it is the divisor.
  for (int i = 1; i <= templates; ++i) {
    sections += "[RoutingTemplate_" + std::to_string(i) + "]\nTemplate=/r" + std::to_string(i) +
                "/:a\nType=Method\nHttpMethod=GET\nTavName=T" + std::to_string(i % tavs) + "\n";
  }
  return ini + "\n" + sections;
}

struct Registry {
  Registry() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/bench-registry-XXXXXX";
    root = mkdtemp(pattern);
    WriteFile(root + "/registry.ini",
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltrane\\Korlan Run-Time\\9.0]\n"
              "Path = sz:" KR_ENGINE_DIR "/9.0\n");
    // The final 1 replaces the value left by an earlier Registry of this process, whose folder its
    // destructor has removed.
    setenv("HJ_REGISTRY_FILE", (root + "/registry.ini").c_str(), 1);
    tav = "KRTAV 1\nTerminal 0 = in a : DBL\nTerminal 1 = out sum : DBL\nStep add sum a a\nEnd\n";
    // Taken over the very bytes that Write stores as add.tav, so a changed Tav text keeps a
    // matching checksum. The cast makes it signed: 0xFFFFFFFF would be written as -1.
    checksum = static_cast<int32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(tav.data()), static_cast<uInt>(tav.size())));
    StatusChain status;
    manager.CreateApplicationServer(tarvel::TavPassword(), events, status);
  }
  // Writes the service's folder; answers its path.
  std::string Write(const std::string& name, int tavs, int templates) const {
    const std::string dir = root + "/" + name;
    std::system(("mkdir -p '" + dir + "'").c_str());
    WriteFile(dir + "/add.tav", tav);
    WriteFile(dir + "/WebService.ini", Description(name, tavs, templates, checksum));
    return dir;
  }
  std::unique_ptr<tarvel::WebService> Create(const std::string& dir) {
    StatusChain status;
    return manager.CreateWebService(NString(dir.c_str()),
                                    NString((dir + "/WebService.ini").c_str()), status);
  }
  // This body runs before the members are destroyed, so the folder goes while the manager still
  // exists.
  ~Registry() { std::system(("rm -rf '" + root + "'").c_str()); }

  std::string root;
  std::string tav;
  int32_t checksum = 0;
  bench::QuietHooks events;  // outlives the manager
  tarvel::ServiceManager manager;
};

void BM_MatchRequestAndFindTav(benchmark::State& state) {
  Registry registry;
  // Loading happens before the timed loop. The request below then names svc57, its last template
  // r50 and the value 2.5 for ":a"; as 50 % 5 is 0, it leads to T0.
  for (int i = 0; i < 100; ++i) {
    std::shared_ptr<tarvel::WebService> service =
        registry.Create(registry.Write("svc" + std::to_string(i), 5, 50));
    StatusChain status;
    registry.manager.InsertWebService(service, status);
    service->Start(status);
    if (status.code != 0) return state.SkipWithError("loading failed");
  }
  for (auto _ : state) {
    StatusChain status;
    uint32_t handle = 0;
    WString name;
    tarvel::ServiceType type;
    tarvel::RoutingTemplate::Type kind;
    // The caller owns the clone, and it is deleted at the end of each round, so its deletion is
    // part of the measured time.
    std::unique_ptr<belmix::TavInfo> clone(registry.manager.MatchRequestAndFindTav(
        "/svc57/r50/2.5", tarvel::RoutingTemplate::kGet, handle, name, type, kind, status));
    if (clone == nullptr) return state.SkipWithError("no match");
    benchmark::DoNotOptimize(clone.get());
  }
}
BENCHMARK(BM_MatchRequestAndFindTav);

void BM_LoadService(benchmark::State& state) {
  Registry registry;
  const int count = static_cast<int>(state.range(0));
  // Written once, outside the timing. With equal counts each Tav gets exactly one template.
  const std::string dir = registry.Write("big", count, count);
  for (auto _ : state) {
    std::unique_ptr<tarvel::WebService> service = registry.Create(dir);
    if (service == nullptr) return state.SkipWithError("loading failed");
    // Destruction is kept out of the figure. Without the explicit reset the service would be
    // destroyed at the end of the round, after timing has resumed.
    state.PauseTiming();
    service.reset();
    state.ResumeTiming();
  }
}
// With linear growth, 400 should take about four times as long as 100.
BENCHMARK(BM_LoadService)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace
