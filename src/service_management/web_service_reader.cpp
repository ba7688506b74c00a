// Reading "WebService.ini" into a WebService: the section "Service", one
// section per Tav, terminal and value element, and the routing templates.

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "execution/engine_bridge/execution_status.h"
#include "execution/tav_calls/web_service_dll_container.h"
#include "hj/brx/char_compare.h"
#include "hj/brx/ini_reader.h"
#include "hj/brx/osdep/path.h"
#include "hj/brx/tokenizer.h"
#include "service_management/description_keys.h"
#include "service_management/web_service.h"
#include "service_management/web_service_registry.h"
#include "service_model/common/tarvel_logger.h"
#include "service_model/packages/unzipper.h"

namespace tarvel {

namespace {

using belmix::TavInfo;
using belmix::TerminalParam;
using description::ChildSection;
using description::IndexOf;
using description::ReadText;
using hj::brx::NString;
using hj::brx::SetErrorWithCause;
using hj::brx::StatusChain;
using hj::brx::WString;
using hj::traceengine::FunctionTraceScope;
using Ini = IniStructForwardReferenceTag;
using Tokens = hj::brx::Tokenizer<WString>;

constexpr const char* kServiceSection = "Service";
constexpr const char* kTemplatePrefix = "RoutingTemplate_";
// The position of "Windows x64" in kPlatformNames counted from 0, so the two must change together.
constexpr uint32_t kTargetWin64 = 1;
constexpr const wchar_t* kPlatformNames[] = {L"Windows 95/NT", L"Windows x64", L"PharLap",
                                             L"VxWorks"};
// IndexOf counts from 1 and gives 0 for an unknown text, and its result is cast straight to
// RoutingTemplate::HTTPMethod. The order here must therefore follow that enum, with GET as 1 and
// TRACE as 7.
constexpr const wchar_t* kMethodNames[] = {L"GET",     L"PUT",  L"POST", L"DELETE",
                                           L"OPTIONS", L"HEAD", L"TRACE"};
// Cast in the same way to belmix::TerminalOutputType: "PlainText" gives 1 and "JSON" gives 4, so a
// new name needs its matching place in the enum.
constexpr const wchar_t* kOutputTypeNames[] = {L"PlainText", L"XML", L"HTML", L"JSON"};

// The numbers n of the sections "RoutingTemplate_<n>" with 1 <= n <= count,
// ascending, written as "%d" writes them (so as a lookup by number finds them).
std::vector<uint32_t> ExistingTemplateNumbers(Ini* ini, uint32_t count) {
  // Carries the state through the void* context, since the callback is a lambda without captures.
  // The prefix is folded because strncmp compares it byte for byte with the section names handed
  // to the callback.
  struct Walk {
    std::string prefix;
    uint32_t count;
    std::vector<uint32_t> numbers;
  } walk{hj::brx::FoldText(NString(kTemplatePrefix).c_str()), count, {}};
  Ini_ForEachSection(
      ini,
      [](const char* name, void* context) {
        Walk& w = *static_cast<Walk*>(context);
        if (std::strncmp(name, w.prefix.c_str(), w.prefix.size()) != 0) return;
        const char* digits = name + w.prefix.size();
        const size_t length = std::strlen(digits);
        // A leading zero would not match what "%d" writes, so "RoutingTemplate_07" and
        // "RoutingTemplate_0" are dropped. Ten digits are enough for the largest uint32_t,
        // 4294967295, and keep the 64-bit sum below from overflowing.
        if (length == 0 || length > 10 || digits[0] == '0') return;
        uint64_t number = 0;
        for (size_t i = 0; i < length; ++i) {
          if (digits[i] < '0' || digits[i] > '9') return;
          number = number * 10 + static_cast<uint64_t>(digits[i] - '0');
        }
        // Compared in 64 bits before narrowing, so 4294967297 is rejected instead of turning into
        // 1.
        if (number <= w.count) w.numbers.push_back(static_cast<uint32_t>(number));
      },
      &walk);
  // Sorted as numbers, so template 2 comes before template 10 whatever order the sections were
  // visited in.
  std::sort(walk.numbers.begin(), walk.numbers.end());
  return walk.numbers;
}

}  // namespace

// Loads the file, fills the service from it and then registers the service with the engine. A
// C_REST service stops before registration, as does one whose description left an error in status.
void WebService::ReadDescription(const NString& iniPath, StatusChain& status) {
  if (status.IsError()) return;
  std::unique_ptr<Ini, void (*)(Ini*)> ini(Ini_New(false), Ini_Dispose);
  // A failed Ini_New is turned into a read code, so one check covers both failures and a null
  // pointer does not reach the reader.
  const int read = ini == nullptr ? kIniOutOfMemory : Ini_ReadFromFile(ini.get(), iniPath.c_str());
  if (read != 0) {
    SetErrorWithCause(status, kStatusBadDescription, "WebService.ini cannot be read (%d)", read);
    return;
  }
  parseServiceSection(ini.get(), status);
  ini.reset();
  if (status.IsError() || serviceType_ == kServiceCRest) return;
  RegisterWithEngine(status);
}

// Reads the name alone, without parsing the rest. An unreadable file and a missing ServiceName
// both give an empty string, and no status tells them apart.
WString WebService::ReadServiceName(const NString& iniPath) {
  std::unique_ptr<Ini, void (*)(Ini*)> ini(Ini_New(false), Ini_Dispose);
  WString name;
  if (ini != nullptr && Ini_ReadFromFile(ini.get(), iniPath.c_str()) == 0) {
    ReadText(ini.get(), NString(kServiceSection), "ServiceName", name);
  }
  return name;
}

// The order matters: serviceName_ is needed by the library and the Tavs, serviceType_ decides
// which keys a Tav section must have, and the Tavs must be stored before the templates, which look
// them up by name.
void WebService::parseServiceSection(Ini* ini, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagWebService, "WebService::parseServiceSection");
  if (status.IsError()) return;
  const NString section(kServiceSection);
  WString name, aliases, type, tavList, publish, servers, debug;
  ReadText(ini, section, "ServiceName", name);
  ReadText(ini, section, "ServiceAliases", aliases);
  ReadText(ini, section, "ServiceType", type);
  // Just the presence of the key is required. A TavList that is there but empty is accepted.
  const bool hasTavList = ReadText(ini, section, "TavList", tavList);
  uint32_t templateCount = 0;
  // Stays 0 when the key is missing, and then no RoutingTemplate section is read, even if some
  // exist.
  Ini_GetUInt(ini, kServiceSection, "NumRoutingTemplates", &templateCount);
  ReadText(ini, section, "PublishStatistics", publish);
  ReadText(ini, section, "EnabledOnSpecificServers", servers);
  ReadText(ini, section, "Debug", debug);
  if (!hasTavList) {
    return SetErrorWithCause(status, kStatusBadDescription, "[Service] has no TavList");
  }
  // No request could reach such a name, and as a web-server alias prefix an
  // empty name would cover the whole host.
  if (name.IsEmpty() || name.Find(L'/') != WString::npos) {
    return SetErrorWithCause(status, kStatusBadDescription,
                             "ServiceName [%s] is empty or holds '/'", NString(name).c_str());
  }
  serviceName_ = name;
  CheckNamesFree(name, aliases, status);  // reading goes on after a clash

