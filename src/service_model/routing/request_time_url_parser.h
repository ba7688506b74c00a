// Reads the path of an incoming request (the URL after the service name) into
// its segments, all fixed text: every stretch between slashes is one element,
// so doubled and trailing slashes add nothing. One instance per match attempt,
// used by one thread; instances on many request threads parse at once safely.
#pragma once

#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"
#include "service_model/routing/routing_template_element.h"

namespace belmix {

class RequestTimeURLParser final {
 public:
  // Appends the path's segments in order. A path that does not start with '/'
  // (the empty path included) sets -67501. Does nothing when the status
  // already holds an error.
  void parse(const hj::brx::WString& path, hj::brx::StatusChain& status);

  const RoutingTemplateElements& elements() const { return elements_; }

 private:
  RoutingTemplateElements elements_;
};

}  // namespace belmix
