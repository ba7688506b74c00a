/*
 * Matches a template's narrow text against a Spirit grammar whose actions append an element to the
 * parser's list as each segment is recognised. MatchTemplate builds that grammar anew on every
 * call, because its actions point at one caller's list. FixedTextRule is shared between calls and
 * so carries no action itself.
 */
#include "service_model/routing/routing_template_parser.h"

#include <boost/spirit/include/classic_chset.hpp>

#include "service_model/common/belmix_logger.h"
#include "service_model/routing/routing_grammar.h"

namespace belmix {
namespace {

namespace sp = boost::spirit::classic;
using routing_grammar::Rule;

// One character of "a-zA-Z0-9$.+!_'()," and then any of those, '*' or '-'.
const Rule& FixedTextRule() {
  static const Rule rule =
      sp::chset_p("a-zA-Z0-9$.+!_'(),") >> *(sp::chset_p("a-zA-Z0-9$.+!*_'(),") | sp::ch_p('-'));
  return rule;
}

// `function` is kept as a pointer, so pass a string literal.
PushElementFunctor Push(RoutingTemplateElements& elements, uint32_t type, const char* function) {
  return PushElementFunctor(elements, type, kTagRoutingTemplateParser, function);
}

bool MatchTemplate(const char* first, const char* last, RoutingTemplateElements& elements) {
  // Moving an element is not noexcept, so a growing vector would copy the elements and trace every
  // copy.
  ReserveElements(elements, first, last);
  const Rule& name = routing_grammar::NameRule();
  const auto variable =
      sp::ch_p(':') >> name[Push(elements, RoutingTemplateElement::kVariable,
                                 "RoutingTemplateParser::PushVariableFunctor::operator()")];
  const auto wildCard =
      sp::ch_p('*') >> name[Push(elements, RoutingTemplateElement::kWildCard,
                                 "RoutingTemplateParser::PushWildCardVariableFunctor::operator()")];
  const auto fixedText =
      FixedTextRule()[Push(elements, RoutingTemplateElement::kFixed,
                           "RoutingTemplateParser::PushFixedFunctor::operator()")];
  const auto slash = sp::ch_p('/');
  const auto segment = slash >> (variable | fixedText);
  const auto wildCardSegment = slash >> wildCard;
  const auto routingTemplate = *segment >> !wildCardSegment >> !slash;
  return sp::parse(first, last, routingTemplate).full;
}

}  // namespace

void RoutingTemplateParser::parse(const hj::brx::WString& text, hj::brx::StatusChain& status) {
  // Opened before the status check, so a skipped call is traced too.
  const hj::traceengine::FunctionTraceScope scope(Logger(), kTagRoutingTemplateParser,
                                                  "RoutingTemplateParser::parse");
  if (status.IsError()) return;
  routing_grammar::ParseWholeText(text, status, [this](const char* first, const char* last) {
    return MatchTemplate(first, last, elements_);
  });
  HJ_TRACE(Logger(), kTagRoutingTemplateResult, scope.Function(),
           "%s %s routing template parse of '%s'", routing_grammar::Outcome(status), "method",
           hj::brx::NString(text).c_str());
}

}  // namespace belmix
