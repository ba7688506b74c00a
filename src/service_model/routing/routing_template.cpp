/*
 * Ties a URL pattern to a resource: it is parsed once at construction, then matched against
 * request paths and used to fill input terminals. Parse fills the elements, the default pairs and
 * the wild card flag, which the const methods only read. After a match, the three Apply methods
 * move the defaults, the path's segments and the rest of the path into a TavInfo through one
 * helper. The cached handle is the only state that changes while requests are served.
 */
#include "service_model/routing/routing_template.h"

#include "service_model/common/tarvel_logger.h"
#include "service_model/values/tav_info.h"
#include "service_model/values/terminal_param.h"

namespace tarvel {
namespace {

using hj::brx::StatusChain;
using hj::brx::WString;

struct CodeName {
  uint32_t code;
  const wchar_t* name;
};

constexpr CodeName kTypeNames[] = {
    {RoutingTemplate::kStaticResource, L"Static Resource"},
    {RoutingTemplate::kWebMethod, L"Web Method"},
};

constexpr CodeName kMethodNames[] = {
    {RoutingTemplate::kGet, L"GET"},         {RoutingTemplate::kPut, L"PUT"},
    {RoutingTemplate::kPost, L"POST"},       {RoutingTemplate::kDelete, L"DELETE"},
    {RoutingTemplate::kOptions, L"OPTIONS"}, {RoutingTemplate::kHead, L"HEAD"},
    {RoutingTemplate::kTrace, L"TRACE"},
};

// The array reference lets the compiler deduce N, so a new row in a table needs no change here.
// Codes absent from the table give otherwise.
template <size_t N>
const wchar_t* NameOf(const CodeName (&table)[N], uint32_t code, const wchar_t* otherwise) {
  for (const CodeName& entry : table) {
    if (entry.code == code) return entry.name;
  }
  return otherwise;
}

// Fills the input terminal named name from text. A name of no terminal, an
// output terminal and a terminal without a value are left alone.
void FillInputTerminal(belmix::TavInfo& tav, const WString& name, const WString& text,
                       StatusChain& status) {
  // The null test comes first because the other two dereference the terminal. Leaving the function
  // here sets no error, so a template may name terminals that do not exist.
  belmix::TerminalParam* terminal = tav.findTerminal(name);
  if (terminal == nullptr || terminal->IsOutput() || terminal->getParameter() == nullptr) return;
  belmix::TerminalParam::FillParamValue(terminal->getParameter(), text, status);
}

}  // namespace

// The object is constructed even when parsing fails; the failure shows only in status, which the
// caller has to check before using the template.
RoutingTemplate::RoutingTemplate(const WString& templateText, Type type, HTTPMethod httpMethod,
                                 const WString& tavName, const WString& defaultString,
                                 bool requireApiKey, uint32_t serviceHandle,
                                 TavHandleLookup& lookup, StatusChain& status)
    : templateText_(templateText),
      type_(type),
      httpMethod_(httpMethod),
      tavName_(tavName),
      defaultString_(defaultString),
      requireApiKey_(requireApiKey),
      serviceHandle_(serviceHandle),
      lookup_(lookup) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRoutingTemplate,
                                            "RoutingTemplate::RoutingTemplate");
  Parse(status);
}

RoutingTemplate::~RoutingTemplate() {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRoutingTemplate,
                                            "RoutingTemplate::~RoutingTemplate");
}

void RoutingTemplate::Parse(StatusChain& status) {
  if (status.IsError()) return;
  parser_.parse(templateText_, status);
  if (status.IsError()) return;
  // Worked out once here, so that MatchURL and ApplyWildCardParameterValue need not search the
  // elements for each request.
  for (const RoutingTemplateElement& element : parser_.elements()) {
    if (element.type == RoutingTemplateElement::kWildCard) {
      hasWildCard_ = true;
      break;
    }
  }
  // The test is needed because the default string grammar requires at least one pair and would
  // report an empty text as an error.
  if (!defaultString_.IsEmpty()) {
    belmix::DefaultStringParser defaults;
    defaults.parse(defaultPairs_, defaultString_, status);
  }
}

// Compares the path with the template position by position, then checks the method. A mismatch
// returns false without touching status, so the router can go on to the next template.
bool RoutingTemplate::MatchURL(const belmix::RequestTimeURLParser& url, HTTPMethod method,
                               StatusChain& status) const {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRoutingTemplate,
                                            "RoutingTemplate::MatchURL");
  if (status.IsError()) return false;
  const belmix::RoutingTemplateElements& elements = parser_.elements();
  const belmix::RoutingTemplateElements& segments = url.elements();
  // Segments beyond the last element are accepted only for a static resource or when a wild card
  // can take them. With a fixed element and one variable, a path of three segments is refused
  // here.
  if (segments.size() > elements.size() && type_ != kStaticResource && !hasWildCard_) return false;
  size_t cursor = 0;
  // With fixed "orders" and a variable, "/orders/42" and "/orders" both match, the variable going
  // without a segment in the second, while "/items/42" fails on the first element.
  for (const RoutingTemplateElement& element : elements) {
    // Variables and the wild card take the segment at the cursor, or none.
    if (element.type == RoutingTemplateElement::kFixed &&
        (cursor == segments.size() || segments[cursor].text != element.text)) {
      return false;
    }
    // The cursor stays at the end once the segments run out, so a later fixed element fails and a
    // later variable passes.
    if (cursor < segments.size()) ++cursor;
  }
  // A static resource matches whatever the method; for other types it must equal the template's
  // own.
  return type_ == kStaticResource || method == httpMethod_;
}

