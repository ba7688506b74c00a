// One segment of a routing template or of a request path: fixed text, a
// variable or a wild card. For a variable or a wild card the text is the name
// without its ':' or '*'. A plain value; a parser owns its list of elements.
// Every construction (copies included) and destruction is traced. Parsing
// makes many elements, so with the tags off each costs only the tag test.
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "hj/brx/string_base.h"
#include "service_model/common/belmix_logger.h"

struct RoutingTemplateElement {
  enum Type : uint32_t { kFixed = 1, kVariable = 2, kWildCard = 3 };

  // The text is the matched narrow text [first, last), converted in place.
  RoutingTemplateElement(uint32_t elementType, const char* first, const char* last)
      : type(elementType), text(first, static_cast<uint32_t>(last - first)) {
    TraceLifetime("RoutingTemplateElement::RoutingTemplateElement");
  }
  RoutingTemplateElement(const RoutingTemplateElement& other) : type(other.type), text(other.text) {
    TraceLifetime("RoutingTemplateElement::RoutingTemplateElement");
  }
  RoutingTemplateElement(RoutingTemplateElement&& other)
      : type(other.type), text(std::move(other.text)) {
    TraceLifetime("RoutingTemplateElement::RoutingTemplateElement");
  }
  RoutingTemplateElement& operator=(const RoutingTemplateElement&) = default;
  RoutingTemplateElement& operator=(RoutingTemplateElement&&) = default;
  ~RoutingTemplateElement() { TraceLifetime("RoutingTemplateElement::~RoutingTemplateElement"); }

  uint32_t type;
  hj::brx::WString text;  // converted from the matched narrow (UTF-8) text

 private:
  // The "In" and "Out" lines of a constructor or the destructor.
  static void TraceLifetime(const char* function) {
    const auto* logger = belmix::Logger();
    if (!hj::traceengine::IsEnabled(logger, belmix::kTagRoutingTemplateElement)) return;
    const hj::traceengine::FunctionTraceScope scope(logger, belmix::kTagRoutingTemplateElement,
                                                    function);
  }
};

namespace belmix {

using RoutingTemplateElements = std::vector<RoutingTemplateElement>;

// Grammar action: appends an element of one type whose text is the matched
// narrow text, traced as the operation `function` under `tag`. Holds the
// caller's list, so a copy inside a grammar still appends to it.
class PushElementFunctor {
 public:
  PushElementFunctor(RoutingTemplateElements& elements, uint32_t type, uint32_t tag,
                     const char* function)
      : elements_(&elements), type_(type), tag_(tag), function_(function) {}

  // Running out of memory passes on, so that the parse reports it instead of
  // succeeding with an element missing.
  void operator()(const char* first, const char* last) const {
    const auto* logger = Logger();
    std::optional<hj::traceengine::FunctionTraceScope> scope;  // made only when its tag is on
    if (hj::traceengine::IsEnabled(logger, tag_)) scope.emplace(logger, tag_, function_);
    try {
      elements_->emplace_back(type_, first, last);
    } catch (const std::bad_alloc&) {
      hj::traceengine::TraceError(logger, function_,
                                  "Memory allocation of RoutingTemplateElement failed");
      throw;
    }
  }

 private:
  RoutingTemplateElements* elements_;
  uint32_t type_;
  uint32_t tag_;
  const char* function_;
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
