// Which request paths a loaded service claims, the Tav and values a request
// gets, which of its files are documents, and which paths demand an API key.

#include "service_management/web_service.h"

#include <initializer_list>

#include "hj/brx/osdep/path.h"
#include "service_model/routing/request_time_url_parser.h"
#include "service_model/common/tarvel_logger.h"

namespace tarvel {

namespace {

using belmix::RequestTimeURLParser;
using belmix::TavInfo;
using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;
using hj::traceengine::FunctionTraceScope;

// FindURLMatchingInfo compares this with the whole path before it asks the router, so no routing
// template can take the path over.
constexpr const wchar_t* kDescriptionDocument = L"/WebService.krwsbrx";
constexpr const wchar_t* kTavSuffix = L".tav";

// The handle of the web-method Tav that a one-segment path "<name>.tav..."
// names (the first ".tav", case counts); 0 when it names none.
template <typename Lookup>
uint32_t TavOfSegmentPath(const RequestTimeURLParser& url, Lookup&& lookup) {
  if (url.elements().size() != 1) return 0;
  const WString& segment = url.elements()[0].text;
  // What follows the suffix is ignored: "Add.tav" and "Add.tavern" both look up "Add", and a bare
  // ".tav" looks up the empty name.
  const uint32_t at = segment.Find(kTavSuffix);
  return at == WString::npos ? 0 : lookup(segment.Substr(0, at));
}

}  // namespace

// Splits the path at '/' and refuses a segment that is exactly "." or "..", so "/a/.." fails while
// "/a/..." passes. The bound is <= so that an empty last segment gets its turn too; the empty path
// is one empty segment and passes.
bool WebService::IsClaimablePath(const WString& path) {
  if (path.Find(L'\\') != WString::npos) return false;
  uint32_t start = 0;
  while (start <= path.Length()) {
    uint32_t end = path.Find(L'/', start);
    if (end == WString::npos) end = path.Length();
    const WString segment = path.Substr(start, end - start);
    if (segment.Compare(WString(L".")) == 0 || segment.Compare(WString(L"..")) == 0) return false;
    start = end + 1;
  }
  return true;
}

// Copies the stored Tav, so values applied for one request do not reach wsTavs_. An unknown handle
// leaves *out as it was, which is why callers set it to null first.
void WebService::CloneWSTav(uint32_t handle, TavInfo** out) {
  const auto found = wsTavs_.find(handle);
  if (found != wsTavs_.end()) found->second->Clone(*out);
}

// Tries three sources in turn: the description document, the routing templates, then a one-segment
// path read as a Tav or document name. A true result says that the path is claimed; status can
// still hold an error from applying the template's values.
bool WebService::FindURLMatchingInfo(const char* url, RoutingTemplate::HTTPMethod method,
                                     TavInfo** tavInfo, bool wantTav, RoutingTemplate::Type& type,
                                     StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagWebService, "WebService::FindURLMatchingInfo");
  if (status.IsError()) return false;
  WString path(url);
  if (!IsClaimablePath(path)) return false;
  if (!path.IsEmpty() && path == kDescriptionDocument) {
    type = RoutingTemplate::kStaticResource;
    return true;
  }
  if (path.IsEmpty()) path = L"/";
  RequestTimeURLParser parser;
  parser.parse(path, status);
  if (status.IsError()) return false;
  if (const RoutingTemplate* matched = router_.MatchURL(parser, method, status)) {
    type = matched->type();
    if (type == RoutingTemplate::kWebMethod && wantTav) {
      const uint32_t handle = matched->GetTavHandle();
      if (handle != 0) CloneWSTav(handle, tavInfo);
      // Still null when the template has no Tav handle or wsTavs_ lacks it; the path is claimed
      // all the same. Defaults are applied first, the values taken from the URL after them.
      if (*tavInfo != nullptr) {
        matched->ApplyDefaultValues(**tavInfo, status);
        matched->ApplyURLSubstitutionValues(parser, **tavInfo, status);
        matched->ApplyWildCardParameterValue(parser, **tavInfo, status);
      }
    }
    return true;
  }
  // Without a template just one segment is enough to be claimed: "/index.html" goes on,
  // "/docs/index.html" is left to others. The HTTP method plays no part from here on.
  if (parser.elements().size() != 1) return false;
  const uint32_t handle =
      TavOfSegmentPath(parser, [this](const WString& name) { return GetWSTavHandleByName(name); });
  if (handle == 0) {
    type = RoutingTemplate::kStaticResource;  // the segment names a document
    return true;
  }
  type = RoutingTemplate::kWebMethod;
  if (wantTav) CloneWSTav(handle, tavInfo);
  return true;
}

