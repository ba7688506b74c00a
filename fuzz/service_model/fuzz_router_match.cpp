// Any request path against a service's templates: a match or no match, never
// a crash. The router's answer is checked against a plain reading of the
// matching rules (element i takes segment i), and the fills of the matched
// template against the path: variables hold their segments, the wild card the
// rest of the path. Input: one byte for the HTTP method, then the path.
#include <memory>
#include <vector>

#include "fuzz_text.h"
#include "service_model/values/kr_scalar_parameter.h"
#include "service_model/values/kr_string_parameter.h"
#include "service_model/routing/router.h"
#include "service_model/common/service_model_status.h"
#include "service_model/values/tav_info.h"

namespace belmix::fuzz {
namespace {

using hj::brx::StatusChain;
using hj::brx::WString;
using tarvel::RoutingTemplate;

// Answers every handle with 0 and leaves the status alone, so templates can be built with no
// engine behind them.
class NoRegistry final : public tarvel::TavHandleLookup {
 public:
  uint32_t GetWebServicePathByHandle(uint32_t, const WString&, StatusChain&) override { return 0; }
};

struct TemplateArgs {
  const wchar_t* text;
  RoutingTemplate::Type type;
  RoutingTemplate::HTTPMethod method;
  const wchar_t* defaults;
};

// The order counts, since the first match wins: GET "/docs" fits both "/docs" and "/:s", and the
// earlier static template must be the answer. A variable or wild card added here also needs a
// terminal of its name in TheService.
constexpr TemplateArgs kTemplates[] = {
    {L"/calc/add/:a/:b", RoutingTemplate::kWebMethod, RoutingTemplate::kGet, L":a=\"0\""},
    {L"/calc/:s/*rest", RoutingTemplate::kWebMethod, RoutingTemplate::kPost, L""},
    {L"/docs", RoutingTemplate::kStaticResource, RoutingTemplate::kGet, L""},
    {L"/echo/:s/:n", RoutingTemplate::kWebMethod, RoutingTemplate::kPut, L":n=\"1\", :d=\"2.5\""},
    {L"/:s", RoutingTemplate::kWebMethod, RoutingTemplate::kGet, L""},
    {L"", RoutingTemplate::kWebMethod, RoutingTemplate::kDelete, L""},
    {L"/", RoutingTemplate::kStaticResource, RoutingTemplate::kOptions, L""},
};

// The router owns the templates; the raw pointers here only observe them and serve to compare
// identities. Entry i of templates and entry i of elements belong to the same template, so both
// must grow together.
struct Service {
  NoRegistry registry;
  tarvel::URLRouter router;
  std::vector<const RoutingTemplate*> templates;
  std::vector<belmix::RoutingTemplateElements> elements;  // each template's, parsed apart
  std::unique_ptr<TavInfo> tav;
};

// The terminal's index is the count before it is added, so the order of the calls decides the
// indexes. The name is set on the value as well as on the terminal.
void AddTerminal(TavInfo& tav, const wchar_t* name, uint8_t isOutput,
                 std::unique_ptr<IKRParameter> value) {
  value->setName(name);
  auto terminal = std::make_unique<TerminalParam>(
      WString(name), static_cast<uint8_t>(tav.getTerminalCount()), isOutput);
  terminal->setParameter(std::move(value));
  tav.addTerminalToEndOfList(std::move(terminal));
}

// Built on the first call and then shared by all inputs, so callers get it const and must clone
// the tav before filling it. It is never deleted, which leaves no teardown at exit.
const Service& TheService() {
  static const Service* service = [] {
    auto* built = new Service;
    for (const TemplateArgs& args : kTemplates) {
      StatusChain status;
      auto routingTemplate =
          std::make_unique<RoutingTemplate>(args.text, args.type, args.method, L"Tav",
                                            args.defaults, false, 2990, built->registry, status);
      Check(status.code == 0, "the service's templates parse");
      RoutingTemplateParser parser;
      parser.parse(args.text, status);
      built->elements.push_back(parser.elements());
      // The pointer has to be taken before the move below, which leaves routingTemplate null.
      built->templates.push_back(routingTemplate.get());
      built->router.AddTemplate(std::move(routingTemplate));
    }
    built->tav = std::make_unique<TavInfo>(WString(L"Tav"), WString(), MethodKind::WebMethod,
                                           WString(), WString(), 0u, false, false, true,
                                           TerminalOutputType::JSON, true, true);
    for (const wchar_t* name : {L"a", L"b", L"n"}) {
      AddTerminal(*built->tav, name, 0, std::make_unique<KRScalarParameter>(KRDataType::I32));
    }
    AddTerminal(*built->tav, L"d", 0, std::make_unique<KRScalarParameter>(KRDataType::DBL));
    for (const wchar_t* name : {L"s", L"rest", L"out"}) {
      AddTerminal(*built->tav, name, name[0] == L'o' ? 1 : 0,
                  std::make_unique<KRStringParameter>(KRDataType::String));
    }
    return built;
  }();
  return *service;
}

// The rules read plainly: element i takes segment i; a fixed element needs an
// equal segment; more segments than elements only for a static template or a
// wild card; the method only for a web-method template.
bool ReferenceMatch(const RoutingTemplate& routingTemplate,
                    const belmix::RoutingTemplateElements& elements,
                    const belmix::RoutingTemplateElements& segments,
                    RoutingTemplate::HTTPMethod method) {
  const bool isStatic = routingTemplate.type() == RoutingTemplate::kStaticResource;
  if (segments.size() > elements.size() && !isStatic && !routingTemplate.hasWildCard())
    return false;
  for (size_t i = 0; i < elements.size(); ++i) {
    // A variable or wild card needs no segment, so a path may be shorter than its template: GET
    // "/calc/add" matches "/calc/add/:a/:b" on its two fixed elements alone.
    if (elements[i].type != RoutingTemplateElement::kFixed) continue;
    if (i >= segments.size() || segments[i].text != elements[i].text) return false;
  }
  return isStatic || method == routingTemplate.httpMethod();
}

// The cast is unchecked, so the name must be that of an existing string terminal: "s", "rest" or
// "out".
WString TextOf(const TavInfo& tav, const wchar_t* name) {
  return static_cast<const KRStringParameter*>(tav.findTerminal(name)->getParameter())->getValue();
}

void CheckFills(const RoutingTemplate& routingTemplate,
                const belmix::RoutingTemplateElements& elements,
                const belmix::RequestTimeURLParser& url) {
  // Fills change the terminals, so they go into a clone that this function owns; the shared tav
  // stays unfilled for the next input.
  TavInfo* clone = nullptr;
  TheService().tav->Clone(clone);
  const std::unique_ptr<TavInfo> tav(clone);
  StatusChain status;
  // Defaults go in first, so that what the path supplies comes later: for "/calc/add/5/6" the
  // default "0" of a is followed by the path's 5.
  routingTemplate.ApplyDefaultValues(*tav, status);
  routingTemplate.ApplyURLSubstitutionValues(url, *tav, status);
  routingTemplate.ApplyWildCardParameterValue(url, *tav, status);
  Check(status.code == 0 || status.code == kStatusConversionFailure, "fills give values or -67502");
  // A segment that does not convert to its terminal's numeric type is a legitimate outcome, but
  // the remaining fills can then not be relied on, so nothing more is compared.
  if (status.code != 0) return;
  const belmix::RoutingTemplateElements& segments = url.elements();
  // Either list can be the longer one. Elements beyond the last segment took nothing from the path
  // and are not checked.
  for (size_t i = 0; i < elements.size() && i < segments.size(); ++i) {
    // Only the string variable is compared, because a number need not keep its spelling: "007" and
    // "7" are the same I32.
    if (elements[i].type == RoutingTemplateElement::kVariable && elements[i].text == L"s") {
      Check(TextOf(*tav, L"s").Compare(segments[i].text) == 0, "a variable holds its segment");
    }
    if (elements[i].type == RoutingTemplateElement::kWildCard) {
      // For "/calc/x/p/q" the wild card is element 2, so rest starts as "p" and gains "/q", giving
      // "p/q". It is rebuilt from segments, so a doubled slash in the path appears as one.
      WString rest = segments[i].text;
      for (size_t j = i + 1; j < segments.size(); ++j)
        rest.Append(1, L'/').Append(segments[j].text);
      Check(TextOf(*tav, L"rest").Compare(rest) == 0, "the wild card holds the rest of the path");
    }
  }
  Check(!tav->findTerminal(L"out")->getParameter()->IsValueSet(), "an output is never filled");
}

}  // namespace
}  // namespace belmix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace belmix::fuzz;
  if (size == 0) return 0;
  const auto method = static_cast<RoutingTemplate::HTTPMethod>(data[0] % 9);  // 0 and 8 invalid
  // The slash in front keeps every input from being refused by the path grammar, so each one
  // reaches the matching.
  const WString path = L"/" + TextFromInput(data + 1, size - 1);
  belmix::RequestTimeURLParser url;
  StatusChain status;
  url.parse(path, status);
  Check(status.code == 0, "a path after a slash parses");
  const Service& service = TheService();
  const RoutingTemplate* matched = service.router.MatchURL(url, method, status);
  Check(status.code == 0, "matching reports nothing");
  const RoutingTemplate* expected = nullptr;
  size_t index = 0;
  // The loop stops at the first match, as the router must. The index means something only when a
  // template was found.
  for (size_t i = 0; i < service.templates.size() && expected == nullptr; ++i) {
    if (ReferenceMatch(*service.templates[i], service.elements[i], url.elements(), method)) {
      expected = service.templates[i];
      index = i;
    }
  }
  // Pointers are compared, so an equal template at another position would not do, and null must
  // meet null when nothing matches. This also makes index valid for matched below.
  Check(matched == expected, "the first template that matches by the rules");
  if (matched != nullptr) CheckFills(*matched, service.elements[index], url);
  return 0;
}
