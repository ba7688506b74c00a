// One segment of a routing template or of a request path: fixed text, a
// variable or a wild card. For a variable or a wild card the text is the name
// without its ':' or '*'. A plain value; a parser owns its list of elements.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "hj/brx/string_base.h"

struct RoutingTemplateElement {
  enum Type : uint32_t { kFixed = 1, kVariable = 2, kWildCard = 3 };

  uint32_t type;
  hj::brx::WString text;  // converted from the matched narrow (UTF-8) text
};

namespace belmix {

using RoutingTemplateElements = std::vector<RoutingTemplateElement>;

// Grammar action: appends an element of one type whose text is the matched
// narrow text. Holds the caller's list, so a copy inside a grammar still
// appends to it.
class PushElementFunctor {
 public:
  PushElementFunctor(RoutingTemplateElements& elements, uint32_t type)
      : elements_(&elements), type_(type) {}

  void operator()(const char* first, const char* last) const {
    elements_->push_back({type_, hj::brx::WString(first, static_cast<uint32_t>(last - first))});
  }

 private:
  RoutingTemplateElements* elements_;
  uint32_t type_;
};

// Makes room for the elements of the narrow text [first, last) at once: at most
// one per '/', and no more than a usual path has, so a text of many slashes
// does not reserve memory it will never use.
inline void ReserveElements(RoutingTemplateElements& elements, const char* first,
                            const char* last) {
  constexpr std::ptrdiff_t kUsualMaximum = 16;
  elements.reserve(elements.size() +
                   static_cast<size_t>(std::min(std::count(first, last, '/'), kUsualMaximum)));
}

}  // namespace belmix
