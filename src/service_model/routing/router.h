// A service's routing templates in the order they were added (the order of
// their sections in the service description), and the first that matches a
// request. Complete before the service is registered and read-only after, so
// request threads share it without a lock.
#pragma once

#include <memory>
#include <vector>

#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"
#include "service_model/routing/request_time_url_parser.h"
#include "service_model/routing/routing_template.h"

namespace tarvel {

class URLRouter final {
 public:
  URLRouter() = default;
  URLRouter(const URLRouter&) = delete;
  URLRouter& operator=(const URLRouter&) = delete;
  // Deletes the templates from the last to the first.
  ~URLRouter();

  // Appends; the router owns the template from then on. Throws std::bad_alloc.
  void AddTemplate(std::unique_ptr<RoutingTemplate> routingTemplate);

  // The first template, in the order added, that matches the path and method;
  // null when none does or when the status already holds an error.
  const RoutingTemplate* MatchURL(const belmix::RequestTimeURLParser& url,
                                  RoutingTemplate::HTTPMethod method,
                                  hj::brx::StatusChain& status) const;

  // Appends to xml (without clearing it) the listing "<RoutingTemplates>", one
  // "<RoutingTemplate>" per template, "</RoutingTemplates>", with every text
  // escaped. Does nothing when the status already holds an error.
  void GetRoutingTemplateData(hj::brx::WString& xml, hj::brx::StatusChain& status) const;

 private:
  std::vector<std::unique_ptr<RoutingTemplate>> templates_;
};

}  // namespace tarvel
