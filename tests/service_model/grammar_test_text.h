// Readable texts of grammar results for table-driven tests: elements as
// "a|:b|*c" (fixed, variable, wild card), pairs as "a=1|b=2", in UTF-8.
#pragma once

#include <string>

#include "hj/brx/string_base.h"
#include "service_model/default_string_parser.h"
#include "service_model/routing_template_element.h"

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

}  // namespace belmix::test
