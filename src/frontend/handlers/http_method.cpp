// Method flags to routing methods.
#include "frontend/handlers/http_method.h"

#include "webserver/ma_request.h"

namespace tarvel {

bool HttpMethodFromFlags(int methodFlags, RoutingTemplate::HTTPMethod& method) {
  static constexpr struct {
    int flag;
    RoutingTemplate::HTTPMethod method;
  } kTable[] = {
      {MA_METHOD_GET, RoutingTemplate::kGet},         {MA_METHOD_PUT, RoutingTemplate::kPut},
      {MA_METHOD_POST, RoutingTemplate::kPost},       {MA_METHOD_DELETE, RoutingTemplate::kDelete},
      {MA_METHOD_OPTIONS, RoutingTemplate::kOptions}, {MA_METHOD_HEAD, RoutingTemplate::kHead},
      {MA_METHOD_TRACE, RoutingTemplate::kTrace},
  };
  // Rows are tried from the top, so with both the GET and the HEAD flag set the result is kGet.
  for (const auto& row : kTable) {
    if ((methodFlags & row.flag) != 0) {
      method = row.method;
      return true;
    }
  }
  // method still holds what the caller put there, so it means nothing after false.
  return false;
}

}  // namespace tarvel
