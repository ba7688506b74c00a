// Test access to the trace-engine stand-in: opens the library at a path (the
// same module a logger loads from there) and calls its ...ForTest exports.
// One probe per test; the library stays loaded while any user holds it.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "hj_traceengine/test_exports.h"

namespace hj::support {

// Where the build put the stand-in (HJ_TRACEENGINE_DIR is set by CMake).
inline std::string TraceEngineFolder() { return HJ_TRACEENGINE_DIR; }
inline std::string TraceEnginePath() { return TraceEngineFolder() + "/hj_traceengine.so"; }

class TraceEngineProbe {
 public:
  explicit TraceEngineProbe(const std::string& libraryPath = TraceEnginePath())
      : module_(dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (module_ == nullptr) ADD_FAILURE() << "cannot load " << libraryPath << ": " << dlerror();
  }
  ~TraceEngineProbe() {
    if (module_ != nullptr) dlclose(module_);
  }
  TraceEngineProbe(const TraceEngineProbe&) = delete;
  TraceEngineProbe& operator=(const TraceEngineProbe&) = delete;

  void* Module() const { return module_; }

  // An export of the library, typed like its declaration.
  template <typename Function>
  Function* Find(const char* name) const {
    void* address = module_ != nullptr ? dlsym(module_, name) : nullptr;
    if (address == nullptr) ADD_FAILURE() << "no export " << name;
    return reinterpret_cast<Function*>(address);
  }

  void Configure(const std::string& folder, const std::string& outputFile,
                 bool showTagNames) const {
    Call<decltype(TraceEngineConfigureForTest)>("TraceEngineConfigureForTest", folder.c_str(),
                                                outputFile.c_str(), showTagNames);
  }
  void SetPoolSize(uint32_t count) const {
    Call<decltype(TraceEngineSetPoolSizeForTest)>("TraceEngineSetPoolSizeForTest", count);
  }
  void PresetUsed(int32_t used) const {
    Call<decltype(TraceEnginePresetUsedForTest)>("TraceEnginePresetUsedForTest", used);
  }
  void SetWrongKind(bool wrongKind) const {
    Call<decltype(TraceEngineSetWrongKindForTest)>("TraceEngineSetWrongKindForTest", wrongKind);
  }
  uint32_t Dropped() const {
    return Call<decltype(TraceEngineDroppedCountForTest)>("TraceEngineDroppedCountForTest");
  }
  uint32_t References() const {
    return Call<decltype(TraceEngineReferenceCountForTest)>("TraceEngineReferenceCountForTest");
  }

  // Every line the engine kept, oldest first.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    const uint32_t count =
        Call<decltype(TraceEngineLineCountForTest)>("TraceEngineLineCountForTest");
    auto* line = Find<decltype(TraceEngineLineForTest)>("TraceEngineLineForTest");
    for (uint32_t i = 0; line != nullptr && i < count; ++i) {
      std::string text(line(i, nullptr, 0), '\0');
      std::vector<char> buffer(text.size() + 1);
      line(i, buffer.data(), static_cast<uint32_t>(buffer.size()));
      text.assign(buffer.data(), text.size());
      lines.push_back(text);
    }
    return lines;
  }
  // Whether a kept line holds text.
  bool Traced(const std::string& text) const {
    const std::vector<std::string> lines = Lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  }

 private:
  template <typename Function, typename... Arguments>
  std::invoke_result_t<Function*, Arguments...> Call(const char* name,
                                                     Arguments... arguments) const {
    using Result = std::invoke_result_t<Function*, Arguments...>;
    auto* function = Find<Function>(name);
    if (function == nullptr) return Result();
    return function(arguments...);
  }

  void* module_;
};

}  // namespace hj::support
