// The routing-template grammar against a plain reading of its rules: split at
// '/', every segment fixed text, ':name' or (last only) '*name'.
#include <optional>

#include "fuzz_text.h"
#include "service_model/routing/routing_template_parser.h"
#include "service_model/common/service_model_status.h"

namespace belmix::fuzz {
namespace {

// Predicts what a template must give without using the parser, and aborts the run when the parser
// differs. Expected cuts the text at slashes, Segment classifies each piece through the character
// tests, and one bad piece refuses the whole template. The entry point then compares the status,
// the element count and each element's type and text. Elements are views, so the narrowed text
// must outlive them.
struct Element {
  uint32_t type;
  std::string_view text;
};

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool IsFixedFirst(char c) {
  return IsNameChar(c) || std::string_view("$.+!'(),").find(c) != std::string_view::npos;
}
bool IsFixedChar(char c) { return IsFixedFirst(c) || c == '*' || c == '-'; }

bool IsName(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsNameChar(c)) return false;
  }
  return true;
}

std::optional<Element> Segment(std::string_view text, bool last) {
  if (!text.empty() && text[0] == ':' && IsName(text.substr(1))) {
    return Element{RoutingTemplateElement::kVariable, text.substr(1)};
  }
  if (last && !text.empty() && text[0] == '*' && IsName(text.substr(1))) {
    return Element{RoutingTemplateElement::kWildCard, text.substr(1)};
  }
  // A leading ':' or '*' is no fixed first character, so a bad name such as ':a-b', or '*a' before
  // the last segment, is refused here instead of passing as fixed text.
  if (text.empty() || !IsFixedFirst(text[0])) return std::nullopt;
  for (char c : text) {
    if (!IsFixedChar(c)) return std::nullopt;
  }
  return Element{RoutingTemplateElement::kFixed, text};
}

std::optional<std::vector<Element>> Expected(std::string_view text) {
  std::vector<Element> elements;
  if (text.empty()) return elements;
  if (text[0] != '/') return std::nullopt;
  if (text.back() == '/') text.remove_suffix(1);  // one trailing slash is allowed
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('/', pos + 1);
    if (end == std::string_view::npos) end = text.size();
    const std::optional<Element> element =
        Segment(text.substr(pos + 1, end - pos - 1), end == text.size());
    if (!element) return std::nullopt;
    elements.push_back(*element);
    pos = end;
  }
  return elements;
}

}  // namespace
}  // namespace belmix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace belmix::fuzz;
  const hj::brx::WString text = TextFromInput(data, size);
  belmix::RoutingTemplateParser parser;
  hj::brx::StatusChain status;
  parser.parse(text, status);

  const std::string narrow = Narrow(text);
  const auto expected = Expected(narrow);
  Check(status.code == (expected ? 0 : belmix::kStatusParseFailure), "accepted or refused");
  if (expected) {
    const belmix::RoutingTemplateElements& elements = parser.elements();
    Check(elements.size() == expected->size(), "element count");
    for (size_t i = 0; i < elements.size(); ++i) {
      Check(elements[i].type == (*expected)[i].type, "element type");
      Check(Narrow(elements[i].text) == (*expected)[i].text, "element text");
    }
  }

  belmix::RoutingTemplateParser untouched;
  untouched.parse(text, status);  // an error status stays as it is
  Check(expected || (untouched.elements().empty() && status.code == belmix::kStatusParseFailure),
        "a parse on an error status does nothing");
  return 0;
}
