// A Korlan service for tests: the engine search pointed at the built
// stand-in engines, an application server whose calls report to a
// RecordingHooks, one registered service (handle kService) on the engine of
// the version asked for (9.0 unless told), Tav
// files written into a scratch folder with their checksums, and the engine's
// counters. One per test, on the test's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/kr_engine_test_hooks.h"
#include "support/engine_environment.h"
#include "execution/tav_calls/recording_hooks.h"
#include "execution/tav_calls/tav_application_server.h"
#include "hj/brx/osdep/shared_library.h"
#include "service_model/values/tav_info.h"

namespace tarvel::testing {

class TavWorld {
 public:
  static constexpr uint32_t kService = 2990;

  explicit TavWorld(const char* krVersion = "9.0", const TavPassword& password = TavPassword());
  ~TavWorld();
  TavWorld(const TavWorld&) = delete;
  TavWorld& operator=(const TavWorld&) = delete;

  // Writes "KRTAV 1", the body and "End" to <scratch>/<name>; answers the path.
  std::string WriteTav(const std::string& name, const std::string& body) const;
  // The CRC-32 of the file, as the engine calculates a Tav's checksum.
  static uint32_t Checksum(const std::string& path);

  // Registers the description with the service; the world keeps it (also
  // when registration fails, as a service discards it later) and answers it.
  belmix::TavInfo* Register(std::unique_ptr<belmix::TavInfo> tavInfo, hj::brx::StatusChain& status);

  TavApplicationServer& Server() { return *server_; }
  RecordingHooks& Hooks() { return hooks_; }
  KREngineStatsForTest Stats() const;
  // Whether `runs` runs are inside the engine, waiting up to 10 s.
  bool WaitRunning(int32_t runs) const;
  // Removes the service, as a service's destruction does.
  void UnregisterService();

 private:
  EngineEnvironment environment_;
  hj::brx::osdep::SharedLibrary engine_;  // the service's engine, for its counters
  RecordingHooks hooks_;
  std::vector<std::unique_ptr<belmix::TavInfo>> descriptions_;
  std::unique_ptr<TavApplicationServer> server_;  // goes first
};

}  // namespace tarvel::testing
