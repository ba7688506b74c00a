/*
 * Gives each test a registered service on a built engine and a direct handle to that same engine
 * library. Calls go through the server, while the run counts and waits are read through the
 * engine's own exports, so a test can check what really reached the engine. Tests write a Tav
 * file, describe it, register it and then call it through the server.
 */
#include "execution/tav_calls/tav_world.h"
#include "support/files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>

namespace tarvel::testing {

namespace {

hj::brx::WString EnginePath(const char* krVersion) {
  return hj::brx::WString(
      (EngineEnvironment::BuiltEngines() + "/" + krVersion + "/krrt.so").c_str());
}

}  // namespace

TavWorld::TavWorld(const char* krVersion, const TavPassword& password)
    : engine_(EnginePath(krVersion)) {
  environment_.UseRegistry("registry/built_engines.ini");
  hj::brx::StatusChain status;
  server_ = std::make_unique<TavApplicationServer>(hooks_.Hooks(), password, status);
  server_->RegisterService(hj::brx::WString(L"Calc"), kService, krVersion, false, status);
  EXPECT_EQ(status.code, 0) << "registering the service for engine " << krVersion;
}

// The server was handed raw pointers to the descriptions and the hooks, so it must go while both
// still exist.
TavWorld::~TavWorld() { server_.reset(); }

std::string TavWorld::WriteTav(const std::string& name, const std::string& body) const {
  environment_.Scratch().WriteFile(name, "KRTAV 1\n" + body + "End\n");
  return environment_.Path(name);
}

uint32_t TavWorld::Checksum(const std::string& path) {
  const std::string bytes = hj::support::ReadFile(path);
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

belmix::TavInfo* TavWorld::Register(std::unique_ptr<belmix::TavInfo> tavInfo,
                                    hj::brx::StatusChain& status) {
  // The raw pointer is taken before the move empties tavInfo; it stays valid after a failed
  // registration because descriptions_ owns the object either way.
  belmix::TavInfo* registered = tavInfo.get();
  descriptions_.push_back(std::move(tavInfo));
  server_->RegisterTav(kService, registered, status);
  if (status.IsOk()) registered->setRegistered(true);
  return registered;
}

KREngineStatsForTest TavWorld::Stats() const { return EngineStats(engine_); }

bool TavWorld::WaitRunning(int32_t runs) const {
  auto wait = reinterpret_cast<KRWaitRunningForTestFn>(
      engine_.GetProcAddress(KR_EXPORT_WAIT_RUNNING_FOR_TEST, false));
  return wait(runs, 10000) == 1;
}

void TavWorld::UnregisterService() {
  hj::brx::StatusChain status;
  server_->UnregisterService(kService, status);
}

}  // namespace tarvel::testing
