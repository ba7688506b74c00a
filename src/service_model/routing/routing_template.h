// One routing template of a service: which request paths and HTTP methods reach
// which Tav, and which input terminals take their values from URL segments and
// fixed defaults. Parsed once when the service is loaded and read-only after,
// except for the cached Tav handle (atomic), so request threads share it freely.
#pragma once

#include <atomic>
#include <cstdint>

#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"
#include "service_model/routing/default_string_parser.h"
#include "service_model/routing/request_time_url_parser.h"
#include "service_model/routing/routing_template_parser.h"
#include "service_model/routing/tav_handle_lookup.h"

namespace belmix {
class TavInfo;
}

namespace tarvel {

class RoutingTemplate final {
 public:
  // kNoMatch: what a lookup reports when no template took the request.
  enum Type : uint32_t { kStaticResource = 1, kWebMethod = 2, kNoMatch = 3 };
  enum HTTPMethod : uint32_t {
    kGet = 1,
    kPut = 2,
    kPost = 3,
    kDelete = 4,
    kOptions = 5,
    kHead = 6,
    kTrace = 7
  };

  // Stores the settings and parses the template and, when it is not empty, the
  // default string. Either failing to parse leaves -67501 in the status, and
  // the caller drops the template. lookup resolves the Tav handle and must
  // outlive the template.
  RoutingTemplate(const hj::brx::WString& templateText, Type type, HTTPMethod httpMethod,
                  const hj::brx::WString& tavName, const hj::brx::WString& defaultString,
                  bool requireApiKey, uint32_t serviceHandle, TavHandleLookup& lookup,
                  hj::brx::StatusChain& status);
  RoutingTemplate(const RoutingTemplate&) = delete;
  RoutingTemplate& operator=(const RoutingTemplate&) = delete;
  ~RoutingTemplate();

  // Whether the request path and method reach this template: fixed segments
  // equal ignoring case, variables and the wild card taking a segment or none,
  // segments past the last element only for a static template or a wild card;
  // the method counts for a web-method template only.
  bool MatchURL(const belmix::RequestTimeURLParser& url, HTTPMethod method,
                hj::brx::StatusChain& status) const;

  // The handle of the template's Tav in its service, asked of the lookup until
  // it gives one; 0 while the Tav is unknown.
  uint32_t GetTavHandle() const;

  // Fill input terminals of a request's clone of the Tav description. Called
  // in this order on one status, so a URL variable overrides a default and the
  // wild card overrides both; each stops at the first value that does not
  // convert (-67502) and does nothing when the status already holds an error.
  // Names of no terminal, or of an output terminal, are skipped.
  void ApplyDefaultValues(belmix::TavInfo& tav, hj::brx::StatusChain& status) const;
  void ApplyURLSubstitutionValues(const belmix::RequestTimeURLParser& url, belmix::TavInfo& tav,
                                  hj::brx::StatusChain& status) const;
  void ApplyWildCardParameterValue(const belmix::RequestTimeURLParser& url, belmix::TavInfo& tav,
                                   hj::brx::StatusChain& status) const;

  // "Static Resource", "Web Method", else "Invalid"; "GET" ... "TRACE", else "INVALID".
  void GetResourceTypeString(hj::brx::WString& out) const;
  void GetHTTPMethodString(hj::brx::WString& out) const;

  const hj::brx::WString& templateText() const { return templateText_; }
  Type type() const { return type_; }
  HTTPMethod httpMethod() const { return httpMethod_; }
  const hj::brx::WString& tavName() const { return tavName_; }
  const hj::brx::WString& defaultString() const { return defaultString_; }
  bool requireApiKey() const { return requireApiKey_; }
  bool hasWildCard() const { return hasWildCard_; }
  uint32_t serviceHandle() const { return serviceHandle_; }

 private:
  void Parse(hj::brx::StatusChain& status);

  hj::brx::WString templateText_;
  Type type_;
  HTTPMethod httpMethod_;
  hj::brx::WString tavName_;
  hj::brx::WString defaultString_;
  bool requireApiKey_;
  bool hasWildCard_ = false;
  uint32_t serviceHandle_;
  mutable std::atomic<uint32_t> cachedTavHandle_{0};  // 0: not resolved yet
  TavHandleLookup& lookup_;
  belmix::RoutingTemplateParser parser_;
  belmix::DefaultStringParser::Pairs defaultPairs_;
};

}  // namespace tarvel
