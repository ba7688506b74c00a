// Loads a private copy of the stand-in engine with dlopen, beside a version
// file of the test's choice, so every test gets a fresh engine whose
// counters start at zero. Offers the table, the test hooks and small helpers
// for Tav files, handles and references. One thread owns an EngineCopy; the
// table it hands out may be used from any thread.
#pragma once

#include <optional>
#include <string>

#include "engine/kr_cint_table.h"
#include "engine/kr_engine_test_hooks.h"
#include "support/scratch_directory.h"

struct EngineOptions {
  std::optional<std::string> versionFile = std::string("TableVersion = 31\n");
  std::string flavour = "krrt";
};

struct OpenedTav {
  int32_t status = -1;
  KRRefId id = 0;
  KRParamRecord* block = nullptr;
  KRTypeDesc desc = nullptr;
  std::string error;
};

class EngineCopy {
 public:
  explicit EngineCopy(const EngineOptions& options = {});
  EngineCopy(const EngineCopy&) = delete;
  EngineCopy& operator=(const EngineCopy&) = delete;
  ~EngineCopy();

  const KRCIntTable* Table() const { return table_; }
  const KRCIntTable* ServerTable() const;  // through the second export
  void* Symbol(const char* name) const;
  KREngineStatsForTest Stats() const;
  bool WaitRunning(int32_t runs) const;
  std::string Dir() const { return dir_.Path(); }
  std::string WriteFile(const std::string& name, const std::string& text) const;

  KRRefId OpenApp() const;
  OpenedTav OpenTav(KRRefId app, const std::string& path, KRHandle password = nullptr) const;
  KRHandle MakeText(const std::string& text) const;
  std::string Text(KRHandle handle) const;
  // Reads a text property handle and disposes it.
  std::string TakeText(KRHandle handle) const;

 private:
  hj::support::ScratchDirectory dir_{"krengine"};
  void* module_ = nullptr;
  const KRCIntTable* table_ = nullptr;
};

// A Tav file: the header, the given body lines and the End line.
std::string TavText(const std::string& body);
