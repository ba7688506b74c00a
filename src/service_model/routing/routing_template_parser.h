// Reads the text of a routing template ("/orders/:id/*rest") into its segment
// elements: fixed texts, variables and at most one wild card, which comes last.
// An instance belongs to one thread at a time; separate instances may parse
// at once on any threads (the grammar shares only immutable rules).
#pragma once

#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"
#include "service_model/routing/routing_template_element.h"

namespace belmix {

class RoutingTemplateParser final {
 public:
  // Appends the template's elements in text order. A text that is not a whole
  // template sets -67501; the elements appended before the failure stay, and
  // callers discard them. Does nothing when the status already holds an error.
  void parse(const hj::brx::WString& text, hj::brx::StatusChain& status);

  const RoutingTemplateElements& elements() const { return elements_; }

 private:
  RoutingTemplateElements elements_;
};

}  // namespace belmix
