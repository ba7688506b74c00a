// Cost of one call of a Tav with four DBL inputs and four DBL outputs that
// does one addition: through the application server (request clone, engine
// reference, checksum, copying in and out, counting), and the same engine
// work done straight on the engine's table, whose difference is what the
// runtime adds. Threads show how calls of one Tav scale.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/kr_cint_table.h"
#include "execution/tav_calls/tav_application_server.h"
#include "hj/brx/osdep/shared_library.h"
#include "service_model/kr_scalar_parameter.h"
#include "service_model/tav_info.h"

namespace {

using belmix::KRDataType;
using hj::brx::StatusChain;
using hj::brx::WString;

constexpr uint32_t kService = 2990;
const wchar_t* const kInputs[] = {L"a", L"b", L"c", L"d"};
const wchar_t* const kOutputs[] = {L"w", L"x", L"y", L"z"};

std::string WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

uint32_t Checksum(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Where the calls report: nowhere, so that only the runtime's own work is measured.
struct QuietHooks : tarvel::ActiveCallCounter, tarvel::TavCallEvents {
  void IncrementActiveThreadCnt(uint32_t, StatusChain&) override {}
  void DecrementActiveThreadCnt(uint32_t, StatusChain&) override {}
  void EventTavInstanceBegin(uint32_t, const WString&) override {}
  void EventTavInstanceEnd(uint32_t, const WString&, hj::brx::AbsTime) override {}
};

// One Korlan service with the adding Tav, set up once for every benchmark.
struct Service {
  Service() {
    char pattern[] = "/tmp/bench-tav-XXXXXX";
    directory = mkdtemp(pattern);
    setenv("HJ_REGISTRY_FILE",
           WriteFile(directory + "/registry.ini",
                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltrane\\Korlan Run-Time\\9.0]\n"
                     "Path = sz:" KR_ENGINE_DIR "/9.0\n")
               .c_str(),
           1);
    const std::string pane =
        "KRTAV 1\n"
        "Terminal 0 = in a : DBL\nTerminal 1 = in b : DBL\n"
        "Terminal 2 = in c : DBL\nTerminal 3 = in d : DBL\n"
        "Terminal 4 = out w : DBL\nTerminal 5 = out x : DBL\n"
        "Terminal 6 = out y : DBL\nTerminal 7 = out z : DBL\n"
        "Step add w a b\n";
    std::string work;
    for (int i = 0; i < 2000; ++i) work += "Step add x x c\n";
    tavPath = WriteFile(directory + "/add4.tav", pane + "End\n");
    StatusChain status;
    server = std::make_unique<tarvel::TavApplicationServer>(tarvel::TavCallHooks(hooks, hooks),
                                                            tarvel::TavPassword(), status);
    server->RegisterService(WString(L"Bench"), kService, "9.0", false, status);
    add4 = Register(L"Add4", tavPath, status);
    busy = Register(L"Busy", WriteFile(directory + "/busy.tav", pane + work + "End\n"), status);
    if (!status.IsOk()) {
      std::fprintf(stderr, "service set-up failed: %d\n", status.code);
      std::abort();
    }
  }

  std::unique_ptr<belmix::TavInfo> Register(const wchar_t* name, const std::string& path,
                                            StatusChain& status) {
    auto tavInfo = std::make_unique<belmix::TavInfo>(
        WString(name), WString(path.c_str()), belmix::MethodKind::WebMethod, WString(L"Bench"),
        WString(), Checksum(path), true, false, true, belmix::TerminalOutputType::JSON, true,
        false);
    uint8_t pane = 0;
    for (const wchar_t* input : kInputs) AddTerminal(*tavInfo, input, pane++, 0);
    for (const wchar_t* output : kOutputs) AddTerminal(*tavInfo, output, pane++, 1);
    server->RegisterTav(kService, tavInfo.get(), status);
    tavInfo->setRegistered(true);
    return tavInfo;
  }

  static void AddTerminal(belmix::TavInfo& tavInfo, const wchar_t* name, uint8_t pane,
                          uint8_t output) {
    auto terminal = std::make_unique<belmix::TerminalParam>(WString(name), pane, output);
    terminal->setParameter(std::make_unique<belmix::KRScalarParameter>(KRDataType::DBL));
    tavInfo.addTerminalToEndOfList(std::move(terminal));
  }

  QuietHooks hooks;
  std::string directory;
  std::string tavPath;
  std::unique_ptr<tarvel::TavApplicationServer> server;
  std::unique_ptr<belmix::TavInfo> add4;
  std::unique_ptr<belmix::TavInfo> busy;  // the same pane, and 2000 more additions
};

Service& TheService() {
  static Service* service = new Service();  // lives to the end of the process
  return *service;
}

void CallTav(benchmark::State& state, const belmix::TavInfo& tavInfo) {
  Service& service = TheService();
  double a = state.thread_index();
  for (auto _ : state) {
    belmix::TavInfo* request = nullptr;
    tavInfo.Clone(request);
    const std::unique_ptr<belmix::TavInfo> owned(request);
    for (uint32_t i = 0; i < 4; ++i) {
      static_cast<belmix::KRScalarParameter*>(request->getTerminalAt(i)->getParameter())
          ->SetValue(a + i);
    }
    StatusChain status;
    service.server->RunTav(kService, request, status);
    const double sum =
        static_cast<belmix::KRScalarParameter*>(request->getTerminalAt(4)->getParameter())
            ->getValueAs<double>();
    if (status.code != 0 || sum != 2 * a + 1) state.SkipWithError("wrong result");
    benchmark::DoNotOptimize(sum);
    a += 1;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_TavCall(benchmark::State& state) { CallTav(state, *TheService().add4); }
BENCHMARK(BM_TavCall)->Threads(1)->Threads(8)->UseRealTime();

// A Tav whose run does real work (2000 additions): how calls scale when the
// engine's run, not its bookkeeping, takes the time.
void BM_BusyTavCall(benchmark::State& state) { CallTav(state, *TheService().busy); }
BENCHMARK(BM_BusyTavCall)->Threads(1)->Threads(8)->UseRealTime();

// The engine's own share: open a reference with its block, write the four
// inputs, prepare and run, read the four outputs, close.
void BM_EngineOnly(benchmark::State& state) {
  Service& service = TheService();
  hj::brx::osdep::SharedLibrary engine{WString(KR_ENGINE_DIR "/9.0/krrt.so")};
  auto getTable = reinterpret_cast<KRGetCIntTableFn>(engine.GetProcAddress(KR_EXPORT_TABLE, false));
  const KRCIntTable* table = getTable();
  KRRefId app = 0;
  table->openAppRef(nullptr, 3363, -1, &app, nullptr);
  double a = state.thread_index();
  for (auto _ : state) {
    KRRefId tav = 0;
    KRParamRecord* block = nullptr;
    KRTypeDesc desc = nullptr;
    table->openTavRef(app, service.tavPath.c_str(), nullptr, 0, &tav, &block, &desc, nullptr);
    for (int i = 0; i < 4; ++i) {
      block[i].flags = 0;
      const double value = a + i;
      std::memcpy(block[i].data, &value, sizeof value);
    }
    table->tavPrepareRun(tav);
    table->tavRun(tav, 0, 0, nullptr);
    double outputs[4];
    for (int i = 0; i < 4; ++i) std::memcpy(&outputs[i], block[4 + i].data, sizeof(double));
    if (outputs[0] != 2 * a + 1) state.SkipWithError("wrong result");
    benchmark::DoNotOptimize(outputs);
    table->closeTavRef(&tav);
    a += 1;
  }
  table->closeAppRef(&app);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineOnly)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