  serviceType_ = getServiceTypeFromString(NString(type).c_str());
  if (serviceType_ == kServiceInvalid) {
    TraceError(Logger(), scope.Function(), "Invalid ServiceType value [%s] in INI file",
               NString(type).c_str());
    SetErrorWithCause(status, kStatusInvalidServiceType,
                      "ServiceType [%s] is none of Zorv_REST and C_REST", NString(type).c_str());
    return;
  }
  if (serviceType_ == kServiceZorvRest) {
    ReadPlatform(ini, status);
    // Tests for these two codes rather than any error, because status may already hold a name
    // clash from CheckNamesFree and the settings below are still read in that case.
    if (status.code == kStatusBadDescription || status.code == kStatusPlatformMismatch) return;
    debug_ = debug == L"TRUE";
  }
  // On by default: a missing key or any text other than "FALSE" leaves statistics published. Debug
  // works the other way round and needs exactly "TRUE".
  publishStatistics_ = !(publish == L"FALSE");
  if (serviceType_ == kServiceCRest) OpenLibrary(ini, status);
  // A name clash ends the reading here, so such a service gets no hosts, Tavs or templates.
  // OpenLibrary has also returned at once for it, without loading anything.
  if (status.IsError()) return;
  {
    Tokens hosts(servers, WString(L":"));
    while (hosts.hasMoreTokens()) specificServers_.insert(hosts.nextToken());
  }
  ReadTavs(ini, tavList, status);
  ReadText(ini, section, "DefaultDocument", defaultDocument_);
  ReadText(ini, section, "DefaultTav", defaultTav_);
  if (templateCount > 0) parseRoutingTemplatesList(ini, templateCount, status);
}

