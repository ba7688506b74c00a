// Reads arbitrary service descriptions into a service: a whole
// "WebService.ini" (first byte even), or arbitrary values, one per line, in
// the keys of a valid description (first byte odd). Whatever the input, the
// reading ends with a status of the service family, and never loads
// anything: no engine is installed, and the folder holds no library.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "service_management/service_manager.h"
#include "service_management/web_service.h"

namespace {

namespace fs = std::filesystem;

// Each @ is replaced by the next line of the input (the empty text when none is left).
constexpr const char* kSkeleton =
    "[Service]\nServiceName=@\nServiceAliases=@\nServiceType=@\nTavList=@\n"
    "NumRoutingTemplates=@\nTargetPlatform=@\nKorlanVersion=@\nServiceDllpath=@\n"
    "EnabledOnSpecificServers=@\n[A]\nName=@\nPath=@\nMode=@\nKeepInMemory=@\nChecksum=@\n"
    "TerminalList=@\nOutputMode=@\nTerminalOutputType=@\n[A_x]\nName=@\nConnPaneNum=@\n"
    "IoStatus=@\nKRTypeString=@\nElementList=@\nNumDims=@\nYArrayTypeString=@\n[A_x_e]\n"
    "KRTypeString=@\nElementList=@\nNumDims=@\n[RoutingTemplate_1]\nTemplate=@\nType=@\n"
    "HttpMethod=@\nTavName=@\nDefaultString=@\nRequireAPIKey=@\n";

const fs::path& ServiceDir() {
  static const fs::path dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    fs::path path = fs::path(tmp != nullptr ? tmp : "/tmp") /
                    ("fuzz_web_service." + std::to_string(getpid())) / "svc";
    fs::create_directories(path);
    // No engine anywhere: registration fails cleanly after the reading.
    setenv("HJ_REGISTRY_FILE", (path.parent_path() / "no-registry.ini").c_str(), 1);
    return path;
  }();
  return dir;
}

std::string FromSkeleton(const uint8_t* data, size_t size) {
  std::vector<std::string> values(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      values.emplace_back();
    } else {
      values.back() += static_cast<char>(data[i]);
    }
  }
  std::string text;
  size_t next = 0;
  for (const char* p = kSkeleton; *p != '\0'; ++p) {
    if (*p != '@') {
      text += *p;
    } else if (next < values.size()) {
      text += values[next++];
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text = (data[0] & 1) != 0
                               ? FromSkeleton(data + 1, size - 1)
                               : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  const fs::path ini = ServiceDir() / "WebService.ini";
  FILE* file = std::fopen(ini.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);

  static tarvel::ServiceManager manager;
  hj::brx::StatusChain status;
  {
    tarvel::WebService service(hj::brx::NString(ServiceDir().c_str()),
                               hj::brx::NString(ini.c_str()), nullptr, 2990, manager, status);
  }
  // Nothing can register or load here, so every description ends in an error.
  if (status.code < -67037 || status.code > -67000) std::abort();
  return 0;
}
