// The HTTP method of a request as routing templates know it, from the web
// server's method flags: the first flag set in the order GET, PUT, POST,
// DELETE, OPTIONS, HEAD, TRACE decides. Stateless; thread-safe.
#pragma once

#include "service_model/routing/routing_template.h"

namespace tarvel {

// false for a request with none of the seven flags: it has no method.
bool HttpMethodFromFlags(int methodFlags, RoutingTemplate::HTTPMethod& method);

}  // namespace tarvel