// Checks the name and each alias against the registry and keeps the aliases that are free, even
// after a clash. With "a:b:c" and b taken, a and c are stored and the error names b, unless the
// name itself had clashed already.
void WebService::CheckNamesFree(const WString& name, const WString& aliasList,
                                StatusChain& status) {
  auto inUse = [this](const WString& text) { return registry_.IsNameTaken(text); };
  // The first clash is the cause reported.
  if (inUse(name)) {
    SetErrorWithCause(status, kStatusNameInUse, "the name [%s] is taken by a loaded service",
                      NString(name).c_str());
  }
  Tokens tokens(aliasList, WString(L":"));
  while (tokens.hasMoreTokens()) {
    const WString alias = tokens.nextToken();
    if (inUse(alias)) {
      if (status.IsOk()) {
        SetErrorWithCause(status, kStatusNameInUse,
                          "the alias [%s] is a name or alias of a loaded service",
                          NString(alias).c_str());
      }
    } else {
      aliases_.insert(alias);
    }
  }
}

void WebService::ReadPlatform(Ini* ini, StatusChain& status) {
  const NString section(kServiceSection);
  WString version, platform;
  ReadText(ini, section, "KorlanVersion", version);
  if (!ReadText(ini, section, "TargetPlatform", platform)) {
    return SetErrorWithCause(status, kStatusBadDescription, "[Service] has no TargetPlatform");
  }
  // Without KorlanVersion the version counts as "9.0", and hasKrVersion_ is set either way.
  krVersion_ = version.IsEmpty() ? NString("9.0") : NString(version);
  hasKrVersion_ = true;
  const uint32_t index = IndexOf(kPlatformNames, platform);
  // Turns the 1-based index into a 0-based one: "Windows x64" gives 2 and is stored as 1, which
  // passes the check below. An unknown text gives 0 and is stored as 0, so it is refused, and the
  // trace then shows "Windows 95/NT" while the status shows the text as written.
  targetPlatform_ = index == 0 ? 0 : index - 1;
  if (targetPlatform_ != kTargetWin64) {
    TraceError(Logger(), "WebService::parseServiceSection",
               "Service/Target Platform type mismatch, target=WIN64, service configured for [%s]",
               NString(WString(kPlatformNames[targetPlatform_])).c_str());
    SetErrorWithCause(status, kStatusPlatformMismatch,
                      "TargetPlatform [%s] does not match this platform [Windows x64]",
                      NString(platform).c_str());
  }
}

