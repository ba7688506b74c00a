// Test access to the server-point stand-in: opens the library at the path the
// status manager loads it from (the same module) and calls its ...ForTest
// exports. Values read back come as VarData.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sarn/qdstatic/var_data.h"
#include "serverpoints/test_exports.h"

namespace tarvel::status::testing {

// Where the build put the stand-ins (set by CMake).
inline std::string ServerPointFolder() { return HJ_SERVER_POINTS_DIR; }
inline std::string ServerPointNoExportFolder() { return HJ_SERVER_POINTS_NO_EXPORT_DIR; }

class ServerPointProbe {
  // Declared first: the helpers below deduce its result.
  template <typename Function, typename... Arguments>
  auto Call(const char* name, Arguments... arguments) const {
    void* address = module_ != nullptr ? dlsym(module_, name) : nullptr;
    if (address == nullptr) ADD_FAILURE() << "no export " << name;
    return reinterpret_cast<Function*>(address)(arguments...);
  }

 public:
  ServerPointProbe()
      : module_(dlopen((ServerPointFolder() + "/hjmorvpce.so").c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (module_ == nullptr) ADD_FAILURE() << "cannot load the server-point stand-in: " << dlerror();
  }
  ~ServerPointProbe() {
    if (module_ != nullptr) dlclose(module_);
  }
  ServerPointProbe(const ServerPointProbe&) = delete;
  ServerPointProbe& operator=(const ServerPointProbe&) = delete;

  // The value of the oldest live point of that name (kind 0 when there is none).
  VarData Read(const std::wstring& name) const {
    qdd::VarDataBits bits{0, 0, {}};
    qdd::TimeValue stamp{0, 0};
    Call<decltype(ServerPointReadForTest)>("ServerPointReadForTest", name.c_str(), &bits, &stamp);
    return VarData::Adopt(bits);
  }
  uint32_t Count(const std::wstring& name) const {
    qdd::VarDataBits bits{0, 0, {}};
    qdd::TimeValue stamp{0, 0};
    const uint32_t count = Call<decltype(ServerPointReadForTest)>("ServerPointReadForTest",
                                                                  name.c_str(), &bits, &stamp);
    VarData::Adopt(bits);  // drops the reference handed out
    return count;
  }
  std::wstring Text(const std::wstring& name) const {
    const VarData value = Read(name);
    return value.Kind() == VarData::kUnicodeText ? std::wstring(value.GetUnicodeString().c_str())
                                                 : L"<not text>";
  }
  // Waits a while for the point to read `expected`: an event that finds
  // another thread publishing leaves its write to that thread.
  std::wstring TextSoon(const std::wstring& name, const std::wstring& expected) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::wstring text = Text(name);
    while (text != expected && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      text = Text(name);
    }
    return text;
  }
  bool Flags(const std::wstring& name, uint32_t& flagA, uint8_t& flagB) const {
    return Call<decltype(ServerPointFlagsForTest)>("ServerPointFlagsForTest", name.c_str(), &flagA,
                                                   &flagB);
  }
  uint32_t LivePoints() const {
    return Call<decltype(ServerPointLiveCountForTest)>("ServerPointLiveCountForTest");
  }
  uint32_t FactoryReferences() const {
    return Call<decltype(ServerPointFactoryReferencesForTest)>(
        "ServerPointFactoryReferencesForTest");
  }
  // Names of the points written since the last reset, in order.
  std::vector<std::wstring> Writes() const {
    std::vector<std::wstring> names;
    const uint32_t count =
        Call<decltype(ServerPointWriteCountForTest)>("ServerPointWriteCountForTest");
    for (uint32_t i = 0; i < count; ++i) {
      wchar_t buffer[256];
      Call<decltype(ServerPointWrittenNameForTest)>("ServerPointWrittenNameForTest", i, buffer,
                                                    256u);
      names.emplace_back(buffer);
    }
    return names;
  }
  std::wstring FolderAttribute(const std::wstring& folder, const std::wstring& attribute) const {
    wchar_t buffer[256];
    const int32_t length = Call<decltype(ServerPointFolderAttributeForTest)>(
        "ServerPointFolderAttributeForTest", folder.c_str(), attribute.c_str(), buffer, 256u);
    return length < 0 ? L"<not set>" : std::wstring(buffer);
  }
  void FailCreate(const wchar_t* contains) const {
    Call<decltype(ServerPointFailCreateForTest)>("ServerPointFailCreateForTest", contains);
  }
  void FailWrite(const wchar_t* contains) const {
    Call<decltype(ServerPointFailWriteForTest)>("ServerPointFailWriteForTest", contains);
  }
  void Reset() const { Call<decltype(ServerPointResetForTest)>("ServerPointResetForTest"); }
  void Post(uint32_t callback, uint32_t rounds) const {
    Call<decltype(ServerPointPostForTest)>("ServerPointPostForTest", callback, rounds);
  }
  uint32_t Drain() const {
    return Call<decltype(ServerPointDrainForTest)>("ServerPointDrainForTest");
  }
  // Runs one round of a callback on the library's thread and waits for it.
  uint32_t Run(uint32_t callback) const {
    Post(callback, 1);
    return Drain();
  }

 private:
  void* module_;
};

}  // namespace tarvel::status::testing
