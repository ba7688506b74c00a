// Grammar results for table-driven tests: a parse by a fresh parser of each
// grammar, and readable texts of the results, elements as "a|:b|*c" (fixed,
// variable, wild card) and pairs as "a=1|b=2", in UTF-8.
#pragma once

#include <cstddef>
#include <string>

#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"
#include "service_model/routing/default_string_parser.h"
#include "service_model/routing/request_time_url_parser.h"
#include "service_model/routing/routing_template_element.h"
#include "service_model/routing/routing_template_parser.h"

namespace belmix::test {

inline std::string Utf8(const hj::brx::WString& text) {
  const hj::brx::NString narrow(text);
  return std::string(narrow.begin(), narrow.end());
}

inline std::string ElementsText(const RoutingTemplateElements& elements) {
  std::string out;
  for (const RoutingTemplateElement& element : elements) {
    if (!out.empty()) out += '|';
    if (element.type == RoutingTemplateElement::kVariable) out += ':';
    if (element.type == RoutingTemplateElement::kWildCard) out += '*';
    out += Utf8(element.text);
  }
  return out;
}

inline std::string PairsText(const DefaultStringParser::Pairs& pairs) {
  std::string out;
  for (const hj::brx::StringPair& pair : pairs) {
    if (!out.empty()) out += '|';
    out += Utf8(pair.first) + '=' + Utf8(pair.second);
  }
  return out;
}

// Each parses text with a fresh parser, gone on return, and answers how many
// elements or pairs it produced.
using CountingParse = size_t (*)(const hj::brx::WString& text, hj::brx::StatusChain& status);

inline size_t ParseTemplate(const hj::brx::WString& text, hj::brx::StatusChain& status) {
  RoutingTemplateParser parser;
  parser.parse(text, status);
  return parser.elements().size();
}

inline size_t ParseDefaults(const hj::brx::WString& text, hj::brx::StatusChain& status) {
  DefaultStringParser parser;
  DefaultStringParser::Pairs pairs;
  parser.parse(pairs, text, status);
  return pairs.size();
}

inline size_t ParsePath(const hj::brx::WString& text, hj::brx::StatusChain& status) {
  RequestTimeURLParser parser;
  parser.parse(text, status);
  return parser.elements().size();
}

}  // namespace belmix::test
