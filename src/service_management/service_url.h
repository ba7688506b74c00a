// A request URL split after its first segment, which names the service: the
// name is the segment (after an optional leading '/'), the rest everything
// behind it, starting at the '/' that ends the segment ("" when nothing
// follows). So "/svc/a/b" gives "svc" and "/a/b", "/svc/" gives "svc" and "/".
// The split checks nothing; ServiceManager::GetServiceNameFromURL says whether
// a URL is well formed. Pure function, safe from any thread.
#pragma once

#include <string_view>

namespace tarvel {

struct ServiceUrl {
  std::string_view serviceName;
  const char* rest;  // points into the URL
};

ServiceUrl SplitServiceUrl(const char* url);

}  // namespace tarvel
