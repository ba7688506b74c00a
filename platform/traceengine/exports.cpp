// The library's exports: GetInterface for the system, ...ForTest for tests.
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "hj_interface/interface_export.h"
#include "hj_traceengine/test_exports.h"
#include "trace_engine.h"

namespace hj::traceengine::standin {
namespace {

TraceEngine& Engine() {
  static TraceEngine engine;
  return engine;
}

// A reference-counted object of another kind, for the logger's wrong-kind path.
class NotATraceEngine final : public hj::brx::IRefCounted {
 public:
  // fetch_add yields the count from before the change, hence the added one. Nothing is deleted
  // when the count falls to zero, since the object is static.
  std::uint32_t AddRef() override { return references_.fetch_add(1) + 1; }
  std::uint32_t Release() override { return references_.fetch_sub(1) - 1; }

 private:
  std::atomic<std::uint32_t> references_{0};
};

NotATraceEngine& WrongKind() {
  static NotATraceEngine object;
  return object;
}

// Read on each GetInterface call, so a change affects later calls and not pointers already handed
// out.
std::atomic<bool> g_wrongKind{false};

// The folder this library was loaded from.
std::string LibraryFolder() {
  // Asks the loader which module holds this function's own address, which gives the library's path
  // and not the host program's.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || info.dli_fname == nullptr) {
    return std::string();
  }
  std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  // "/opt/x/lib.so" gives "/opt/x"; a path without a slash gives an empty folder.
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The match is exact and case-sensitive: "TRUE" or "on" count as no.
bool IsYes(const std::string& text) { return text == "1" || text == "yes" || text == "true"; }

// configurationDirectory and outputFile of null take the defaults.
EngineSettings MakeSettings(const char* configurationDirectory, const char* outputFile,
                            bool showTagNames) {
  EngineSettings settings;
  settings.configurationDirectory =
      configurationDirectory != nullptr ? configurationDirectory : LibraryFolder();
  if (outputFile != nullptr) {
    settings.outputFile = outputFile;
  } else {
    const std::string& folder = settings.configurationDirectory;
    // Without a folder the log gets a relative name and so lands in the working directory of the
    // process.
    settings.outputFile = folder.empty() ? "hj_traceengine.log" : folder + "/hj_traceengine.log";
  }
  settings.showTagNames = showTagNames;
  return settings;
}

// Installed on its own, the engine shows error lines on standard error unless
// told not to, so that a failure is seen where the host program runs.
EngineSettings SettingsFromEnvironment() {
  // An empty folder variable is treated like an unset one, whereas an output variable that is set
  // but empty is passed on and means no file at all.
  const std::string folder = Environment("HJ_TRACEENGINE_CONFIG_DIR");
  const char* output = std::getenv("HJ_TRACEENGINE_OUTPUT_FILE");
  EngineSettings settings = MakeSettings(folder.empty() ? nullptr : folder.c_str(), output,
                                         IsYes(Environment("HJ_TRACEENGINE_SHOW_TAG_NAMES")));
  const char* errors = std::getenv("HJ_TRACEENGINE_ERRORS_TO_STDERR");
  // Unset means on. Once set, only 1, yes or true keep it on; an empty value turns it off.
  settings.errorsToStandardError = errors == nullptr || IsYes(errors);
  return settings;
}

}  // namespace
}  // namespace hj::traceengine::standin

using hj::traceengine::standin::Engine;

extern "C" {

// Hands out the process-wide engine with one reference added for the caller. Only version 0 is
// offered; another version sets a status and returns null, and a null status returns null with
// nothing reported.
HJ_TRACEENGINE_API hj::brx::IRefCounted* GetInterface(std::uint32_t version,
                                                      hj::brx::StatusChain* status) {
  using namespace hj::traceengine::standin;
  if (status == nullptr) return nullptr;
  if (version != 0) {
    hj::brx::SetInterfaceStatus(status, hj::brx::kInterfaceNotOffered);
    return nullptr;
  }
  hj::brx::IRefCounted* result = nullptr;
  if (g_wrongKind.load()) {
    result = &WrongKind();
  } else {
    // The environment is read on each call, but the settings take effect only if the engine has
    // not been configured yet, so an earlier TraceEngineConfigureForTest wins.
    Engine().ConfigureOnce(SettingsFromEnvironment());
    result = &Engine();
  }
  result->AddRef();
  hj::brx::SetInterfaceStatus(status, 0);
  return result;
}

// Breaks the build if the signature drifts from the type callers use for this export.
static_assert(std::is_same_v<decltype(&GetInterface), hj::brx::GetInterfaceExport>);

// Applies at every call, unlike the path through GetInterface, and leaves error lines off standard
// error because MakeSettings does not turn them on.
HJ_TRACEENGINE_API void TraceEngineConfigureForTest(const char* configurationDirectory,
                                                    const char* outputFile, bool showTagNames) {
  Engine().Configure(
      hj::traceengine::standin::MakeSettings(configurationDirectory, outputFile, showTagNames));
}

HJ_TRACEENGINE_API void TraceEngineSetPoolSizeForTest(std::uint32_t count) {
  Engine().SetPoolSize(count);
}

HJ_TRACEENGINE_API void TraceEnginePresetUsedForTest(std::int32_t used) {
  Engine().PresetNextUsed(used);
}

HJ_TRACEENGINE_API void TraceEngineSetWrongKindForTest(bool wrongKind) {
  hj::traceengine::standin::g_wrongKind.store(wrongKind);
}

HJ_TRACEENGINE_API std::uint32_t TraceEngineLineCountForTest() { return Engine().LineCount(); }

// Returns the line's full length without the terminating zero, so a test can ask with capacity 0
// and then pass length + 1.
HJ_TRACEENGINE_API std::uint32_t TraceEngineLineForTest(std::uint32_t index, char* buffer,
                                                        std::uint32_t capacity) {
  return Engine().CopyLine(index, buffer, capacity);
}

// Counts reported drops only; a failed request for a message does not raise it by itself.
HJ_TRACEENGINE_API std::uint32_t TraceEngineDroppedCountForTest() {
  return Engine().DroppedCount();
}

HJ_TRACEENGINE_API std::uint32_t TraceEngineReferenceCountForTest() {
  return Engine().References();
}

}  // extern "C"
