// The registry's start-up: the settings of the host program's INI file, the
// SSL probe, and the loading of the deployed and system service trees.
#include <memory>
#include <new>

#include "execution/engine_bridge/execution_status.h"
#include "execution/tav_calls/tav_application_server.h"
#include "hj/brx/ini_reader.h"
#include "hj/brx/osdep/directory_iterator.h"
#include "hj/brx/osdep/executable_path.h"
#include "hj/brx/osdep/file_system.h"
#include "hj/brx/osdep/integer_text.h"
#include "hj/brx/osdep/os_exception.h"
#include "hj/brx/osdep/path.h"
#include "hj/brx/osdep/text_file.h"
#include "service_management/service_manager.h"
#include "service_management/service_status_events.h"
#include "service_management/web_service.h"
#include "service_model/common/belmix_module.h"
#include "service_model/common/tarvel_logger.h"
#include "service_model/common/web_server_conf_parser.h"

namespace tarvel {

namespace {

using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::Vector;
using hj::brx::WString;
using hj::traceengine::FunctionTraceScope;
namespace os = hj::brx::osdep;

// The one INI section read here: it holds the API-key settings and the name of the web server's
// configuration file.
constexpr const char* kKorlanSection = "Korlan";
// The directory of this name in the system root is loaded only when IsSSLConfigured says yes.
constexpr const wchar_t* kSslAdminService = L"KRWSSslAdmin";

// An INI reader that frees itself.
struct IniReader {
  // Ini_New can give null, so both users test ini before reading. They also copy the text they get
  // into strings of their own before the reader goes out of scope.
  IniStructForwardReferenceTag* ini = Ini_New(false);
  ~IniReader() { Ini_Dispose(ini); }
};

bool HasEntry(const WString& directory, const wchar_t* name) {
  return !os::DirectoryIterator().First(directory / WString(name)).IsEmpty();
}

WString Trimmed(const WString& path) {
  WString trimmed = path;
  // The length test keeps a path that is a single separator, which would otherwise become empty.
  while (trimmed.Length() > 1 && trimmed[trimmed.Length() - 1] == os::kPathSeparator) {
    trimmed.Erase(trimmed.Length() - 1);
  }
  return trimmed;
}

// A whole decimal integer (blanks around it allowed) into value; false, with
// value untouched, for anything else.
bool ReadDecimal(const char* text, int32_t& value) {
  const NString trimmed = NString(text);
  const uint32_t first = trimmed.FindFirstNotOf(" \t");
  const uint32_t last = trimmed.FindLastNotOf(" \t");
  // Text that is empty or all blanks ends here, before the npos positions could reach Substr.
  if (first == NString::npos) return false;
  const NString digits = trimmed.Substr(first, last - first + 1);
  const uint32_t start = digits[0] == '-' ? 1 : 0;
  // Only a leading minus is allowed besides digits. " 15 " and "-5" pass, while "+5", "1 5" and a
  // lone "-" are refused, the last because no digit follows the sign.
  if (digits.Length() == start || digits.FindFirstNotOf("0123456789", start) != NString::npos) {
    return false;
  }
  try {
    // The conversion throws before the assignment, so a number too large for 32 bits, such as
    // 3000000000, leaves value as it was.
    value = os::StringToInteger<int32_t>(WString(digits.c_str()));
    return true;
  } catch (...) {
    return false;  // out of range
  }
}

}  // namespace

// Runs the start-up steps in a fixed order on one status chain. setStatusEvents and
// setTavCallEvents must be called before it, because the start event and the application server
// take their receivers from here.
void ServiceManager::Initialize(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::Initialize");
  if (status.IsError()) return;
  // The options get a status of their own: if they can't be read, the start goes on with the
  // timeout already set.
  StatusChain optionStatus;
  const belmix::Options* options = belmix::GetOptions(optionStatus);
  if (options != nullptr) SetShutdownTimeout(options->IntValue(belmix::kShutdownTimeout));
  LoadIniTokens(status);
  CreateApplicationServer(TavPassword::FromHostSettings(),
                          tavCallEvents_ != nullptr ? *tavCallEvents_ : unpublishedCalls_, status);
  // Without settings or an application server nothing is installed, cleaned or loaded.
  if (status.IsError()) return;
  if (statusEvents_ != nullptr) statusEvents_->EventWebServiceHandlerStart();
  // Installation comes before the clean-up of the install folder, and all the folder work before
  // LoadWebServices, so the loader reads the trees as these steps leave them. An error left in
  // status by any of them makes LoadWebServicesFromRoot return at once, and no service is loaded.
  InstallServices(status);
  CleanupInstallDir(status);
  CleanupTempDir(status);
  DeleteOldServiceInstances(status);
  LoadWebServices(status);
  LogWebServices(status);
  StartWebServices(status);
}

void ServiceManager::GetKorlanIniFile(NString& path, StatusChain& status) {
  if (status.IsError()) return;
  try {
    // The INI file sits beside the executable and shares its base name: a program called host
    // reads host.ini.
    path = NString(os::GetExeDirectory() + os::GetExeBaseName() + L".ini");
  } catch (const os::OSException&) {
    path = NString();
    status.SetError(kStatusUnexpected);
  }
}

void ServiceManager::LoadIniTokens(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::LoadIniTokens");
  if (status.IsError()) return;
  // The defaults are set before anything can fail, so every early return below leaves a window of
  // 15 minutes and empty credentials, even on a second call.
  validTimestampWindow_ = 15;
  accessId_ = WString();
  secretKey_ = WString();
  IniReader reader;
  if (reader.ini == nullptr) {
    scope.Error("Could not instantiate INI file reader");
    return;
  }
  NString path;
  GetKorlanIniFile(path, status);
  if (status.IsError()) {
    scope.Error("Could not find Korlan INI file '%s'", path.c_str());
    return;
  }
  // A file missing or unreadable gives no credentials, and empty ones
  // refuse every route that demands a key; the start goes on.
  if (Ini_ReadFromFile(reader.ini, path.c_str()) != 0) {
    scope.Error("Could not read Korlan INI file '%s'", path.c_str());
    return;
  }
  const char* text = nullptr;
  if (Ini_SectionExists(reader.ini, kKorlanSection) == 1) {
    if (Ini_GetString(reader.ini, kKorlanSection, "webservices.SecurityAPIKey", &text) == 1) {
      const WString key(text);
      const uint32_t colon = key.Find(L':');
      // The key is split at its first colon, so "id:a:b" gives the id "id" and the secret "a:b".
      // Without a colon both stay empty.
      if (colon != WString::npos) {
        accessId_ = key.Substr(0, colon);
        secretKey_ = key.Substr(colon + 1);
      }
    }
    // ReadDecimal is tried only when the entry exists and leaves the value alone on failure, so
    // the 15 set above stands for a missing entry as well as a malformed one.
    if (Ini_GetString(reader.ini, kKorlanSection, "webservices.ValidTimestampWindow", &text) == 1 &&
        !ReadDecimal(text, validTimestampWindow_)) {
      scope.Error("webservices.ValidTimestampWindow is not a decimal integer; 15 is used");
    }
  }
  // Only the access id is traced; the secret key must stay out of the log.
  HJ_TRACE(Logger(), kTagServiceManagerDetails, scope.Function(), "AccessId:  [%s]\n",
           NString(accessId_).c_str());
  HJ_TRACE(Logger(), kTagServiceManagerDetails, scope.Function(), "ValidTimeFrame:  [%d]\n",
           validTimestampWindow_);
}

ApiKeySettings ServiceManager::getApiKeySettings() const {
  ApiKeySettings settings;
  settings.accessId = accessId_;
  settings.secretKey = secretKey_;
  settings.validTimestampWindowMinutes = validTimestampWindow_;
  return settings;
}

bool ServiceManager::IsSSLConfigured(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::IsSSLConfigured");
  if (status.IsError()) return false;
  NString iniPath;
  GetKorlanIniFile(iniPath, status);
  if (status.IsError()) return false;
  HJ_TRACE(Logger(), kTagServiceLoading, scope.Function(), "iniFileName=%s sectionName=%s",
           iniPath.c_str(), kKorlanSection);
  NString confName("hjwebserver.conf");
  IniReader reader;
  const char* text = nullptr;
  // The tests run in order, and the first that fails leaves the default name, so a missing INI
  // file or entry is no error here.
  if (reader.ini != nullptr && Ini_ReadFromFile(reader.ini, iniPath.c_str()) == 0 &&
      Ini_GetString(reader.ini, kKorlanSection, "WebServer.ConfigFile", &text) == 1) {
    confName = NString(text);
  }
  HJ_TRACE(Logger(), kTagServiceLoading, scope.Function(), "confFileName=%s", confName.c_str());
  NString fullPath;
  try {
    // The configured name is joined to the executable's folder, not to the current directory.
    fullPath = NString(os::GetExeDirectory()) / confName;
  } catch (const os::OSException&) {
    status.SetError(kStatusUnexpected);
    return false;
  }
  HJ_TRACE(Logger(), kTagServiceLoading, scope.Function(), "hjwebserverConfFullPath=%s",
           fullPath.c_str());
  try {
    os::TextFile file(fullPath, 0);
    for (NString line = file.ReadLine(); !line.IsEmpty(); line = file.ReadLine()) {
      // One matching line is enough, and the rest of the file isn't read.
      if (belmix::HJWebServerConfParser::IsSslConfig(line)) return true;
    }
  } catch (...) {
    // A configuration file that can't be read gives false with an error in status.
    // LoadWebServicesFromRoot passes a chain of its own, so there it only means that the SSL
    // administration service is skipped.
    status.SetError(kStatusUnexpected);
  }
  return false;
}

void ServiceManager::LoadWebServices(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::LoadWebServices");
  // Both roots share the status, so an allocation failure while listing the deployed root also
  // keeps the system root from being loaded.
  LoadWebServicesFromRoot(deployment_.deployedRoot(), kDeployedRoot, status);
  LoadWebServicesFromRoot(deployment_.systemRoot(), kSystemRoot, status);
}

void ServiceManager::LoadWebServicesFromRoot(const WString& root, RootKind kind,
                                             StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::LoadWebServicesFromRoot");
  if (status.IsError()) return;
  Vector<WString> entries;
  try {
    entries = os::DirectoryIterator().First(root / WString(L"*"));
  } catch (const std::bad_alloc&) {
    scope.Error("getFileNames: Exception bad_alloc caught");
    status.SetError(kStatusAllocationFailure);
    return;
  } catch (...) {
    scope.Error("getFileNames: Exception is not explicitly handled");
    // Status is left alone, so a root that can't be listed contributes no services and the start
    // goes on; only a lack of memory is reported to the caller.
    return;
  }
  for (const WString& entry : entries) {
    const WString leaf = os::GetLeafName(entry);
    // Without this the root itself and its parent would be taken for service directories.
    if (leaf.Compare(WString(L".")) == 0 || leaf.Compare(WString(L"..")) == 0) continue;
    // Each entry has its own status, so one broken service directory doesn't stop the ones after
    // it from loading.
    StatusChain own;
    // The cheap tests come first, so the INI and configuration files are read only for this one
    // directory. In the deployed root the same name is loaded without the probe.
    if (kind == kSystemRoot && leaf == kSslAdminService && !IsSSLConfigured(own)) continue;
    if (!os::IsDirectory(entry)) continue;
    // A directory carrying the marker is never loaded; its removal is tried again here instead.
    if (HasEntry(entry, kDeletedMarker)) {
      ServiceDeployment::RemoveOrMarkDirectory(entry);
      continue;
    }
    std::unique_ptr<WebService> service = LoadServiceFromDirectory(entry, own);
    if (service == nullptr) {
      scope.Error("Unable to load web service from [%s], likely an invalid WebService.ini file: %s",
                  NString(entry).c_str(), hj::brx::CauseOf(own).c_str());
      continue;
    }
    // Ownership passes from the loader to shared pointers at this point, which lets request
    // threads hold a service after it has left the maps.
    InsertWebService(std::shared_ptr<WebService>(std::move(service)), own);
  }
}

std::unique_ptr<WebService> ServiceManager::LoadServiceFromDirectory(const WString& directory,
                                                                     StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager,
                           "ServiceManager::LoadServiceFromDirectory");
  if (status.IsError()) return nullptr;
  // "services/Foo/" and "services/Foo" must give the service the same directory, so trailing
  // separators go first.
  const WString path = Trimmed(directory);
  Vector<WString> found;
  try {
    found = os::DirectoryIterator().First(path / WString(L"WebService.ini"));
  } catch (const std::bad_alloc&) {
    scope.Error("getFileNames: Exception bad_alloc caught");
    status.SetError(kStatusAllocationFailure);
    return nullptr;
  } catch (...) {
    scope.Error("getFileNames: Exception is not explicitly handled");
    // Unlike the listing of a root, a failure here is put in status, because the caller gets only
    // a null pointer and needs the reason.
    status.SetError(kStatusUnexpected);
    return nullptr;
  }
  if (found.Size() != 1) {
    const bool none = found.IsEmpty();
    HJ_TRACE(Logger(), kTagServiceLoading, scope.Function(),
             none ? "[DuDare warning] No *.ini file in service directory [%s], skipping... \n"
                  : "[DuDare warning] More than one *.ini file in service directory [%s], "
                    "skipping... \n",
             NString(path).c_str());
    // The text attached here is what LoadWebServicesFromRoot writes to its log through CauseOf.
    hj::brx::SetErrorWithCause(status, none ? kStatusNoIni : kStatusMoreThanOneIni,
                               none ? "no WebService.ini in the service directory"
                                    : "more than one WebService.ini in the service directory");
    return nullptr;
  }
  // The result can be null with status untouched, so callers must test the pointer and not just
  // the status.
  return CreateWebService(NString(path), NString(found[0]), status);
}

void ServiceManager::LogWebServices(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::LogWebServices");
  if (status.IsError()) return;
  HJ_TRACE(Logger(), kTagServiceLoading, scope.Function(), "=== LOADED SERVICES ===");
  // Initialize calls this before StartWebServices, so the trace lists what was loaded even if a
  // service then fails to start. The names are the keys of the map.
  services_.ReadAll([&](const ServiceMaps::ByName& services) {
    for (const auto& entry : services) {
      HJ_TRACE(Logger(), kTagServiceLoading, scope.Function(), "Service=[%s]\n",
               NString(entry.first).c_str());
    }
  });
}

}  // namespace tarvel
