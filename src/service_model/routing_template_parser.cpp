/*
 * Turns routing template text into elements with a Spirit grammar: parse() hands ParseWholeText a
 * callback, and the match inside it appends to the parser's list through semantic actions.
 */
#include "service_model/routing_template_parser.h"

#include <boost/spirit/include/classic_chset.hpp>

#include "service_model/routing_grammar.h"

namespace belmix {
namespace {

namespace sp = boost::spirit::classic;
using routing_grammar::Rule;

// One character of "a-zA-Z0-9$.+!_'()," and then any of those, '*' or '-'.
const Rule& FixedTextRule() {
  // Grammars refer to a rule instead of copying it, so it must outlive them; hence the static.
  static const Rule rule =
      sp::chset_p("a-zA-Z0-9$.+!_'(),") >> *(sp::chset_p("a-zA-Z0-9$.+!*_'(),") | sp::ch_p('-'));
  return rule;
}

bool MatchTemplate(const char* first, const char* last, RoutingTemplateElements& elements) {
  ReserveElements(elements, first, last);
  const Rule& name = routing_grammar::NameRule();
  const auto variable =
      sp::ch_p(':') >> name[PushElementFunctor(elements, RoutingTemplateElement::kVariable)];
  const auto wildCard =
      sp::ch_p('*') >> name[PushElementFunctor(elements, RoutingTemplateElement::kWildCard)];
  const auto fixedText =
      FixedTextRule()[PushElementFunctor(elements, RoutingTemplateElement::kFixed)];
  const auto slash = sp::ch_p('/');
  const auto segment = slash >> (variable | fixedText);
  const auto wildCardSegment = slash >> wildCard;
  const auto routingTemplate = *segment >> !wildCardSegment >> !slash;
  // A matched prefix already counts as a hit; full also requires reaching the end.
  return sp::parse(first, last, routingTemplate).full;
}

}  // namespace

void RoutingTemplateParser::parse(const hj::brx::WString& text, hj::brx::StatusChain& status) {
  routing_grammar::ParseWholeText(text, status, [this](const char* first, const char* last) {
    return MatchTemplate(first, last, elements_);
  });
}

}  // namespace belmix