// Fills the set that PublishesDocument checks, so it has to run after the description has set
// dllPath_ and both Tav maps. Files are kept by identity, not by path text, so another spelling of
// the same path is recognised as well.
void WebService::NotePrivateFiles(const NString& iniPath) {
  const auto note = [this](const WString& path) {
    hj::brx::osdep::FileIdentity identity;
    if (hj::brx::osdep::GetFileIdentity(path, identity)) privateFiles_.insert(identity);
  };
  note(WString(iniPath));
  if (!dllPath_.IsEmpty()) note(dllPath_);
  for (const TavMap* tavs : {&wsTavs_, &auxTavs_}) {
    for (const auto& entry : *tavs) note(entry.second->getPath());
  }
}

bool WebService::PublishesDocument(const WString& path) const {
  hj::brx::osdep::FileIdentity identity;
  if (!hj::brx::osdep::GetFileIdentity(path, identity)) return true;  // missing: answered as such
  if (privateFiles_.count(identity) != 0) return false;
  // The markers come and go while the service is loaded.
  for (const wchar_t* marker : {kInstalledMarker, kDeletedMarker}) {
    hj::brx::osdep::FileIdentity markerIdentity;
    if (hj::brx::osdep::GetFileIdentity(servicePath_ / WString(marker), markerIdentity) &&
        markerIdentity == identity) {
      return false;
    }
  }
  return true;
}

bool WebService::matchRequest(const char* url, const char* hostName,
                              RoutingTemplate::HTTPMethod method, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagWebService, "WebService::matchRequest");
  if (getServiceState() != kStateStarted || !MatchSpecificServer(hostName, status)) return false;
  TavInfo* none = nullptr;
  RoutingTemplate::Type type;
  return FindURLMatchingInfo(url, method, &none, false, type, status);
}

// On true, tavInfo may still be null, as for a static resource. When the service is not started,
// tavInfo is left untouched.
bool WebService::matchRequest(const char* url, RoutingTemplate::HTTPMethod method,
                              TavInfo*& tavInfo, RoutingTemplate::Type& type, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagWebService, "WebService::matchRequest");
  if (getServiceState() != kStateStarted) return false;
  tavInfo = nullptr;
  return FindURLMatchingInfo(url, method, &tavInfo, true, type, status);
}

// False alone does not mean that no key is needed: a failed parse or match also gives false and
// leaves its error in status.
bool WebService::KeyedTemplateMatches(const WString& path, RoutingTemplate::HTTPMethod method,
                                      StatusChain& status) const {
  RequestTimeURLParser parser;
  parser.parse(path, status);
  if (status.IsError()) return false;
  const RoutingTemplate* matched = router_.MatchURL(parser, method, status);
  return matched != nullptr && status.IsOk() && matched->requireApiKey();
}

// keyedTavs_ is filled from the templates that require a key. If such a template routes "/sum" to
// the Tav "Add", "/Add.tav" needs the key too.
bool WebService::TavPathNeedsKey(const RequestTimeURLParser& url) {
  const uint32_t handle =
      TavOfSegmentPath(url, [this](const WString& name) { return GetWSTavHandleByName(name); });
  return handle != 0 && keyedTavs_.count(handle) != 0;
}

bool WebService::DoesURLNeedApiKey(const char* url, RoutingTemplate::HTTPMethod method,
                                   StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagWebService, "WebService::DoesURLNeedApiKey");
  if (status.IsError()) return false;
  const WString path(url);
  if (path.IsEmpty()) {
    // The empty path runs what "/" routes to, and the default Tav's own path
    // is what it stands for: a key demanded by either is demanded here.
    return KeyedTemplateMatches(WString(L"/"), method, status) ||
           KeyedTemplateMatches(L"/" + defaultTav_, method, status);
  }
  RequestTimeURLParser parser;
  parser.parse(path, status);
  if (status.IsError()) return false;
  // A matching template settles the answer by its own flag; keyedTavs_ is consulted just for paths
  // that no template matches.
  if (const RoutingTemplate* matched = router_.MatchURL(parser, method, status)) {
    return status.IsOk() && matched->requireApiKey();
  }
  // A Tav reached by its file name is as protected as on its routes.
  return status.IsOk() && TavPathNeedsKey(parser);
}

}  // namespace tarvel