// Looks the handle up on first need and keeps it. The result can be 0 when the lookup does not
// know the handle, so callers have to expect that.
uint32_t RoutingTemplate::GetTavHandle() const {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRoutingTemplate,
                                            "RoutingTemplate::GetTavHandle");
  // Every thread that resolves the handle stores the same value; 0 (not
  // known yet) is not stored, so the next call asks again.
  uint32_t handle = cachedTavHandle_.load(std::memory_order_relaxed);
  if (handle == 0) {
    StatusChain ownStatus;  // the lookup's errors only mean "not known"
    handle = lookup_.GetWebServicePathByHandle(serviceHandle_, tavName_, ownStatus);
    // Relaxed order is enough because the number stands alone: no other data is published along
    // with it.
    if (handle != 0) cachedTavHandle_.store(handle, std::memory_order_relaxed);
  }
  return handle;
}

// Fills terminals in the order of the default string. After a failure, the terminals filled so far
// keep their values.
void RoutingTemplate::ApplyDefaultValues(belmix::TavInfo& tav, StatusChain& status) const {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRoutingTemplate,
                                            "RoutingTemplate::ApplyDefaultValues");
  for (const hj::brx::StringPair& pair : defaultPairs_) {
    if (status.IsError()) return;
    // A default with nothing between its quotes leaves its terminal untouched instead of setting
    // it to an empty text.
    if (pair.first.IsEmpty() || pair.second.IsEmpty()) continue;
    FillInputTerminal(tav, pair.first, pair.second, status);
  }
}

void RoutingTemplate::ApplyURLSubstitutionValues(const belmix::RequestTimeURLParser& url,
                                                 belmix::TavInfo& tav, StatusChain& status) const {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRoutingTemplate,
                                            "RoutingTemplate::ApplyURLSubstitutionValues");
  const belmix::RoutingTemplateElements& elements = parser_.elements();
  const belmix::RoutingTemplateElements& segments = url.elements();
  // Element i takes segment i: fixed elements count too.
  for (size_t i = 0; i < elements.size() && i < segments.size(); ++i) {
    if (status.IsError()) return;
    const RoutingTemplateElement& element = elements[i];
    if (element.type != RoutingTemplateElement::kVariable || element.text.IsEmpty()) continue;
    FillInputTerminal(tav, element.text, segments[i].text, status);
  }
}

// Fills the terminal named by the first wild card; nothing happens when the path ends before the
// wild card's position.
void RoutingTemplate::ApplyWildCardParameterValue(const belmix::RequestTimeURLParser& url,
                                                  belmix::TavInfo& tav, StatusChain& status) const {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRoutingTemplate,
                                            "RoutingTemplate::ApplyWildCardParameterValue");
  if (status.IsError() || !hasWildCard_) return;
  const belmix::RoutingTemplateElements& elements = parser_.elements();
  const belmix::RoutingTemplateElements& segments = url.elements();
  for (size_t i = 0; i < elements.size() && i < segments.size(); ++i) {
    if (elements[i].type != RoutingTemplateElement::kWildCard) continue;
    // The wild card takes the rest of the path, its segments joined by '/'.
    WString rest = segments[i].text;
    // With "files" followed by a wild card, "/files/a/b/c" yields "a/b/c". The text is rebuilt
    // from the segments, so doubled or trailing slashes of the request do not reappear:
    // "/files/a//b/" yields "a/b".
    for (size_t j = i + 1; j < segments.size(); ++j) rest.Append(1, L'/').Append(segments[j].text);
    FillInputTerminal(tav, elements[i].text, rest, status);
    return;
  }
}

void RoutingTemplate::GetResourceTypeString(WString& out) const {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRoutingTemplate,
                                            "RoutingTemplate::GetResourceTypeString");
  // Replaces what out held; a type outside the table shows up as "Invalid" in the listing and
  // raises no error.
  out = NameOf(kTypeNames, type_, L"Invalid");
}

void RoutingTemplate::GetHTTPMethodString(WString& out) const {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRoutingTemplate,
                                            "RoutingTemplate::GetHTTPMethodString");
  out = NameOf(kMethodNames, httpMethod_, L"INVALID");
}

}  // namespace tarvel
