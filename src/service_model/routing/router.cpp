/*
 * Keeps a service's routing templates, picks the one that answers a request and lists them as XML.
 * AddTemplate takes ownership and fixes the order, which MatchURL then uses as priority. Matching
 * and listing are const and only read the vector, so the adding has to be finished before request
 * threads call them. Both do nothing once status holds an error.
 */
#include "service_model/routing/router.h"

#include <new>
#include <utility>

#include "service_model/common/service_model_status.h"
#include "service_model/common/tarvel_logger.h"
#include "service_model/rendering/text_escaping.h"
#include "service_model/common/web_service_constants.h"

namespace tarvel {
namespace {

using belmix::WebServiceConstants;
using hj::brx::WString;

// One element of the listing, its text escaped.
void AppendElement(WString& xml, const wchar_t* open, WString text, const wchar_t* close) {
  // text is a by-value parameter, so escaping in place does not reach the template's own strings.
  belmix::escapeXMLString(text);
  xml.Append(open).Append(text).Append(close);
}

void AppendTemplate(WString& xml, const RoutingTemplate& routingTemplate) {
  WString type;
  routingTemplate.GetResourceTypeString(type);
  WString method;
  routingTemplate.GetHTTPMethodString(method);
  xml.Append(WebServiceConstants::kRoutingTemplateOpen);
  AppendElement(xml, WebServiceConstants::kTemplateStringOpen, routingTemplate.templateText(),
                WebServiceConstants::kTemplateStringClose);
  AppendElement(xml, WebServiceConstants::kTypeOpen, type, WebServiceConstants::kTypeClose);
  AppendElement(xml, WebServiceConstants::kHTTPMethodOpen, method,
                WebServiceConstants::kHTTPMethodClose);
  AppendElement(xml, WebServiceConstants::kTavNameOpen, routingTemplate.tavName(),
                WebServiceConstants::kTavNameClose);
  // A literal is converted to WString for the parameter, so the flag takes the same path as the
  // other texts.
  AppendElement(xml, WebServiceConstants::kAuthenticationOpen,
                routingTemplate.requireApiKey() ? L"True" : L"False",
                WebServiceConstants::kAuthenticationClose);
  AppendElement(xml, WebServiceConstants::kDefaultStringOpen, routingTemplate.defaultString(),
                WebServiceConstants::kDefaultStringClose);
  xml.Append(WebServiceConstants::kRoutingTemplateClose);
}

}  // namespace

// Removing the templates one at a time fixes the order of deletion, which the vector's own
// destructor does not promise.
URLRouter::~URLRouter() {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagURLRouter, "URLRouter::~URLRouter");
  while (!templates_.empty()) templates_.pop_back();
}

void URLRouter::AddTemplate(std::unique_ptr<RoutingTemplate> routingTemplate) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagURLRouter, "URLRouter::AddTemplate");
  // A null pointer is dropped here, which lets the loops below dereference each entry without a
  // test.
  if (routingTemplate) templates_.push_back(std::move(routingTemplate));
}

const RoutingTemplate* URLRouter::MatchURL(const belmix::RequestTimeURLParser& url,
                                           RoutingTemplate::HTTPMethod method,
                                           hj::brx::StatusChain& status) const {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagURLRouter, "URLRouter::MatchURL");
  if (status.IsError()) return nullptr;
  for (const std::unique_ptr<RoutingTemplate>& routingTemplate : templates_) {
    // The first match wins, so a template with a variable hides a more specific one added after
    // it. The returned pointer is still owned by the router and is valid only as long as the
    // router lives.
    if (routingTemplate->MatchURL(url, method, status)) return routingTemplate.get();
  }
  // No match is not an error: status stays as it was, and the caller has to test for null.
  return nullptr;
}

void URLRouter::GetRoutingTemplateData(WString& xml, hj::brx::StatusChain& status) const {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagURLRouter,
                                            "URLRouter::GetRoutingTemplateData");
  if (status.IsError()) return;
  try {
    xml.Append(WebServiceConstants::kRoutingTemplatesOpen);
    for (const std::unique_ptr<RoutingTemplate>& routingTemplate : templates_) {
      AppendTemplate(xml, *routingTemplate);
    }
    xml.Append(WebServiceConstants::kRoutingTemplatesClose);
  } catch (const std::bad_alloc&) {
    // xml keeps what was appended before memory ran out, so the listing may be cut off when this
    // error is set. Other exceptions pass through to the caller.
    status.SetError(belmix::kStatusModelOutOfMemory);
  }
}

}  // namespace tarvel