// The library is looked for inside the service directory only: the
// container refuses absolute paths, ".." and links that lead out.
void WebService::OpenLibrary(Ini* ini, StatusChain& status) {
  if (status.IsError()) return;
  WString path;
  if (!ReadText(ini, NString(kServiceSection), "ServiceDllpath", path)) {
    return SetErrorWithCause(status, kStatusBadDescription, "[Service] has no ServiceDllpath");
  }
  belmix::Unzipper::fixDelimiters(path);
  try {
    // The constructor reports a failed load through status, not by throwing, so a container can
    // exist even though its library did not load.
    dllContainer_ =
        std::make_unique<WebServiceDllContainer>(servicePath_, path, serviceName_, status);
  } catch (const std::bad_alloc&) {
    status.SetError(kStatusAllocationFailure);
    return;
  }
  // Taken before the container is dropped, so dllPath_ stays set after a failed load.
  dllPath_ = dllContainer_->getDllPath();
  if (status.IsError()) dllContainer_.reset();
}

// Parses the listed Tavs in order and stops at the first bad one. Those stored before it remain in
// the maps, and the error in status tells the caller that the set is incomplete.
void WebService::ReadTavs(Ini* ini, const WString& tavList, StatusChain& status) {
  Tokens sections(tavList, WString(L":"));
  while (sections.hasMoreTokens() && status.IsOk()) {
    TavInfo* parsed = nullptr;
    parseTavSection(ini, NString(sections.nextToken()), serviceName_, &parsed, status);
    std::unique_ptr<TavInfo> tav(parsed);
    if (status.IsError() || tav == nullptr) return;
    const uint32_t handle = nextTavHandle_;
    // Skips 0 when the counter wraps, because a handle of 0 means "no Tav" to the lookups and to
    // FindURLMatchingInfo.
    if (++nextTavHandle_ == 0) nextTavHandle_ = 1;
    // Web methods and auxiliary Tavs go into separate maps, and CloneWSTav looks in the first
    // alone. The name is stored before the Tav is moved from. A second Tav with the same name is
    // still kept under its own handle, but the name goes on leading to the first.
    const bool webMethod = tav->getMode() == belmix::MethodKind::WebMethod;
    (webMethod ? wsTavNames_ : auxTavNames_).emplace(tav->getName(), handle);  // first one wins
    (webMethod ? wsTavs_ : auxTavs_).emplace(handle, std::move(tav));
  }
}

