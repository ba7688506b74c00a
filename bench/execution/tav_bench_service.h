// One Korlan service with two Tavs of four DBL inputs and four DBL outputs,
// registered with an application server over the built stand-in engine (found
// through a registry file written here): "Add4" does one addition, "Busy" the
// same and 2000 more. Shared by the Tav-call benchmarks; one per process.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "execution/tav_calls/tav_application_server.h"
#include "service_model/values/kr_scalar_parameter.h"
#include "support/quiet_hooks.h"
#include "service_model/values/tav_info.h"

namespace bench {

using belmix::KRDataType;
using hj::brx::StatusChain;
using hj::brx::WString;

// Builds a service in a temporary directory: the registry file and both Tav files are written
// there, an environment variable points at the registry, and one server then registers the two
// Tavs. CallTav drives either of them: an iteration clones the registered description, fills the
// clone's four inputs, runs it and checks the first output. Benchmark threads share the server and
// the two descriptions, but each works on clones of its own.
constexpr uint32_t kService = 2990;
const wchar_t* const kInputs[] = {L"a", L"b", L"c", L"d"};
const wchar_t* const kOutputs[] = {L"w", L"x", L"y", L"z"};

inline std::string WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The CRC-32 covers the whole file as raw bytes, so it must be taken after the file's final text
// is written.
inline uint32_t Checksum(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// One Korlan service with the adding Tav, set up once for every benchmark.
// moreRegistry adds registry-file lines; makeEvents, called once the registry
// is in place, gives where the server reports calls (null: nowhere).
struct Service {
  explicit Service(const std::string& moreRegistry = std::string(),
                   const std::function<tarvel::TavCallEvents*()>& makeEvents = nullptr) {
    char pattern[] = "/tmp/bench-tav-XXXXXX";
    directory = mkdtemp(pattern);
    // setenv copies the value, so the temporary path string may die at the end of this statement.
    setenv("HJ_REGISTRY_FILE",
           WriteFile(directory + "/registry.ini",
                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltrane\\Korlan Run-Time\\9.0]\n"
                     "Path = sz:" KR_ENGINE_DIR "/9.0\n" +
                         moreRegistry)
               .c_str(),
           1);
    // Runs after setenv so that whatever makeEvents builds can already find the lines of
    // moreRegistry.
    tarvel::TavCallEvents* events = makeEvents ? makeEvents() : nullptr;
    const std::string pane =
        "KRTAV 1\n"
        "Terminal 0 = in a : DBL\nTerminal 1 = in b : DBL\n"
        "Terminal 2 = in c : DBL\nTerminal 3 = in d : DBL\n"
        "Terminal 4 = out w : DBL\nTerminal 5 = out x : DBL\n"
        "Terminal 6 = out y : DBL\nTerminal 7 = out z : DBL\n"
        "Step add w a b\n";
    std::string work;
    // These steps change only x, so w stays a + b and one check in CallTav serves both Tavs.
    for (int i = 0; i < 2000; ++i) work += "Step add x x c\n";
    tavPath = WriteFile(directory + "/add4.tav", pane + "End\n");
    StatusChain status;
    // With no events target, quiet fills both places.
    server = std::make_unique<tarvel::TavApplicationServer>(
        tarvel::TavCallHooks(quiet, events != nullptr ? *events : quiet), tarvel::TavPassword(),
        status);
    server->RegisterService(WString(L"Bench"), kService, "9.0", false, status);
    add4 = Register(L"Add4", tavPath, status);
    busy = Register(L"Busy", WriteFile(directory + "/busy.tav", pane + work + "End\n"), status);
    // One status chain runs through server creation and all three registrations, so a single test
    // here covers them; aborting keeps a benchmark from timing a broken service.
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
    // The pane number runs on through both loops: inputs get 0 to 3 and outputs 4 to 7, matching
    // the Terminal numbers in the Tav text.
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

  // Declared before server, so it is destroyed after it; the server is built with hooks made from
  // this object.
  QuietHooks quiet;
  std::string directory;
  std::string tavPath;
  std::unique_ptr<tarvel::TavApplicationServer> server;
  std::unique_ptr<belmix::TavInfo> add4;
  std::unique_ptr<belmix::TavInfo> busy;  // the same pane, and 2000 more additions
};

// Calls tavInfo through the service's server until the state stops.
inline void CallTav(benchmark::State& state, Service& service, const belmix::TavInfo& tavInfo) {
  double a = state.thread_index();
  for (auto _ : state) {
    belmix::TavInfo* request = nullptr;
    tavInfo.Clone(request);
    // Frees the clone at the end of the iteration, inside the timed part.
    const std::unique_ptr<belmix::TavInfo> owned(request);
    for (uint32_t i = 0; i < 4; ++i) {
      // The unchecked cast holds because AddTerminal gives each terminal a KRScalarParameter.
      static_cast<belmix::KRScalarParameter*>(request->getTerminalAt(i)->getParameter())
          ->SetValue(a + i);
    }
    StatusChain status;
    service.server->RunTav(kService, request, status);
    const double sum =
        static_cast<belmix::KRScalarParameter*>(request->getTerminalAt(4)->getParameter())
            ->getValueAs<double>();
    // The inputs are a, a+1, a+2 and a+3, and w adds the first two: thread 3 starts with 3 + 4 =
    // 7, which is 2 * 3 + 1. Whole numbers this small are exact in a double, so != is a sound
    // test.
    if (status.code != 0 || sum != 2 * a + 1) state.SkipWithError("wrong result");
    benchmark::DoNotOptimize(sum);
    a += 1;
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace bench