// Builds one Tav with its terminals and hands it over through *tavInfo, which the caller then
// owns. On each failure *tavInfo stays null.
void WebService::parseTavSection(Ini* ini, const NString& section, const WString& serviceName,
                                 TavInfo** tavInfo, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagWebService, "WebService::parseTavSection");
  *tavInfo = nullptr;
  if (status.IsError()) {
    HJ_TRACE_DETAIL(scope, "Entered function with bad status, returning at top\n");
    return;
  }
  // A C_REST section needs just Name: Path and Mode are not read, so its Tav is a web method, and
  // KeepInMemory may be missing.
  const bool crest = serviceType_ == kServiceCRest;
  belmix::MethodKind kind = belmix::MethodKind::WebMethod;
  WString name, path, mode, terminals, outputMode, text;
  bool hasRequired = ReadText(ini, section, "Name", name);
  if (!crest) {
    ReadText(ini, section, "Path", path);
    belmix::Unzipper::fixDelimiters(path);
    hasRequired = ReadText(ini, section, "Mode", mode);
    // Any Mode other than "AUX" makes the Tav a web method.
    if (mode == L"AUX") kind = belmix::MethodKind::Auxiliary;
  }
  if (!hasRequired) {
    return SetErrorWithCause(status, kStatusBadDescription, "the Tav section [%s] lacks %s",
                             section.c_str(), crest ? "Name" : "Name or Mode");
  }
  // These keep 0 when their keys are missing. A negative checksum keeps its bits in the later cast
  // to uint32_t, so -1 becomes 4294967295.
  int32_t checksum = 0;
  int32_t autoLoad = 0;
  int32_t keepInMemory = 0;
  Ini_GetInt(ini, section.c_str(), "Checksum", &checksum);
  Ini_GetBoolean(ini, section.c_str(), "AutoLoad", &autoLoad);
  // Records whether the key was found, apart from its value: KeepInMemory set to false satisfies
  // the check below, a missing key does not.
  const bool hasKeep = Ini_GetBoolean(ini, section.c_str(), "KeepInMemory", &keepInMemory) == 1;
  ReadText(ini, section, "TerminalList", terminals);
  ReadText(ini, section, "OutputMode", outputMode);
  bool autoOutput = true, buffered = true, headers = true;
  auto outputType = belmix::TerminalOutputType::NotSet;
  if (outputMode == L"Stream") {
    autoOutput = false;
    ReadText(ini, section, "BufferMode", text);
    buffered = !(text == L"Unbuffered");
    ReadText(ini, section, "HeaderMode", text);
    // Unbuffered output goes without headers whatever HeaderMode says; buffered output has them
    // unless the mode is "Headerless".
    headers = buffered && !(text == L"Headerless");
  } else {
    ReadText(ini, section, "TerminalOutputType", text);
    // An unknown or missing type gives 0, which skips the cast and leaves NotSet; "XML" gives 2.
    if (const uint32_t index = IndexOf(kOutputTypeNames, text)) {
      outputType = static_cast<belmix::TerminalOutputType>(index);
    }
  }
  HJ_TRACE_DETAIL(scope, "After output terminal mode processing, status=%d\n", status.code);
  if (!crest && !hasKeep) {
    HJ_TRACE_DETAIL(scope,
                    "At least one required key for Zorv services is missing, setting bad status "
                    "and returning\n");
    return SetErrorWithCause(status, kStatusBadDescription,
                             "the Tav section [%s] lacks KeepInMemory", section.c_str());
  }
  std::unique_ptr<TavInfo> tav;
  try {
    tav = std::make_unique<TavInfo>(name, servicePath_ / path, kind, serviceName, WString(),
                                    static_cast<uint32_t>(checksum), autoLoad != 0,
                                    keepInMemory != 0, autoOutput, outputType, buffered, headers);
  } catch (const std::bad_alloc&) {
    status.SetError(kStatusAllocationFailure);
    return;
  }
  HJ_TRACE_DETAIL(scope, "After TavInfo::ctor, status=%d\n", status.code);
  HJ_TRACE_DETAIL(scope, "Before terminal tokenizer loop, status=%d\n", status.code);
  Tokens names(terminals, WString(L":"));
  while (names.hasMoreTokens()) {
    const NString child = ChildSection(section, names.nextToken());
    HJ_TRACE_DETAIL(scope, "About to parseTerminalSection[%s], status=%d\n", child.c_str(),
                    status.code);
    TerminalParam* parsed = nullptr;
    parseTerminalSection(ini, child, &parsed, status);
    // Takes ownership before status is checked, so the early return frees the terminal along with
    // the Tav.
    std::unique_ptr<TerminalParam> terminal(parsed);
    HJ_TRACE_DETAIL(scope, "After parseTerminalSection[%s], status=%d\n", child.c_str(),
                    status.code);
    if (status.IsError()) return;  // the whole Tav goes
    tav->addTerminalToEndOfList(std::move(terminal));
  }
  *tavInfo = tav.release();
}

// Adds the templates that parse to the router, in ascending number. A bad one is skipped and does
// not fail the service, unlike a bad Tav in ReadTavs.
void WebService::parseRoutingTemplatesList(Ini* ini, uint32_t count, StatusChain& status) {
  if (status.IsError()) return;
  // Only the sections that exist are visited: the count alone may be huge.
  for (const uint32_t number : ExistingTemplateNumbers(ini, count)) {
    // A fresh status for each template, so an error in one neither stops the next nor reaches the
    // caller's status.
    StatusChain own;
    RoutingTemplate* parsed = nullptr;
    parseRoutingTemplateSection(
        ini, NString(kTemplatePrefix) + NString(std::to_string(number).c_str()), &parsed, own);
    std::unique_ptr<RoutingTemplate> routingTemplate(parsed);
    if (own.IsError() || routingTemplate == nullptr) {
      // The service loads without it: say so, or its URLs answer 404 unexplained.
      TraceError(Logger(), "WebService::parseRoutingTemplatesList",
                 "Service [%s]: RoutingTemplate_%u is skipped: %s", NString(serviceName_).c_str(),
                 number, hj::brx::CauseOf(own).c_str());
      continue;
    }
    // Has to come before the template is moved into the router below. The handle found is not 0,
    // since parseRoutingTemplateSection has already refused a web-method template whose TavName is
    // unknown.
    if (routingTemplate->requireApiKey() &&
        routingTemplate->type() == RoutingTemplate::kWebMethod) {
      keyedTavs_.insert(GetWSTavHandleByName(routingTemplate->tavName()));
    }
    router_.AddTemplate(std::move(routingTemplate));
  }
}

void WebService::parseRoutingTemplateSection(Ini* ini, const NString& section,
                                             RoutingTemplate** routingTemplate,
                                             StatusChain& status) {
  *routingTemplate = nullptr;
  if (status.IsError()) return;
  WString text, type, method, tavName, defaults, requireKey;
  ReadText(ini, section, "Template", text);
  ReadText(ini, section, "Type", type);
  const bool hasMethod = ReadText(ini, section, "HttpMethod", method);
  ReadText(ini, section, "TavName", tavName);
  ReadText(ini, section, "DefaultString", defaults);
  ReadText(ini, section, "RequireAPIKey", requireKey);
  if (!hasMethod) return SetErrorWithCause(status, kStatusBadDescription, "it has no HttpMethod");
  RoutingTemplate::Type kind;
  if (type == L"Static") {
    kind = RoutingTemplate::kStaticResource;
  } else if (type == L"Method") {
    kind = RoutingTemplate::kWebMethod;
    // Finds just the Tavs stored so far, which is why ReadTavs runs before any template is parsed.
    if (GetWSTavHandleByName(tavName) == 0) {
      HJ_TRACE(Logger(), kTagWebService, "WebService::parseRoutingTemplateSection",
               "Bad routing template %s in INI file", NString(text).c_str());
      return SetErrorWithCause(status, kStatusBadDescription,
                               "its TavName [%s] names no web-method Tav of the service",
                               NString(tavName).c_str());
    }
  } else {
    return SetErrorWithCause(status, kStatusBadDescription,
                             "its Type [%s] is neither Method nor Static", NString(type).c_str());
  }
  const uint32_t methodCode = IndexOf(kMethodNames, method);
  if (methodCode == 0) {
    return SetErrorWithCause(status, kStatusBadDescription,
                             "its HttpMethod [%s] is none of GET, PUT, POST, DELETE, OPTIONS, "
                             "HEAD and TRACE",
                             NString(method).c_str());
  }
  std::unique_ptr<RoutingTemplate> made;
  try {
    // The constructor parses the template text and reports through status, so the object is handed
    // over just when status is still good and is freed otherwise.
    made = std::make_unique<RoutingTemplate>(
        text, kind, static_cast<RoutingTemplate::HTTPMethod>(methodCode), tavName, defaults,
        requireKey == L"TRUE", serviceHandle_, registry_, status);
  } catch (const std::bad_alloc&) {
    status.SetError(kStatusAllocationFailure);
    return;
  }
  // When the constructor gave no description of its own, one is added under the same code, so that
  // the skip message of parseRoutingTemplatesList has a cause to show.
  if (status.IsOk()) {
    *routingTemplate = made.release();
  } else if (status.description == nullptr) {
    SetErrorWithCause(status, status.code, "its Template [%s] does not parse",
                      NString(text).c_str());
  }
}

}  // namespace tarvel
